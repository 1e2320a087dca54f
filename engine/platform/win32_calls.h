// The Windows twins' shared helpers: names joined to a folder's path, file times and the facts of
// a file as the system reports them. Only files named *_win32.cpp include this header.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "file_facts.h"

namespace quenby {

// Folder + "\" + Name (no second "\" after a root such as "C:\").
std::string JoinPath(const std::string& Folder, std::string_view Name);

// FILETIME (100 ns steps since 1601) and nanoseconds since 1970, both ways.
std::int64_t NsOfFileTime(const FILETIME& Time);
FILETIME FileTimeOfNs(std::int64_t Ns);

// Kind, size and times of attribute data; a reparse point is a link (not followed).
void FactsFromAttributes(DWORD Attributes, DWORD SizeHigh, DWORD SizeLow, const FILETIME& Creation,
                         const FILETIME& LastAccess, const FILETIME& LastWrite, TFileFacts& Facts);

// The facts of an open handle (links resolved by its opening).
TSysError FactsOfHandle(HANDLE Handle, TFileFacts& Facts);

// The final path of an open file or folder ("\\?\C:\...", "\\?\UNC\server\share\..."): every link
// and junction on its way resolved. 0 or the error.
TSysError FinalPathOf(HANDLE Handle, std::wstring& Path);
// A final path becomes the folder above it; false at its root.
bool UpOneLevel(std::wstring& Path);

// Writes every byte: 0 or the error.
TSysError WriteAllTo(HANDLE Handle, const char* Data, std::size_t Size);

} // namespace quenby
