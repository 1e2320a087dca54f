// Windows paths: "\" separates, and so does "/", as the system takes it; a drive ("C:") ends at its
// ":", and a root ("C:\", "\\server\share\") keeps its trailing separator. A separator the program
// adds is "\". At the system a path becomes UTF-16 with the "\\?\" prefix, which lifts the
// 260-character limit.
#include <windows.h>

#include <string>

#include "path_text.h"

namespace quenby {

namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool IsDriveLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Length of the root of path: "C:\" 3, "C:" 2, "\\server\share\" up to its last "\", "\" 1;
// 0 for a relative path.
std::size_t RootLength(std::string_view path)
{
    if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':') {
        return path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2;
    }
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        // \\server\share\ : the share's name ends the root.
        std::size_t at = 2;
        for (int part = 0; part < 2 && at <= path.size(); ++part) {
            while (at < path.size() && !IsSeparator(path[at])) {
                ++at;
            }
            ++at;
        }
        return std::min(at, path.size());
    }
    return !path.empty() && IsSeparator(path[0]) ? 1 : 0;
}

} // namespace

std::string_view ExtractFilePath(std::string_view path)
{
    const std::size_t last = path.find_last_of("\\/:");
    return last == std::string_view::npos ? std::string_view() : path.substr(0, last + 1);
}

void AddTrailingSlash(std::string& path)
{
    if (path.empty() || !IsSeparator(path.back())) {
        path.push_back('\\');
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
    if (!folder.empty() && IsSeparator(folder.back())) {
        folder.remove_suffix(1);
    }
    return folder;
}

std::string_view WithoutTrailingSlashes(std::string_view path)
{
    const std::size_t root = std::max<std::size_t>(RootLength(path), 1);
    while (path.size() > root && IsSeparator(path.back())) {
        path.remove_suffix(1);
    }
    return path;
}

std::wstring Utf8ToWide(std::string_view text)
{
    if (text.empty()) {
        return {};
    }
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string WideToUtf8(std::wstring_view wide)
{
    if (wide.empty()) {
        return {};
    }
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
    return text;
}

std::wstring SystemPath(std::string_view path)
{
    std::wstring wide = Utf8ToWide(path);
    for (wchar_t& c : wide) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    if (wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\\\.\\")) {
        return wide;
    }
    // A relative path cannot take the prefix: it becomes a full path first.
    if (!(wide.size() >= 3 && wide[1] == L':' && wide[2] == L'\\') && !wide.starts_with(L"\\\\")) {
        const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
        if (size == 0) {
            return wide;
        }
        std::wstring full(size, L'\0');
        const DWORD used = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
        if (used == 0 || used >= size) {
            return wide;
        }
        full.resize(used);
        wide = std::move(full);
    }
    // The prefix turns off the system's clean-up of "." and ".." parts and of trailing blanks and
    // dots: a path with such parts is given without it (as the system cleans it up anyway, it is then
    // shorter than the limit, or the call fails as it would on any Windows).
    for (std::size_t at = 0; at < wide.size();) {
        const std::size_t end = std::min(wide.find(L'\\', at), wide.size());
        const std::wstring_view part(wide.data() + at, end - at);
        if (part == L"." || part == L"..") {
            return wide;
        }
        at = end + 1;
    }
    if (wide.starts_with(L"\\\\")) {
        return L"\\\\?\\UNC\\" + wide.substr(2);
    }
    return L"\\\\?\\" + wide;
}

bool IsEntryName(std::string_view Name)
{
    return !Name.empty() && Name != "." && Name != ".." &&
           Name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

} // namespace quenby
