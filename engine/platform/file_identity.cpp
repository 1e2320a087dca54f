#include "file_identity.h"

#include <algorithm>
#include <string_view>

#include "path_text.h"

namespace quenby {

namespace {

// The folder above Path by its text ("." above a bare name); Path itself at a root.
std::string ParentText(const std::string& path)
{
    const std::string_view parent = ExtractFilePath(path);
    return parent.empty() ? std::string(".") : std::string(WithoutTrailingSlashes(parent));
}

} // namespace

TFolderPlace PlaceOfFolder(const std::string& Path)
{
    TFolderPlace place;
    std::string existing(WithoutTrailingSlashes(Path.empty() ? std::string_view(".") : std::string_view(Path)));
    std::vector<std::string> below; // the names taken off, the last one first
    for (TSysError error = FolderChain(existing, place.Chain); error != 0; error = FolderChain(existing, place.Chain)) {
        std::string parent = ParentText(existing);
        // A folder that is there but cannot be looked at is no place to tell anything of.
        if (!IsNotFound(error) || parent == existing) {
            place.Chain.clear();
            return place;
        }
        below.emplace_back(existing.substr(std::min(existing.size(), ExtractFilePath(existing).size())));
        existing = std::move(parent);
    }
    for (auto name = below.rbegin(); name != below.rend(); ++name) {
        if (name->empty() || *name == ".") {
            continue;
        }
        if (*name == "..") {
            if (!place.ToMake.empty()) {
                place.ToMake.pop_back();
            }
            continue;
        }
        place.ToMake.push_back(*name);
    }
    // ".." may lead back to folders that exist ("new/../old"): they are entered, not made.
    std::vector<TFileIdentity> deeper;
    while (!place.ToMake.empty() && FolderChain(WithTrailingSlash(existing) + place.ToMake.front(), deeper) == 0) {
        existing = WithTrailingSlash(existing) + place.ToMake.front();
        place.Chain.swap(deeper);
        place.ToMake.erase(place.ToMake.begin());
    }
    return place;
}

bool IsInside(const TFolderPlace& Folder, const TFolderPlace& Tree)
{
    if (Folder.Chain.empty() || Tree.Chain.empty()) {
        return false;
    }
    if (Tree.ToMake.empty()) {
        return std::find(Folder.Chain.begin(), Folder.Chain.end(), Tree.Chain.front()) != Folder.Chain.end();
    }
    // Nothing that exists is inside a tree still to be made.
    return Folder.Chain.front() == Tree.Chain.front() && Folder.ToMake.size() >= Tree.ToMake.size() &&
           std::equal(Tree.ToMake.begin(), Tree.ToMake.end(), Folder.ToMake.begin());
}

bool IsSameFolder(const TFolderPlace& First, const TFolderPlace& Second)
{
    return First.Exists() && Second.Exists() && First.Chain.front() == Second.Chain.front();
}

} // namespace quenby
