// The user's own small files (the settings file): the home folder, private folders, a whole-file
// read that never blocks and never takes more than a limit, and a whole-file replacement that
// never leaves a torn file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quenby {

// The user's home folder: $HOME when it is an absolute path, else the user database's. It is fit
// for the user's own files when it is a folder (links followed) other than the root folder, owned
// by the user the program runs as and not open to others' writes; Unfit says in a few words why
// not ("it does not exist", "it is the root folder", ...). Named says where it came from, for a
// message ("HOME=/srv"). Path is empty when neither names one.
struct THomeFolder {
    std::string Path;
    std::string Named;
    std::string Unfit;
};
THomeFolder UserHomeFolder();

// Creates the folder and its missing parents, each private to the user (mode 0700); true when it
// is a folder afterwards.
bool MakePrivateFolders(const std::string& folder);

struct TSmallFile {
    enum class TResult { Read, Missing, Unreadable };
    TResult Result = TResult::Missing;
    std::string Text;   // the contents when Read
    std::string Reason; // when Unreadable: why, in a few words ("a folder", "larger than 16 MiB", ...)
};

// Reads a regular file of at most maxSize bytes whole. A folder, FIFO, device or socket at its
// place is Unreadable and is never opened for long (a FIFO never blocks the read).
TSmallFile ReadSmallFile(const std::string& path, std::size_t maxSize);

// Replaces the file's contents through a temporary file in the same folder (mode 0600) and a
// rename; false (the file as it was) on any failure. No flush to disk: the rename keeps it whole.
bool ReplacePrivateFile(const std::string& path, std::string_view text);

} // namespace quenby
