/*
 * Fills a listing in three steps: get a folder handle of its own, let ReadEntries call Add for
 * each entry, then let Finish sort or, after an error, drop everything. Names lie in one buffer,
 * with small items pointing into it by offset, so sorting moves only the items.
 */
#include "folder_listing.h"

#include <algorithm>

namespace quenby {

TSysError TFolderListing::Read(const std::string& Folder)
{
    Close();
    if (const TSysError error = FFolder.Open(Folder); error != 0) {
        return error;
    }
    return Finish(ReadEntries());
}

TSysError TFolderListing::Read(const TFolderHandle& Folder)
{
    // Comes before Folder is used, so Folder must not be this listing's own handle. The caller's
    // handle stays open.
    Close();
    if (const TSysError error = Folder.Duplicate(FFolder); error != 0) {
        return error;
    }
    return Finish(ReadEntries());
}

void TFolderListing::Add(std::string_view Name, TFileKind Kind, const TFileFacts* Facts)
{
    std::uint32_t factsIndex = kNoFacts;
    if (Facts != nullptr) {
        factsIndex = static_cast<std::uint32_t>(FFacts.size());
        FFacts.push_back(*Facts);
    }
    // Offsets stay valid when FNames grows and moves, as pointers would not. After "a.txt" at
    // offset 0 with length 5, the next name starts at 6, past the NUL.
    FItems.push_back(
        {static_cast<std::uint32_t>(FNames.size()), static_cast<std::uint32_t>(Name.size()), factsIndex, Kind});
    FNames.append(Name).push_back('\0');
}

TSysError TFolderListing::Finish(TSysError Error)
{
    if (Error != 0) {
        Close();
        return Error;
    }
    // Taken only now, when no further Add can move the buffer.
    const char* names = FNames.data();
    std::sort(FItems.begin(), FItems.end(), [names, less = FLess](const TItem& a, const TItem& b) {
        return less({names + a.Offset, a.Length}, {names + b.Offset, b.Length});
    });
    return 0;
}

void TFolderListing::Close()
{
    FFolder.Close();
    FNames.clear();
    FItems.clear();
    FFacts.clear();
}

TFolderEntry TFolderListing::operator[](std::size_t Index) const
{
    const TItem& item = FItems[Index];
    return {FNames.data() + item.Offset, item.Length, item.Kind,
            item.FactsIndex == kNoFacts ? nullptr : &FFacts[item.FactsIndex]};
}

bool TFolderListing::IsDirectory(const TFolderEntry& Entry) const
{
    if (Entry.Kind == TFileKind::Folder) {
        return true;
    }
    if (Entry.Kind != TFileKind::Link && Entry.Kind != TFileKind::Unknown) {
        return false;
    }
    TFileFacts facts;
    // A broken link makes FactsOf fail, which gives false.
    return FFolder.FactsOf(Entry.Name, facts, true) == 0 && facts.Kind == TFileKind::Folder;
}

bool TFolderListing::IsSystem(const TFolderEntry& Entry) const
{
    TFileKind kind = Entry.Kind;
    if (kind == TFileKind::Unknown) {
        TFileFacts facts;
        // Links are not followed, so a link to a device is not a system entry.
        if (FFolder.FactsOf(Entry.Name, facts, false) != 0) {
            return false;
        }
        kind = facts.Kind;
    }
    return kind == TFileKind::Other;
}

} // namespace quenby
