// A fresh temporary folder per test, removed with everything in it afterwards.
#pragma once

#include <string>
#include <string_view>

namespace quenby::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return FPath; }
    // Path + "/" + relative.
    std::string operator/(std::string_view relative) const;

private:
    std::string FPath;
};

// Small file helpers for building and inspecting trees.
void WriteFile(const std::string& path, std::string_view content);
std::string ReadFile(const std::string& path);
bool PathExists(const std::string& path);
void MakeDirs(const std::string& path);
// Sets the last-write (and last-access) time of a path, in seconds since the Unix epoch.
void SetFileTime(const std::string& path, long long seconds, long nanoseconds = 0);
void RemoveTree(const std::string& path);

} // namespace quenby::test
