/*
 * Small helpers over POSIX calls and path text: tests for files and folders, deletion, making a
 * folder together with its missing parents, cutting and completing paths, and the system's error
 * texts.
 */
#include "file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quenby {

bool FileExists(const std::string& path)
{
    struct stat st {};
    // stat follows links, so a link to a regular file counts; any failure, a denied search
    // included, reads as absent.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

bool ForceDirectories(const std::string& path)
{
    std::string folder(path);
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    if (folder.empty()) {
        return false;
    }
    if (DirectoryExists(folder)) {
        return true;
    }
    // Outermost missing level first.
    const std::size_t slash = folder.find_last_of('/');
    // For "/a/b/c" this makes "/a/b" first, which in turn makes "/a"; a slash at position 0 ends
    // the recursion at the root.
    if (slash != std::string::npos && slash > 0 && !ForceDirectories(folder.substr(0, slash))) {
        return false;
    }
    if (::mkdir(folder.c_str(), 0777) == 0) {
        return true;
    }
    // Another process may have made it meanwhile.
    return errno == EEXIST && DirectoryExists(folder);
}

std::string_view ExtractFilePath(std::string_view path)
{
    const std::size_t slash = path.find_last_of('/');
    // The result is a view into the caller's text: "/a/b" gives "/a/", and "b" gives nothing.
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::string IncludeTrailingSlash(std::string_view path)
{
    std::string result(path);
    // An empty path becomes "/", the root.
    if (result.empty() || result.back() != '/') {
        result.push_back('/');
    }
    return result;
}

std::string SysErrorMessage(int error)
{
    char buffer[256];
    // The GNU strerror_r returns the text, which need not be in the buffer.
    std::string text = ::strerror_r(error, buffer, sizeof buffer);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n' || text.back() == '.')) {
        text.pop_back();
    }
    return text;
}

} // namespace quenby
