// The entries of one folder, read in full and sorted in the order its user names. The folder stays
// open (Folder()) for calls relative to it until the listing is closed or read again; its buffers
// are kept, so reading folder after folder allocates only when a folder is larger than any before
// it. Reading the entries is the system's part (folder_listing_posix.cpp); the rest is shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "file_facts.h"
#include "folder_handle.h"

namespace quenby {

struct TFolderEntry {
    const char* Name = ""; // NUL-terminated, valid until the listing is read again
    std::size_t Length = 0;
    // What the listing says, links not followed; Unknown where the file system does not say.
    TFileKind Kind = TFileKind::Unknown;
    // Size and times, links not followed, where the system gives them with the name (Windows
    // does); else null and FactsOf asks.
    const TFileFacts* Facts = nullptr;

    std::string_view View() const { return {Name, Length}; }
};

// Name order: true when the first name comes before the second.
using TNameLess = bool (*)(std::string_view, std::string_view);

class TFolderListing {
public:
    explicit TFolderListing(TNameLess Less) : FLess(Less) {}

    // Every entry but "." and "..". Returns 0, or the error of an open or read failure; a folder
    // that fails part way keeps no entries.
    TSysError Read(const std::string& Folder);
    // The same for a folder already open (read from its start).
    TSysError Read(const TFolderHandle& Folder);
    void Close();

    const TFolderHandle& Folder() const { return FFolder; }
    std::size_t Count() const { return FItems.size(); }
    TFolderEntry operator[](std::size_t Index) const;

    // A directory, links followed (a link to a folder is a folder, a broken link is not).
    bool IsDirectory(const TFolderEntry& Entry) const;
    // A FIFO, socket or device: never opened by the walk.
    bool IsSystem(const TFolderEntry& Entry) const;

private:
    // Appends every entry of FFolder with Add (system part).
    TSysError ReadEntries();
    void Add(std::string_view Name, TFileKind Kind, const TFileFacts* Facts = nullptr);
    TSysError Finish(TSysError Error);

    static constexpr std::uint32_t kNoFacts = UINT32_MAX;
    struct TItem {
        std::uint32_t Offset;
        std::uint32_t Length;
        std::uint32_t FactsIndex; // into FFacts, or kNoFacts
        TFileKind Kind;
    };

    TNameLess FLess;
    TFolderHandle FFolder;
    std::string FNames; // every name, each followed by a NUL
    std::vector<TItem> FItems;
    std::vector<TFileFacts> FFacts; // in the order the system gave the entries
};

} // namespace quenby
