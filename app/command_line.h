// The command line's switches. Parameters are bytes, as the program was given them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

} // namespace quenby::app
