// A destination or a log on a file system that fills up during the run (a small tmpfs).
#include <sys/statvfs.h>

#include "scenario.h"

namespace quenby::test {
namespace {

constexpr long long kRecorded = 1'700'000'000;

// Fills a mounted folder until about `leave` bytes are free.
void FillUpTo(const std::string& folder, std::size_t leave)
{
    struct statvfs facts {};
    ASSERT_EQ(::statvfs(folder.c_str(), &facts), 0);
    const std::size_t free = facts.f_bavail * facts.f_frsize;
    ASSERT_GT(free, leave);
    WriteFile(folder + "/filler.bin", std::string(free - leave, 'f'));
}

using DiskFullTest = Scenario;

// Plain and verified: copies made whole before the one that did not fit are named, whether each
// is named at once or waits in a batch for its flush and read-back.
TEST_F(DiskFullTest, AFullDiskEndsTheCopyingWithOneLineAndLeavesOnlyWholeCopies)
{
    TmpfsMount mount;
    if (const std::string reason = mount.Mount(Dst, 1U << 20); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    const std::string day = SourceDay("ch1");
    const std::string copy = DestinationDay("ch1");
    const char* small[] = {"120000_a.wav", "120001_b.wav", "120002_c.wav"};
    const char* large[] = {"130000_a.wav", "130001_b.wav", "130002_c.wav"};
    for (int i = 0; i < 3; ++i) {
        PutFile(day + "/" + small[i], Pattern(40U << 10, i), kRecorded);
        PutFile(day + "/" + large[i], Pattern(400U << 10, 10 + i), kRecorded + 100);
    }
    // Another channel the run never gets to.
    for (int i = 0; i < 4; ++i) {
        PutFile(SourceDay("ch2") + "/14000" + std::to_string(i) + ".wav", Pattern(1000, 20 + i), kRecorded);
    }
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "verified" : "plain");
        RemoveTree(Dst + "/ch1");
        RemoveTree(Dst + "/filler.bin");
        FillUpTo(Dst, 330U << 10);
        // An earlier copy of one large file, which its failed replacement must leave alone.
        PutFile(copy + "/" + large[0], "the earlier copy", kRecorded);

        std::vector<std::string> args = {Src, Dst, "/Log:" + Log};
        if (verify) {
            args.emplace_back("--verify");
        }
        const ProcessResult result = Run(args);
        ASSERT_FALSE(result.TimedOut);
        EXPECT_EQ(result.ExitCode, 1) << result.Err;
        // One line for the full disk, not one per file that did not fit: the first large recording
        // and everything after it (two more large ones, four in the other channel) are left.
        struct statvfs facts {};
        ASSERT_EQ(::statvfs(Dst.c_str(), &facts), 0);
        const long long free = static_cast<long long>(facts.f_bavail) * static_cast<long long>(facts.f_frsize);
        EXPECT_EQ(result.Err,
                  "quenby: the destination is full: " + std::to_string(free) + " bytes free, 7 recordings left\n");

        const std::string log = LogText();
        EXPECT_EQ(CountLines(log,
                             "* The destination is full: " + std::to_string(free) + " bytes free; 7 recordings left",
                             true),
                  1)
            << log;
        EXPECT_EQ(log.find("* Error copying"), std::string::npos) << log;
        EXPECT_NE(log.find("\r\nDisk full:     "), std::string::npos) << log;
        EXPECT_EQ(log.find("\r\nCompleted:"), std::string::npos) << log;
        EXPECT_EQ(SummaryNumber(log, "Files Copied:  "), 3) << log;
        EXPECT_EQ(SummaryNumber(log, "File Errors:   "), 0);
        EXPECT_EQ(SummaryNumber(log, "Dir. Errors:   "), 0);
        EXPECT_NE(log.find("\r\nElapsed time:  "), std::string::npos);

        for (const char* name : small) {
            EXPECT_EQ(ReadFile(copy + "/" + name), ReadFile(day + "/" + name)) << name;
            EXPECT_EQ(StatOf(copy + "/" + name).st_mtim.tv_sec, kRecorded);
        }
        EXPECT_EQ(ReadFile(copy + "/" + large[0]), "the earlier copy");
        EXPECT_EQ(StatOf(copy + "/" + large[0]).st_mtim.tv_sec, kRecorded);
        // No part of a failed copy, under its own name or a temporary one; a verified run's
        // manifest lists the copies it proved.
        std::set<std::string> expected = {small[0], small[1], small[2], large[0]};
        if (verify) {
            expected.insert(".quenby.sha256");
            const std::string manifest = ReadFile(copy + "/.quenby.sha256");
            for (const char* name : small) {
                EXPECT_NE(manifest.find(std::string("  ") + name), std::string::npos) << manifest;
            }
        }
        EXPECT_EQ(TreeOf(copy), expected);
        EXPECT_FALSE(PathExists(DestinationDay("ch2")));
    }
}

TEST_F(DiskFullTest, LogOnAFullFileSystemStopsLoggingButNotTheRun)
{
    TmpfsMount mount;
    const std::string logs = Dir / "logs";
    if (const std::string reason = mount.Mount(logs, 64U << 10); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    FillUpTo(logs, 4U << 10);
    const std::string day = SourceDay("ch1");
    for (int i = 0; i < 300; ++i) {
        PutFile(day + "/12" + std::to_string(1000 + i) + ".wav", Pattern(100, i), kRecorded);
    }
    const std::string log = logs + "/run.log";
    const ProcessResult result = Run({Src, Dst, "/Log:" + log});
    ASSERT_FALSE(result.TimedOut);
    EXPECT_EQ(result.ExitCode, 1) << result.Err;
    EXPECT_EQ(result.Err,
              "quenby: cannot write the log file " + log + ": No space left on device; the run went on without it\n");
    const FolderComparison comparison = CompareFolders(day, DestinationDay("ch1"));
    EXPECT_TRUE(comparison.Problems.empty()) << ::testing::PrintToString(comparison.Problems);
    EXPECT_TRUE(comparison.Hidden.empty());
    // What reached the file is the start of the log; the summary never does.
    const std::string written = ReadFile(log);
    EXPECT_EQ(written.rfind("Source:      " + Src + "\r\n", 0), 0U) << written.substr(0, 200);
    EXPECT_EQ(written.find("Completed:"), std::string::npos);
}

} // namespace
} // namespace quenby::test
