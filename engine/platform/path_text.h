// Paths as byte strings: the folder part of a path, and the trailing "/" of a folder's path. The
// walk hands folders on with one trailing "/", so that a name is appended directly; these are the
// only places that add or remove it.
#pragma once

#include <string>
#include <string_view>

namespace quenby {

// The separator of folders in a path.
#ifdef _WIN32
constexpr char kPathDelim = '\\';
#else
constexpr char kPathDelim = '/';
#endif

// Everything up to and including the last "/"; empty when there is none.
std::string_view ExtractFilePath(std::string_view path);

// One "/" appended unless the path ends in one already ("" becomes "/").
void AddTrailingSlash(std::string& path);
std::string WithTrailingSlash(std::string_view path);

// One trailing "/" off ("/" becomes ""): a folder of the walk as its own name.
std::string_view WithoutTrailingSlash(std::string_view folder);

// Every trailing "/" off, except that "/" stays: a folder given by the user as a name to make or
// look above.
std::string_view WithoutTrailingSlashes(std::string_view path);

// Name is the name of one entry of a folder, so that a folder handle reaches nothing outside the
// folder by it: not empty, not "." or "..", no NUL and no separator ("/"; on Windows also "\" and
// ":", which would name a drive or a file's alternate stream).
bool IsEntryName(std::string_view Name);

#ifdef _WIN32
// UTF-8 and UTF-16 (unpaired surrogates and invalid bytes become U+FFFD).
std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view wide);

// The path as the system takes it: UTF-16, "/" as "\", made full, with the "\\?\" prefix
// ("\\?\UNC\server\share\..." for a share) so that its length is not limited to 260 characters.
std::wstring SystemPath(std::string_view path);
#endif

} // namespace quenby
