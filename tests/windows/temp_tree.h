// A fresh temporary folder per test for the Windows tests, removed with everything in it, and
// whole files written and read through the long-path prefix.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "path_text.h"

namespace quenby::test {

class TempTree {
public:
    TempTree()
    {
        wchar_t base[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, base);
        FPath = std::filesystem::path(base) /
                (L"quenby-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64()));
        std::filesystem::create_directories(FPath);
    }
    ~TempTree()
    {
        // Through the long-path prefix: some of the trees are deeper than 260 characters.
        const std::filesystem::path root(SystemPath(Root()));
        std::error_code ignored;
        for (auto it = std::filesystem::recursive_directory_iterator(root, ignored);
             !ignored && it != std::filesystem::end(it); it.increment(ignored)) {
            SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        std::filesystem::remove_all(root, ignored);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    // The path of relative (UTF-8, "\"-separated) inside the tree.
    std::string operator/(const std::string& relative) const { return WideToUtf8(FPath.wstring()) + "\\" + relative; }
    std::string Root() const { return WideToUtf8(FPath.wstring()); }

private:
    std::filesystem::path FPath;
};

inline void Write(const std::string& path, const std::string& data)
{
    std::ofstream out(std::filesystem::path(SystemPath(path)), std::ios::binary);
    out << data;
}

inline std::string Read(const std::string& path)
{
    std::ifstream in(std::filesystem::path(SystemPath(path)), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace quenby::test
