/*
 * Sorts folder names by their bytes with ASCII letters raised to upper case, so "Day" and "day"
 * are one entry and the spelling added first stays.
 */
#include "destination_folders.h"

#include <algorithm>

#include "ascii_text.h"

namespace quenby {

bool TDestinationFolders::LessIgnoringAsciiCase::operator()(std::string_view a, std::string_view b) const
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(UpperAscii(x)) < static_cast<unsigned char>(UpperAscii(y));
    });
}

bool TDestinationFolders::Add(std::string_view folder)
{
    return FItems.emplace(folder).second;
}

} // namespace quenby
