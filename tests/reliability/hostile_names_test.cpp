// Names and paths a file system allows but a program may not expect: bytes that are no UTF-8,
// line breaks, shell and Windows wildcard characters, the longest names, and paths longer than
// the system takes in one piece.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "scenario.h"

namespace quenby::test {
namespace {

constexpr long long kRecorded = 1'700'000'000;

std::string Tail(const std::string& text)
{
    return text.size() > 120 ? "..." + text.substr(text.size() - 120) : text;
}

using HostileNamesTest = Scenario;

TEST_F(HostileNamesTest, NamesAreCopiedByteForByteAndLoggedOneLineEach)
{
    const std::string names[] = {
        "120000\xff\xfe.wav",             // no UTF-8
        "120001" + std::string(249, 'x'), // 255 bytes, the longest a name can be
        "120002\nsecond line.wav",        // a line break
        "120003\r.wav",                   // a carriage return
        "120004*.wav",                    // wildcards
        "120005?.wav",                    //
        "120006\\back\\slash.wav",        // the Windows separator
        "120007\"double'single.wav",      // quotes
        "-120008.wav",                    // looks like a switch
        "120009\xe2\x88\x95"
        "etc\xe2\x88\x95passwd",       // U+2215, looks like a "/"
        "120010 \t trailing blanks  ", //
        "120011%s%n%x.wav",            // printf directives
    };
    const std::string channels[] = {"-ch \n*?\\\"'\xff", std::string(255, 'c')};
    for (const std::string& channel : channels) {
        for (const std::string& name : names) {
            PutFile(SourceDay(channel) + "/" + name, "audio of " + name, kRecorded);
        }
    }
    const ProcessResult result = RunBackup();
    ASSERT_FALSE(result.TimedOut);
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Err, "");
    for (const std::string& channel : channels) {
        SCOPED_TRACE(channel);
        const FolderComparison comparison = CompareFolders(SourceDay(channel), DestinationDay(channel));
        EXPECT_TRUE(comparison.Problems.empty()) << ::testing::PrintToString(comparison.Problems);
        EXPECT_TRUE(comparison.Hidden.empty());
    }
    const std::string log = LogText();
    EXPECT_EQ(SummaryNumber(log, "Files Copied:  "), 24) << log;
    EXPECT_EQ(SummaryNumber(log, "Directories:   "), 4);
    // One line each: a line break or any other control byte in a name shows as "?", so no name can
    // forge a line of the log.
    EXPECT_EQ(CountLines(log, "NEW     120000??.wav", true), 2);
    EXPECT_EQ(CountLines(log, "NEW     120002?second line.wav", true), 2);
    EXPECT_EQ(CountLines(log, "NEW     120003?.wav", true), 2);
    EXPECT_EQ(CountLines(log, "NEW     120010 ? trailing blanks  ", true), 2);
    EXPECT_EQ(CountLines(log, Dst + "/-ch ?*?\\\"'?/", true), 1);
    EXPECT_EQ(CountLines(log, "NEW     120011%s%n%x.wav", true), 2);
    EXPECT_EQ(CountLines(log, "NEW     -120008.wav", true), 2);
}

// Opens a path of any length one folder at a time, as a test must to look at such a tree.
int OpenDeep(const std::string& path, int flags, mode_t mode = 0)
{
    if (path.size() <= 1) {
        return ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    int dir = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::size_t start = 1;
    while (dir >= 0) {
        const std::size_t slash = path.find('/', start);
        const std::string piece = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const bool last = slash == std::string::npos;
        const int next = ::openat(dir, piece.c_str(), last ? flags : O_PATH | O_DIRECTORY | O_CLOEXEC, mode);
        ::close(dir);
        if (last) {
            return next;
        }
        dir = next;
        start = slash + 1;
    }
    return -1;
}

void MakeDeep(const std::string& path)
{
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string level = path.substr(0, slash);
        const std::size_t cut = level.find_last_of('/');
        const int parent = OpenDeep(level.substr(0, cut), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(parent, 0) << Tail(level);
        ::mkdirat(parent, level.substr(cut + 1).c_str(), 0755);
        ::close(parent);
        if (slash == std::string::npos) {
            return;
        }
    }
}

void PutDeep(const std::string& path, std::string_view content)
{
    MakeDeep(path.substr(0, path.find_last_of('/')));
    const int fd = OpenDeep(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << Tail(path);
    ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    const timespec times[2] = {{kRecorded, 0}, {kRecorded, 0}};
    ::futimens(fd, times);
    ::close(fd);
}

std::string ReadDeep(const std::string& path)
{
    const int fd = OpenDeep(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return "(cannot open)";
    }
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

TEST_F(HostileNamesTest, PathsLongerThanTheSystemLimitAreCopied)
{
    std::string deep = Dir.Path();
    // Longer than PATH_MAX, and than the 32767 characters a text field holds by default.
    while (deep.size() < 33'000) {
        deep += "/" + std::string(250, 'd');
    }
    // Every path of this run is longer than PATH_MAX: the folders given, the log, each file.
    const std::string source = deep + "/src";
    const std::string destination = deep + "/dst";
    const std::string log = deep + "/" + std::string(200, 'l') + ".log";
    const std::string channel = std::string(255, 'c');
    const std::string day = source + "/" + channel + "/" + DayText(0);
    const std::string name = "120000" + std::string(245, 'n') + ".wav";
    PutDeep(day + "/" + name, "a recording with a very long path");
    PutDeep(day + "/120001.wav", "a short name");

    const ProcessResult result = Run({source, destination, "/Log:" + log});
    ASSERT_FALSE(result.TimedOut);
    EXPECT_EQ(result.ExitCode, 0) << Tail(result.Err);
    EXPECT_EQ(result.Err, "");
    const std::string copy = destination + "/" + channel + "/" + DayText(0);
    EXPECT_EQ(ReadDeep(copy + "/" + name), "a recording with a very long path");
    EXPECT_EQ(ReadDeep(copy + "/120001.wav"), "a short name");
    const std::string text = ReadDeep(log);
    EXPECT_EQ(SummaryNumber(text, "Files Copied:  "), 2) << Tail(text);
    EXPECT_EQ(CountLines(text, "NEW     " + name, true), 1);
    // The folder times reached the long folders too: no line about them.
    EXPECT_EQ(text.find("*Invalid Handle"), std::string::npos) << Tail(text);

    // Run again: the copies are found and skipped.
    const ProcessResult again = Run({source, destination, "/Log:" + log});
    EXPECT_EQ(again.ExitCode, 0) << Tail(again.Err);
    EXPECT_EQ(SummaryNumber(ReadDeep(log), "Files Skipped: "), 2);
}

} // namespace
} // namespace quenby::test
