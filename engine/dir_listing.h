// One open directory listing, closed on every way out. Entries come in readdir order.
#pragma once

#include <dirent.h>

#include <string>
#include <string_view>

namespace quenby {

struct TDirEntry {
    std::string_view Name; // valid until the next call of Next
    unsigned char Type = DT_UNKNOWN;
};

class TDirListing {
public:
    explicit TDirListing(const std::string& folder);
    ~TDirListing();
    TDirListing(const TDirListing&) = delete;
    TDirListing& operator=(const TDirListing&) = delete;

    // False when the folder could not be opened; such a listing has no entries.
    bool IsOpen() const { return FDir != nullptr; }
    // The listing's directory descriptor, for *at() calls relative to it; -1 when not open.
    int Fd() const;

    // Every entry, "." and ".." included; false at the end (or on a read error).
    bool Next(TDirEntry& entry);

    // What the attribute-16 listing keeps: names not beginning with "." (hidden), and not FIFOs,
    // sockets or devices (system).
    bool IsHiddenOrSystem(const TDirEntry& entry) const;

    // The entry is a directory, links followed.
    bool IsDirectory(const TDirEntry& entry) const;

    void Close();

private:
    DIR* FDir = nullptr;
};

} // namespace quenby
