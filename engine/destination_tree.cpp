#include "destination_tree.h"

#include <algorithm>

#include "file_system.h"
#include "path_text.h"

namespace quenby {

namespace {

// The folder that holds path, with its trailing "/" ("" for a name in the current folder).
std::string ParentOf(std::string_view path)
{
    path = WithoutTrailingSlashes(path);
    const std::size_t slash = path.find_last_of(kPathDelim);
    if (slash == std::string_view::npos) {
        return {};
    }
    return std::string(path.substr(0, slash + 1));
}

} // namespace

TDestinationTree::TOpen TDestinationTree::Open(const std::string& Folder, bool MayCreate)
{
    FError = FRoot.Open(Folder);
    if (FError == 0) {
        return TOpen::Opened;
    }
    if (!IsNotFound(FError)) {
        return TOpen::Failed;
    }
    FParent = ParentOf(Folder);
    if (!FParent.empty() && !DirectoryExists(FParent)) {
        return TOpen::ParentMissing;
    }
    if (!MayCreate) {
        FError = 0;
        return TOpen::Opened; // a dry run: it would be made, and it would hold nothing yet
    }
    if (const TSysError error = MakeFolder(Folder); error != 0 && !TFolderHandle::IsAlreadyThere(error)) {
        FError = error;
        return TOpen::Failed;
    }
    FError = FRoot.Open(Folder);
    return FError == 0 ? TOpen::Opened : TOpen::Failed;
}

TSysError TDestinationTree::OpenFolder(std::string_view Relative, bool MayCreate, TFolderHandle& Folder,
                                       bool* Created) const
{
    if (Created != nullptr) {
        *Created = false;
    }
    Folder.Close();
    if (!FRoot.IsOpen()) {
        return NotFoundError();
    }
    const TFolderHandle* parent = &FRoot;
    std::string level;
    bool any = false;
    for (std::size_t pos = Relative.find_first_not_of(kPathDelim); pos != std::string_view::npos;
         pos = Relative.find_first_not_of(kPathDelim, pos)) {
        const std::size_t end = std::min(Relative.find(kPathDelim, pos), Relative.size());
        level.assign(Relative.substr(pos, end - pos));
        pos = end;
        bool made = false;
        TFolderHandle next;
        TSysError error = next.OpenIn(*parent, level);
        if (IsNotFound(error) && MayCreate) {
            // Made, then opened without following a link: whatever took its place meanwhile is
            // refused, never entered.
            const TSysError making = parent->MakeFolder(level);
            made = making == 0;
            if (!made && !TFolderHandle::IsAlreadyThere(making)) {
                return making;
            }
            error = next.OpenIn(*parent, level);
        }
        if (error != 0) {
            return error;
        }
        Folder = std::move(next);
        parent = &Folder;
        any = true;
        if (Created != nullptr) {
            *Created = made;
        }
    }
    return any ? 0 : FRoot.Duplicate(Folder); // no level: the destination folder itself
}

} // namespace quenby
