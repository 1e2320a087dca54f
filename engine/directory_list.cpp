#include "directory_list.h"

#include <algorithm>

namespace quenby {

namespace {

unsigned char FoldAscii(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

} // namespace

bool LessIgnoreAsciiCase::operator()(std::string_view a, std::string_view b) const
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return FoldAscii(x) < FoldAscii(y); });
}

bool TDirectoryList::Add(std::string_view folder)
{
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
