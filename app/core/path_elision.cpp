/*
 * Shortens the path in a text by dropping one more whole character before its last separator on
 * each try, until the caller's test accepts the result.
 */
#include "path_elision.h"

namespace quenby::app {

namespace {

bool StartsCharacter(char c)
{
    // UTF-8 continuation bytes have the form 10xxxxxx.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

} // namespace

std::string ElidePathInMiddle(const std::string& text, const std::function<bool(const std::string&)>& fits)
{
    if (fits(text)) {
        return text;
    }
    const std::size_t first = text.find_first_of("\\/");
    const std::size_t last = text.find_last_of("\\/");
    if (first == std::string::npos || last == first) {
        return text;
    }
    // Between the path's first separator and its last: what may go, from its end backwards.
    const std::size_t keepFrom = first + 1;
    std::string shortest = text;
    // For "see D:\ab\r.log" the tries are "see D:\a...\r.log", then "see D:\...\r.log".
    for (std::size_t cut = last; cut > keepFrom;) {
        --cut;
        while (cut > keepFrom && !StartsCharacter(text[cut])) {
            --cut;
        }
        shortest = text.substr(0, cut) + "..." + text.substr(last);
        if (fits(shortest)) {
            return shortest;
        }
    }
    return shortest;
}

} // namespace quenby::app
