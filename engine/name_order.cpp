/*
 * Compares two names in one pass over their common length: a difference between folded letters
 * decides at once, then the length, and last the first raw difference.
 */
#include "name_order.h"

#include <algorithm>

#include "ascii_text.h"

namespace quenby {

bool NameOrderLess(std::string_view a, std::string_view b)
{
    const std::size_t common = std::min(a.size(), b.size());
    int rawOrder = 0; // the first raw difference, for names equal but for case
    for (std::size_t i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x == y) {
            continue;
        }
        const auto foldedX = static_cast<unsigned char>(UpperAscii(a[i]));
        const auto foldedY = static_cast<unsigned char>(UpperAscii(b[i]));
        if (foldedX != foldedY) {
            return foldedX < foldedY;
        }
        if (rawOrder == 0) {
            rawOrder = x < y ? -1 : 1;
        }
    }
    // Length counts before case: "ab" precedes "ABC" although its raw bytes are greater. "A.wav"
    // precedes "a.wav", and equal names give false.
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    return rawOrder < 0;
}

} // namespace quenby
