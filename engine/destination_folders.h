// The destination folders a run has met, each once, compared without regard to the case of the
// ASCII letters; their number is the summary's "Directories:" figure.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace quenby {

class TDestinationFolders {
public:
    // True when the folder was not there yet and has been added.
    bool Add(std::string_view folder);
    int Count() const { return static_cast<int>(FItems.size()); }

private:
    struct LessIgnoringAsciiCase {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };
    std::set<std::string, LessIgnoringAsciiCase> FItems;
};

} // namespace quenby
