// The record of a run or a check (--record FILE): one JSON object with the program's version, the
// start and end moments (UTC), the folders, the window, the exit status and its word, every figure
// of the summary, the problems (as many as standard error shows) and the lines of standard error,
// the destination's free space and each channel's newest recording. A moment is an ISO 8601 text
// in UTC ("2027-01-01T02:00:00.123Z"); a value that is not known is null.
#pragma once

#include <cstddef>
#include <string>

#include "outcome_facts.h"

namespace quenby::app {

// The record's text, ending in a line feed. With endedSlot, "ended" is left empty and its place
// between the quotes is returned there, for a moment that is not known yet.
std::string OutcomeRecordJson(const TOutcomeFacts& facts, std::size_t* endedSlot = nullptr);

} // namespace quenby::app
