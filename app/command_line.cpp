/*
 * Tells switches from plain parameters and looks one up by name; the same test is applied to the
 * following parameter, so a switch is not taken as another switch's value.
 */
#include "command_line.h"

#include "ascii_text.h"

namespace quenby::app {

bool IsSwitch(std::string_view param)
{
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
    // The search starts at 1 to pass over the leading slash itself.
    return head.find('/', 1) == std::string_view::npos;
}

bool FindSwitch(const std::vector<std::string>& params, std::string_view name, std::string& value, std::size_t first)
{
    value.clear();
    for (std::size_t i = first; i < params.size(); ++i) {
        const std::string_view param = params[i];
        if (!IsSwitch(param)) {
            continue;
        }
        if (!SameTextAscii(param.substr(1, name.size()), name)) {
            continue;
        }
        // Text after the name settles the value even when it comes out empty: "/Log:" leaves ":",
        // then "", and the next parameter is not consulted.
        if (param.size() > name.size() + 1) {
            std::string_view rest = param.substr(name.size() + 1);
            if (rest.front() == ':') {
                rest.remove_prefix(1);
            }
            value.assign(rest);
            return true;
        }
        if (i + 1 < params.size() && !IsSwitch(params[i + 1])) {
            value = params[i + 1];
        }
        return true;
    }
    return false;
}

} // namespace quenby::app
