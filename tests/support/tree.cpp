/*
 * Builds and inspects real folder trees and takes run logs apart for tests. TreeOf recurses
 * through Collect, which lists each folder with ListNames; NamesInWalkOrder sorts those same names
 * with NameOrderLess. LogBody takes the lines cut by LogLines and keeps what lies between the
 * first and the last rule. A folder that cannot be listed throws, so a test does not mistake it
 * for an empty one.
 */
#include "tree.h"

#include <dirent.h>

#include <algorithm>
#include <stdexcept>

#include "name_order.h"
#include "temp_dir.h"

namespace quenby::test {

namespace {

constexpr std::string_view kRule = "-----------------------------------------------------------";

void Collect(const std::string& root, const std::string& relative, std::set<std::string>& out)
{
    for (const std::string& name : ListNames(root + "/" + relative)) {
        const std::string path = relative + name;
        struct stat st {};
        // lstat does not follow links, so a link to a folder is recorded as a plain path and not
        // entered; a link back up the tree cannot make the recursion endless.
        if (::lstat((root + "/" + path).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            out.insert(path + "/");
            Collect(root, path + "/", out);
        } else {
            out.insert(path);
        }
    }
}

} // namespace

std::vector<std::string> ListNames(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        throw std::runtime_error("cannot list " + folder);
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    return names;
}

std::vector<std::string> NamesInWalkOrder(const std::string& folder)
{
    std::vector<std::string> names = ListNames(folder);
    std::sort(names.begin(), names.end(), NameOrderLess);
    return names;
}

std::set<std::string> TreeOf(const std::string& root)
{
    std::set<std::string> tree;
    Collect(root, "", tree);
    return tree;
}

struct stat StatOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        throw std::runtime_error("cannot stat " + path);
    }
    return st;
}

void PutFile(const std::string& path, std::string_view content, long long seconds, long nanoseconds)
{
    MakeDirs(path.substr(0, path.find_last_of('/')));
    WriteFile(path, content);
    // Comes last, because writing the content would set the write time anew.
    SetFileTime(path, seconds, nanoseconds);
}

std::vector<std::string> LogLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Text that ends in CR LF gives no empty last line: "a\r\n" yields only "a", while "a\r\n\r\n"
    // yields "a" and "".
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::vector<std::string> LogBody(const std::string& text)
{
    const std::vector<std::string> lines = LogLines(text);
    // The line count stands for "no rule found", as no index can reach it.
    std::size_t first = lines.size();
    std::size_t last = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == kRule) {
            if (first == lines.size()) {
                first = i;
            }
            last = i;
        }
    }
    // The header's rule is followed by one empty line; the summary's is preceded by one.
    if (first == lines.size() || last <= first + 1) {
        return {};
    }
    return std::vector<std::string>(lines.begin() + static_cast<long>(first) + 2,
                                    lines.begin() + static_cast<long>(last) - 1);
}

} // namespace quenby::test
