// The destination folders a run has met: sorted, each once, compared without regard to the case
// of the ASCII letters.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace quenby {

struct LessIgnoreAsciiCase {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

class TDirectoryList {
public:
    // True when the folder was not there yet and has been added.
    bool Add(std::string_view folder);
    bool Contains(std::string_view folder) const;
    int Count() const { return static_cast<int>(FItems.size()); }
    void Clear() { FItems.clear(); }

private:
    std::set<std::string, LessIgnoreAsciiCase> FItems;
};

} // namespace quenby
