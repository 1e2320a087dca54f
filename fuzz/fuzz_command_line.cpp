// The switch lookup on any parameters: parameters are the input split at NUL bytes; the first
// byte picks the switch name (one of the program's, or the first parameter itself) and where the
// lookup starts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "command_line.h"

using quenby::app::FindSwitch;
using quenby::app::IsSwitch;

namespace {

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
        if (fold(a[i]) != fold(b[i])) {
            return false;
        }
    }
    return true;
}

void Check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const unsigned choice = data[0];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::string> params;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\0', start);
        params.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    static const char* const kNames[] = {"?", "Help", "kv", "dt", "Maxage", "Log"};
    const std::string name = choice % 7 < 6 ? kNames[choice % 7] : params[0];
    const std::size_t first = (choice / 7) % 3;

    for (const std::string& param : params) {
        // A switch begins with a switch character; "-" always makes one.
        Check(!IsSwitch(param) || param[0] == '-' || param[0] == '/');
        Check(param.empty() || param[0] != '-' || IsSwitch(param));
    }

    // Without GNU options, the one pass over the whole line finds what the lookups find one by one.
    const bool gnu = std::any_of(params.begin(), params.end(),
                                 [](const std::string& p) { return p.starts_with("--") || p == "-n" || p == "-h"; });
    if (params.size() >= 2 && !gnu) {
        const quenby::app::TCommandLine line = quenby::app::ParseCommandLine(params);
        std::string byLookup;
        const bool maxAge = FindSwitch(params, "Maxage", byLookup, 2);
        Check(line.MaxAge.has_value() == maxAge && (!maxAge || *line.MaxAge == byLookup));
        // FindSwitch clears the value when it finds nothing; no log is an empty one.
        FindSwitch(params, "Log", byLookup, 2);
        Check(line.Options.LogFile == byLookup);
    }

    std::string value = "not cleared";
    const bool found = FindSwitch(params, name, value, first);
    if (!found) {
        Check(value.empty());
        return 0;
    }
    // The first switch at or after `first` that begins with the name decides.
    std::size_t match = params.size();
    for (std::size_t i = first; i < params.size() && match == params.size(); ++i) {
        if (IsSwitch(params[i]) && SameIgnoringAsciiCase(params[i].substr(1, name.size()), name)) {
            match = i;
        }
    }
    Check(match < params.size());
    const std::string& param = params[match];
    if (param.size() > name.size() + 1) {
        // Appended: the rest of the parameter, less one ":" right after the name.
        std::string rest = param.substr(name.size() + 1);
        if (rest[0] == ':') {
            rest.erase(0, 1);
        }
        Check(value == rest);
    } else if (match + 1 < params.size() && !IsSwitch(params[match + 1])) {
        Check(value == params[match + 1]);
    } else {
        Check(value.empty());
    }
    return 0;
}
