// The order in which the walk visits the entries of a folder: names compared byte by byte with the
// ASCII letters folded to upper case, and names that differ only in case in their raw byte order.
// Walking by name keeps the log in a stable, readable order and puts an XML companion right after
// the recording it belongs to ("120000_x.wav", "120000_x.xml"), whatever order readdir gives.
#pragma once

#include <string_view>

namespace quenby {

bool NameOrderLess(std::string_view a, std::string_view b);

} // namespace quenby
