// The command line's switches. Parameters are bytes, as the program was given them.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "run_options.h"

namespace quenby::app {

// A parameter is a switch when it begins with "-", or with "/" and its text before the first ":"
// holds no other "/": "/Log:/var/log/q.log" and "/Maxage30" are switches, "/srv/audio" is not.
bool IsSwitch(std::string_view param);

// Looks for the switch Name (letter case ignored) among params[first..]. Its value is what follows
// the name in the same parameter (less one ":" right after the name), or else the next parameter
// when that is no switch. The first matching parameter decides; a longer parameter that begins
// with the name matches too ("/Logfile" is "Log" with the value "file").
bool FindSwitch(const std::vector<std::string>& params, std::string_view name, std::string& value,
                std::size_t first = 0);

// The switches only the window reads, from a lone parameter: "/?" or "/Help" (its help, then it
// closes), "/kv" or "/dt" (the date/time panel), with FindSwitch's prefix rule.
struct TWindowSwitches {
    bool Help = false;
    bool DateTimePanel = false;
};

// The whole command line, parsed once where the program starts. With two or more parameters the
// first two are the folders and the run is unattended; from the third on come the switches
// "/Maxage" and "/Log" as FindSwitch reads them, and the GNU options "--maxage N", "--maxage=N",
// "--log FILE", "--log=FILE" (exact, letter case counts; the parameter after "--maxage" or "--log"
// is its value, whatever it looks like), "-n"/"--dry-run". The first parameter that sets a value
// decides, whichever spelling it uses. With one parameter, the switches "?", "Help", "kv" and "dt"
// and "-n"/"--dry-run" are recognised.
// "-h", "--help" and "--version" are recognised anywhere, the folders' places included, since
// they end the program before any run. "/Verify" and "--verify", "/Repair" and "--repair",
// "/NoCreate" and "--no-create" come with the switches.
// A first parameter "/Check DST", "/Check:DST", "--check DST" or "--check=DST" asks for the check
// of a backup instead of a run: no source folder, and only "/Log", "/Record" and "/Metrics" (with
// their GNU spellings) after it. "/Record", "/Metrics" and "/SilentDays" take values as "/Log"
// does, "--record", "--metrics" and "--silent-days" as "--log" does.
struct TCommandLine {
    bool Unattended = false;           // two or more parameters: one run without the user, then the end
    bool Help = false;                 // -h or --help came first of the three
    bool Version = false;              // --version came first of the three
    std::optional<std::string> Check;  // the destination to check, when the first parameter asks for it
    std::optional<std::string> MaxAge; // with two or more parameters: the maximum-age value given
    // The run's values as given: the two folders, the log file (also the check's), and the
    // switches that reach the job as they are. The run window comes from MaxAge.
    TRunOptions Options;
    TWindowSwitches Window;
    // Where the run's or the check's record (JSON) and metrics (Prometheus text) go; empty: none.
    std::string RecordFile;
    std::string MetricsFile;
    // A line for each switch whose value cannot be used ("--silent-days abc", "/Wait:x"): a run
    // with one does not take place.
    std::vector<std::string> BadValues;
    // Parameters that are no folder, no recognised switch or option and no value, in order: each
    // is worth a warning. Empty parameters (an unset shell variable) are not among them, nor is a
    // lone parameter that is no switch (a folder name), which the window ignores. A value given a
    // second time is here with its separate value and why ("--log b.log: the log was already
    // given").
    std::vector<std::string> Ignored;
};

TCommandLine ParseCommandLine(const std::vector<std::string>& params);

// A run refused for one of the command line's BadValues: its text says which switch and why.
class EBadSwitchValue : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The usage text of the help window and of "--help", as the program has always shown it.
std::string_view CommandLineUsageText();

// The GNU options and exit statuses, for "--help" after the usage text.
std::string_view GnuUsageText();

} // namespace quenby::app
