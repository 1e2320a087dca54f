/*
 * Works on paths purely as text, with "/" the only separator; returned views point into the
 * caller's characters, which must outlive them.
 */
#include "path_text.h"

namespace quenby {

std::string_view ExtractFilePath(std::string_view path)
{
    const std::size_t slash = path.find_last_of('/');
    // For "a/b" slash is 1, so two characters, "a/", are kept.
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

void AddTrailingSlash(std::string& path)
{
    if (path.empty() || path.back() != '/') {
        path.push_back('/');
    }
}

std::string WithTrailingSlash(std::string_view path)
{
    std::string result(path);
    AddTrailingSlash(result);
    return result;
}

std::string_view WithoutTrailingSlash(std::string_view folder)
{
    if (!folder.empty() && folder.back() == '/') {
        folder.remove_suffix(1);
    }
    return folder;
}

std::string_view WithoutTrailingSlashes(std::string_view path)
{
    // Stopping at one character turns "//" into "/".
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    return path;
}

bool IsEntryName(std::string_view Name)
{
    // The explicit length 2 keeps the NUL in the set; a plain literal would end before it.
    return !Name.empty() && Name != "." && Name != ".." &&
           Name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

} // namespace quenby
