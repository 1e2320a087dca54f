/*
 * Keeps a set of folder names in which case differences between ASCII letters do not count.
 */
#include "directory_list.h"

#include <algorithm>

#include "ascii_text.h"

namespace quenby {

bool LessIgnoreAsciiCase::operator()(std::string_view a, std::string_view b) const
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(UpperAscii(x)) < static_cast<unsigned char>(UpperAscii(y));
    });
}

bool TDirectoryList::Add(std::string_view folder)
{
    // The transparent comparison searches with the view itself, so a folder already held costs no
    // string.
    if (FItems.find(folder) != FItems.end()) {
        return false;
    }
    FItems.emplace(folder);
    return true;
}

bool TDirectoryList::Contains(std::string_view folder) const
{
    return FItems.find(folder) != FItems.end();
}

} // namespace quenby
