// Looking at real folder trees and run logs in tests.
#pragma once

#include <sys/stat.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quenby::test {

// The names in a folder in the order readdir gives them, without "." and "..".
std::vector<std::string> ListNames(const std::string& folder);

// The same names in the order a run walks them: ASCII letters folded to upper case, then raw bytes.
std::vector<std::string> NamesInWalkOrder(const std::string& folder);

// Every path below root, relative to it; folders end in "/".
std::set<std::string> TreeOf(const std::string& root);

// stat of a path (links followed); throws when there is nothing there.
struct stat StatOf(const std::string& path);

// Writes a file with its parent folders and sets its last-access and last-write time.
void PutFile(const std::string& path, std::string_view content, long long seconds, long nanoseconds = 0);

// A run log split into lines (CR LF), and the lines between the header and the summary.
std::vector<std::string> LogLines(const std::string& text);
std::vector<std::string> LogBody(const std::string& text);

} // namespace quenby::test
