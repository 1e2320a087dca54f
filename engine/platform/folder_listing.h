// The entries of one folder, read in full and sorted in name order (name_order.h). The folder stays
// open for *at calls relative to it until the listing is closed or read again; its buffers are kept,
// so reading folder after folder allocates only when a folder is larger than any before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "unique_fd.h"

namespace quenby {

struct TFolderEntry {
    const char* Name = ""; // NUL-terminated, valid until the listing is read again
    std::size_t Length = 0;
    unsigned char Type = 0; // d_type from the listing; DT_UNKNOWN where the file system does not say

    std::string_view View() const { return {Name, Length}; }
};

class TFolderListing {
public:
    // Every entry but "." and "..". Returns 0, or the errno of an open or read failure; a folder
    // that fails part way keeps no entries.
    int Read(const std::string& folder);
    // The same for a folder already open (read from its start).
    int Read(int folderFd);
    void Close();

    int Fd() const { return FFd.Get(); }
    std::size_t Count() const { return FItems.size(); }
    TFolderEntry operator[](std::size_t index) const;

    // A directory, links followed (a link to a folder is a folder, a broken link is not).
    bool IsDirectory(const TFolderEntry& entry) const;
    // A FIFO, socket or device: never opened by the walk.
    bool IsSystem(const TFolderEntry& entry) const;

private:
    int ReadOpened();

    struct TItem {
        std::uint32_t Offset;
        std::uint32_t Length;
        unsigned char Type;
    };

    TUniqueFd FFd;
    std::string FNames; // every name, each followed by a NUL
    std::vector<TItem> FItems;
};

} // namespace quenby
