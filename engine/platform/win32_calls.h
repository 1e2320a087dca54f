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

// Writes every byte: 0 or the error.
TSysError WriteAllTo(HANDLE Handle, const char* Data, std::size_t Size);

} // namespace quenby
