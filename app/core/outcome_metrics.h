// The metrics of a run or a check (--metrics FILE) in the text format of Prometheus, for the node
// exporter's text-file collector (and the Windows exporter's): gauges with their HELP and TYPE
// lines. A run writes quenby_last_run_* and its channels' newest recordings, a check
// quenby_last_check_*; each keeps the other's lines of the file it replaces, so both may share one
// file. quenby_last_success_timestamp_seconds (and the check's) stays as the previous file had it
// when this run did not succeed. A channel's name is a label value: backslash, double quote and
// line feed escaped as the format asks, and each byte that is not part of valid UTF-8 (which the
// exporter refuses) written as U+FFFD; of channels whose names then read the same, the first in
// name order is written.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "outcome_facts.h"

namespace quenby::app {

// A sample's value, and its text as the file has it, which is written again as it was.
struct TMetricValue {
    double Value = 0;
    std::string Text;
};

// The values of an earlier file, read as this program writes them.
struct TPreviousMetrics {
    std::map<std::string, TMetricValue, std::less<>> Values;    // samples without labels, by name
    std::vector<std::pair<std::string, TMetricValue>> Channels; // label value (unescaped), in file order
};

// Nothing when the text is not the format this program writes (a damaged file is not read on).
std::optional<TPreviousMetrics> ParsePreviousMetrics(std::string_view text);

// The file's text. With durationSlot, the run's or the check's duration is left out and the place
// where its text goes (before the line end of its sample) is returned there.
std::string OutcomeMetricsText(const TOutcomeFacts& facts, const std::optional<TPreviousMetrics>& previous,
                               std::size_t* durationSlot = nullptr);

// A channel's name as the label value's text (before escaping): valid UTF-8.
std::string LabelText(std::string_view name);

} // namespace quenby::app
