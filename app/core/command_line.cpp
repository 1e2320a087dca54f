/*
 * Turns the program's parameters into one TCommandLine, which describes a check of a backup, a
 * lone parameter for the window, or an unattended run with two folders and its options. Help and
 * version are looked for among all parameters first; then the shape of the command line picks one
 * branch. The option readers share an index into the parameters: a reader that takes a separate
 * value leaves the index on that value, so the loop's own step goes past it. Values that cannot be
 * used and parameters that mean nothing are collected as text for the caller. FindSwitch is a
 * lookup of its own that the parse does not call.
 */
#include "command_line.h"

#include "ascii_text.h"

#include <charconv>

namespace quenby::app {

bool IsSwitch(std::string_view param)
{
    // Besides an unset shell variable, this guards the calls of front() below, which need at least
    // one character.
    if (param.empty()) {
        return false;
    }
    if (param.front() == '-') {
        return true;
    }
    if (param.front() != '/') {
        return false;
    }
    // Absolute paths begin with the switch character too.
    const std::string_view head = param.substr(0, param.find(':'));
    // The search starts at 1 to skip the leading "/" itself. Without a ":" the head is the whole
    // parameter, so a path of one component such as "/srv" counts as a switch, while "/srv/audio"
    // has a second "/" at 4 and does not.
    return head.find('/', 1) == std::string_view::npos;
}

namespace {

// Compares just as many characters as the name has, so text may follow the name directly. IsSwitch
// goes first because it turns away an empty parameter, on which substr(1) would throw. A GNU
// spelling does not match here: for "--log" and "Log" the compared text is "-lo".
bool NamesSwitch(std::string_view param, std::string_view name)
{
    return IsSwitch(param) && SameTextAscii(param.substr(1, name.size()), name);
}

// The value of params[i], which names the switch: appended, or else the next parameter when that
// is no switch (then i moves on to it).
std::string SwitchValue(const std::vector<std::string>& params, std::size_t& i, std::string_view name)
{
    const std::string_view param = params[i];
    // The 1 stands for the switch character. "/Maxage30" has 9 characters against 6 + 1, so the
    // rest is "30"; "/Maxage:30" leaves ":30" and loses the colon below. "/Log:" gives an empty
    // value here and does not reach for the next parameter.
    if (param.size() > name.size() + 1) {
        std::string_view rest = param.substr(name.size() + 1);
        if (rest.front() == ':') {
            rest.remove_prefix(1);
        }
        return std::string(rest);
    }
    // A following switch is left where it is, to be read in its own right: "/Log /Verify" gives an
    // empty log value and still turns Verify on.
    if (i + 1 < params.size() && !IsSwitch(params[i + 1])) {
        return params[++i];
    }
    return {};
}

// "--name VALUE" or "--name=VALUE": true when params[i] is that option; i moves past a separate value.
bool LongOption(const std::vector<std::string>& params, std::size_t& i, std::string_view option, std::string& value)
{
    const std::string_view param = params[i];
    if (param == option) {
        // Unlike SwitchValue, this takes the next parameter even when it looks like a switch:
        // "--log --verify" names a log file "--verify". At the end of the list the value is empty,
        // and the option still counts as given.
        value = i + 1 < params.size() ? params[++i] : std::string();
        return true;
    }
    // The size test keeps the index in range, and the "=" must follow at once, so "--logfile" is
    // not "--log". For "--maxage=30" the option has 8 characters and the value starts at 9.
    if (param.size() > option.size() && param.starts_with(option) && param[option.size()] == '=') {
        value.assign(param.substr(option.size() + 1));
        return true;
    }
    return false;
}

// "--NAME VALUE", "--NAME=VALUE", or the switch Name with its value as FindSwitch reads it; i moves
// past a separate value.
bool ValueOption(const std::vector<std::string>& params, std::size_t& i, std::string_view option, std::string_view name,
                 std::string& value)
{
    // When neither spelling matches, i and value stay as they were, so a caller can try one option
    // after another on the same parameter.
    if (LongOption(params, i, option, value)) {
        return true;
    }
    if (NamesSwitch(params[i], name)) {
        value = SwitchValue(params, i, name);
        return true;
    }
    return false;
}

// A number of seconds from 0 to TRunOptions::kLongestWaitSeconds, in decimal digits only.
std::optional<int> WaitValue(std::string_view text)
{
    int seconds = 0;
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, seconds);
    // from_chars accepts a minus sign, so "-0" would pass as 0 without the test of the first
    // character; the test for empty text must stand before front(). last != end refuses trailing
    // text such as "30s", and a number too large for int comes back as an error.
    if (text.empty() || text.front() == '-' || error != std::errc() || last != end ||
        seconds > TRunOptions::kLongestWaitSeconds) {
        return std::nullopt;
    }
    return seconds;
}

// A number of days from 1 to kMaxDays, in decimal digits only.
constexpr int kMaxDays = 99'999;
// Parses straight into the caller's variable, so a number out of range, such as 0 or 100000, is
// left in days although the result is false. The caller has to reset it.
bool DaysValue(std::string_view text, int& days)
{
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, days);
    return error == std::errc() && last == end && days >= 1 && days <= kMaxDays;
}

bool IsHelpOption(std::string_view param)
{
    return param == "-h" || param == "--help";
}

bool IsDryRunOption(std::string_view param)
{
    return param == "-n" || param == "--dry-run";
}

// "--check DST" and "/Check DST" with their other spellings; i moves past a separate value.
bool CheckOption(const std::vector<std::string>& params, std::size_t& i, std::string& value)
{
    // Tried on the first parameter alone. A missing value still returns true, with value empty.
    if (LongOption(params, i, "--check", value)) {
        return true;
    }
    if (NamesSwitch(params[i], "Check")) {
        value = SwitchValue(params, i, "Check");
        return true;
    }
    return false;
}

// params[first..last] as typed: a switch with its value, when that came apart.
std::string Given(const std::vector<std::string>& params, std::size_t first, std::size_t last)
{
    std::string text = params[first];
    // Does nothing when first equals last, which is the case of a value in the same parameter, as
    // in "--log=b.log".
    for (std::size_t i = first + 1; i <= last; ++i) {
        text.append(" ").append(params[i]);
    }
    return text;
}

// The warning's text for params[first..last], a value given again: the parameters as typed,
// and why they are ignored.
std::string GivenAgain(const std::vector<std::string>& params, std::size_t first, std::size_t last,
                       std::string_view what)
{
    return Given(params, first, last).append(": ").append(what).append(" was already given");
}

} // namespace

// A true result with an empty value means the switch is there without one; false means it is
// absent. Each parameter is tested by itself, even one that ParseCommandLine would take as the
// value of a GNU option before it.
bool FindSwitch(const std::vector<std::string>& params, std::string_view name, std::string& value, std::size_t first)
{
    value.clear();
    for (std::size_t i = first; i < params.size(); ++i) {
        if (NamesSwitch(params[i], name)) {
            value = SwitchValue(params, i, name);
            return true;
        }
    }
    return false;
}

TCommandLine ParseCommandLine(const std::vector<std::string>& params)
{
    TCommandLine line;
    // Goes by the count alone, for a check too: "--check DST" sets it and "--check=DST" by itself
    // does not.
    line.Unattended = params.size() >= 2;
    for (const std::string& param : params) {
        // The first of these options found closes the search, so Help and Version are not both
        // set. Values are scanned as well: "--log --help" asks for help although the later pass
        // takes "--help" as the file name.
        if (!line.Help && !line.Version) {
            line.Help = IsHelpOption(param);
            line.Version = param == "--version";
        }
    }
    TRunOptions& options = line.Options;
    std::string value;
    // The test for no parameters protects the read of params[0]. Afterwards i is on the last
    // parameter the check used, 1 for "--check DST" and 0 for "--check=DST", and the loop below
    // starts one further on.
    if (std::size_t i = 0; !params.empty() && CheckOption(params, i, value)) {
        line.Check = value;
        bool logGiven = false;
        bool recordGiven = false;
        bool metricsGiven = false;
        // The first one decides; a second one is ignored, with its value.
        const auto take = [&line, &params](bool& given, std::string& field, std::string value, std::size_t first,
                                           std::size_t last, std::string_view what) {
            // A flag decides, not an empty field, so an empty first value holds: after "--log=" a
            // later "--log b.log" is ignored.
            if (given) {
                line.Ignored.push_back(GivenAgain(params, first, last, what));
            } else {
                field = std::move(value);
                given = true;
            }
        };
        for (++i; i < params.size(); ++i) {
            const std::string& param = params[i];
            // Help and version were dealt with by the scan above; without this they would end up
            // in Ignored.
            if (param.empty() || IsHelpOption(param) || param == "--version") {
                continue;
            }
            // Kept because ValueOption may move i on to the value; first to i is then the stretch
            // quoted in a warning.
            const std::size_t first = i;
            if (ValueOption(params, i, "--log", "Log", value)) {
                take(logGiven, options.LogFile, value, first, i, "the log");
            } else if (ValueOption(params, i, "--record", "Record", value)) {
                take(recordGiven, line.RecordFile, value, first, i, "the record");
            } else if (ValueOption(params, i, "--metrics", "Metrics", value)) {
                take(metricsGiven, line.MetricsFile, value, first, i, "the metrics file");
            } else {
                line.Ignored.push_back(param); // anything but these
            }
        }
        return line;
    }
    if (params.size() == 1) {
        const std::string& param = params[0];
        line.Window.Help = NamesSwitch(param, "?") || NamesSwitch(param, "Help");
        line.Window.DateTimePanel = NamesSwitch(param, "kv") || NamesSwitch(param, "dt");
        const bool known = IsHelpOption(param) || param == "--version" || IsDryRunOption(param) || line.Window.Help ||
                           line.Window.DateTimePanel;
        options.DryRun = IsDryRunOption(param);
        // A lone "/Log" is a switch without meaning here and is reported; a lone "/srv/audio" is
        // no switch and passes in silence.
        if (!known && IsSwitch(param)) {
            line.Ignored.push_back(param);
        }
        return line;
    }
    if (line.Unattended) {
        options.SourcePath = params[0];
        options.DestinationPath = params[1];
    }

    // One pass from left to right, so that a value is never also read as a switch of its own. The
    // first parameter that sets a value decides (an empty one too); a later one is ignored, with
    // its value.
    bool logGiven = false;
    bool waitGiven = false;
    bool recordGiven = false;
    bool metricsGiven = false;
    bool silentGiven = false;
    // A value given again: ignored, with its value, and the warning says why.
    const auto again = [&line, &params](bool& given, std::size_t first, std::size_t last, std::string_view what) {
        if (given) {
            line.Ignored.push_back(GivenAgain(params, first, last, what));
            return true;
        }
        given = true;
        return false;
    };
    const auto take = [&again](bool& given, std::string& field, std::string value, std::size_t first, std::size_t last,
                               std::string_view what) {
        if (!again(given, first, last, what)) {
            field = std::move(value);
        }
    };
    // The chain below matches switch names by their beginning. None of the present names begins
    // with another, so their order is free; a new name such as "LogLevel" would have to be tested
    // before "Log".
    for (std::size_t i = 2; i < params.size(); ++i) {
        const std::string& param = params[i];
        if (param.empty() || IsHelpOption(param) || param == "--version") {
            continue;
        }
        const std::size_t first = i;
        if (IsDryRunOption(param)) {
            options.DryRun = true;
        } else if (param == "--verify" || NamesSwitch(param, "Verify")) {
            options.Verify = true;
        } else if (param == "--no-create" || NamesSwitch(param, "NoCreate")) {
            options.NoCreate = true;
        } else if (param == "--repair" || NamesSwitch(param, "Repair")) {
            // It proves every copy it reads: a verified run too.
            options.Repair = options.Verify = true;
        } else if (ValueOption(params, i, "--maxage", "Maxage", value)) {
            // The optional itself remembers whether a value came, so this flag is a throwaway copy
            // for again(). The text is stored as typed, with no check of the number here.
            bool given = line.MaxAge.has_value();
            if (!again(given, first, i, "the maximum age")) {
                line.MaxAge = value;
            }
        } else if (ValueOption(params, i, "--log", "Log", value)) {
            take(logGiven, options.LogFile, value, first, i, "the log");
        } else if (ValueOption(params, i, "--wait", "Wait", value)) {
            // The flag is set before the value is judged: with "/Wait:x /Wait:5" the first is a
            // bad value, the second is ignored, and the run is still refused.
            if (!again(waitGiven, first, i, "the wait for the destination")) {
                if (const std::optional<int> seconds = WaitValue(value)) {
                    options.WaitSeconds = *seconds;
                } else {
                    line.BadValues.push_back("no run: " + Given(params, first, i) +
                                             " needs a whole number of seconds from 0 to " +
                                             std::to_string(TRunOptions::kLongestWaitSeconds));
                }
            }
        } else if (ValueOption(params, i, "--record", "Record", value)) {
            take(recordGiven, line.RecordFile, value, first, i, "the record");
        } else if (ValueOption(params, i, "--metrics", "Metrics", value)) {
            take(metricsGiven, line.MetricsFile, value, first, i, "the metrics file");
        } else if (ValueOption(params, i, "--silent-days", "SilentDays", value)) {
            if (!again(silentGiven, first, i, "the number of silent days")) {
                if (!DaysValue(value, options.SilentDays)) {
                    // Clears what DaysValue may have left behind, such as 100000 from a number
                    // that is too large.
                    options.SilentDays = 0;
                    line.BadValues.push_back("no run: " + Given(params, first, i) +
                                             " needs a whole number of days from 1 to " + std::to_string(kMaxDays));
                }
            }
        } else {
            // An unknown option's separate value is not recognised as such: "--foo bar" adds two
            // entries.
            line.Ignored.push_back(param);
        }
    }
    return line;
}

std::string_view CommandLineUsageText()
{
    return "Command Line Options\n"
           "\n"
           "Quenby <SourceFolder> <DestinationFolder> [/Maxage:xxx]  [/Log:LogFileName]\n"
           "         Where: xx is the number of days to backup (default 10)\n"
           "                      LogFileName is the path and name of the log file. (optional)\n";
}

// Opens with an empty line to stand apart from the usage text printed before it. The numbers in
// it, such as the default wait of 120 seconds, are typed in by hand and have to be kept in step
// with the options.
std::string_view GnuUsageText()
{
    return "\n"
           "GNU spellings, after the two folders:\n"
           "  --maxage N, --maxage=N   the same as /Maxage:N\n"
           "  --log FILE, --log=FILE   the same as /Log:FILE\n"
           "  -n, --dry-run            show what a run would copy (its log lines, on standard\n"
           "                           output) and copy nothing\n"
           "  --verify                 the same as /Verify: read every copy back from the disk\n"
           "                           before it gets its name, and keep the SHA-256 of each in\n"
           "                           the hidden file .quenby.sha256 of its day folder (a copy\n"
           "                           that reads back different is removed and is an error)\n"
           "  --wait N, --wait=N       the same as /Wait:N: how many seconds a run waits for a\n"
           "                           destination that stopped answering (a share that dropped)\n"
           "                           before it ends (default 120; 0: it ends at once)\n"
           "  --repair                 the same as /Repair: a verified run that also reads every\n"
           "                           copy in the window beside its source and copies again each\n"
           "                           one that differs from it or from its manifest line\n"
           "  --no-create              the same as /NoCreate: no run when the destination folder\n"
           "                           does not exist (a disk that is not mounted), instead of\n"
           "                           making it\n"
           "  --silent-days N          the same as /SilentDays:N: a channel whose newest recording\n"
           "                           in the window is older than N days, or that has none there,\n"
           "                           is named on standard error and in the log (exit status 1)\n"
           "  --record FILE            the same as /Record:FILE: when the run ends, however it\n"
           "                           ends, replace FILE with a JSON record of it\n"
           "  --metrics FILE           the same as /Metrics:FILE: the same in the text format of\n"
           "                           Prometheus, for the node exporter's text-file collector\n"
           "\n"
           "Checking a backup, instead of a run:\n"
           "  quenby --check DESTINATION [--log FILE] [--record FILE] [--metrics FILE]\n"
           "                           (or /Check:DESTINATION [/Log:FILE] [/Record:FILE] ...)\n"
           "                           read every file listed in the manifests under DESTINATION\n"
           "                           and name each one missing or different; writes nothing\n"
           "                           but the log. Exit status 0 all match, 1 some do not,\n"
           "                           2 the destination or a manifest cannot be read.\n"
           "  -h, --help               show this text and end\n"
           "  --version                show the name and version and end\n"
           "\n"
           "Exit status of a run: 0 completed without errors, 1 completed with errors,\n"
           "2 no run took place, 3 stopped before its end.\n";
}

} // namespace quenby::app
