/*
 * Gives tests a scratch folder that lasts as long as its TempDir, and helpers to fill and inspect
 * it. The constructor creates the folder under TMPDIR or /tmp; the destructor hands it to
 * RemoveTree, which opens the root and lets RemoveContents empty it level by level. Creating the
 * folder, opening a file to write and setting times throw on failure, while RemoveTree passes over
 * failed system calls.
 */
#include "temp_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace quenby::test {

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/quenby-test-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so pattern then holds the real path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    FPath = pattern;
}

TempDir::~TempDir()
{
    RemoveTree(FPath);
}

std::string TempDir::operator/(std::string_view relative) const
{
    return FPath + "/" + std::string(relative);
}

void WriteFile(const std::string& path, std::string_view content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened yields an empty string, the same as an empty file.
    text << in.rdbuf();
    return text.str();
}

bool PathExists(const std::string& path)
{
    struct stat st {};
    // lstat looks at a link itself, so a dangling link counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

void MakeDirs(const std::string& path)
{
    std::filesystem::create_directories(path);
}

void SetFileTime(const std::string& path, long long seconds, long nanoseconds)
{
    // The first entry is the access time and the second the modification time; both get the same
    // value.
    const timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds},
                               {static_cast<time_t>(seconds), nanoseconds}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
        throw std::runtime_error("utimensat failed on " + path);
    }
}

namespace {

// Removes what is in an open folder, by descriptor, so that no path grows beyond the system's
// limit however deep the tree; permissions a test took away are given back first.
void RemoveContents(int dir)
{
    // closedir also closes the descriptor behind the listing, so it gets a duplicate and dir stays
    // usable for the calls below.
    DIR* listing = ::fdopendir(::dup(dir));
    if (listing == nullptr) {
        return;
    }
    // Names are collected first, because deleting entries while readdir runs could upset the
    // listing. The listing is also closed before descending, which leaves one open descriptor per
    // level.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(listing);
    for (const std::string& name : names) {
        struct stat facts {};
        // Links are not followed: a link to a folder takes the plain unlink branch, and the folder
        // it points at keeps its contents.
        if (::fstatat(dir, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(facts.st_mode)) {
            // A folder a test left unreadable; should this fail, the removal below reports the folder.
            [[maybe_unused]] const int unlocked = ::fchmodat(dir, name.c_str(), 0755, 0);
            const int inner = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner >= 0) {
                RemoveContents(inner);
                ::close(inner);
            }
            ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(dir, name.c_str(), 0);
        }
    }
}

} // namespace

void RemoveTree(const std::string& path)
{
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) != 0) {
        return;
    }
    if (!S_ISDIR(facts.st_mode)) {
        ::unlink(path.c_str());
        return;
    }
    ::chmod(path.c_str(), 0755);
    const int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir >= 0) {
        RemoveContents(dir);
        ::close(dir);
    }
    ::rmdir(path.c_str());
}

} // namespace quenby::test
