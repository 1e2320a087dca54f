// The program run as an unprivileged user (nobody) on a tree where it may not read everything or
// write everywhere.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "scenario.h"

namespace quenby::test {
namespace {

constexpr long long kRecorded = 1'700'000'000;
// The same number serves as user and group in the chown calls, and the settings file's owner is
// compared with it at the end.
constexpr uid_t kNobody = 65534;

class PermissionTest : public Scenario {
protected:
    // GTEST_SKIP returns from here and keeps the test body from running, so the test can count on
    // a usable binary and on folders that nobody owns.
    void SetUp() override
    {
        if (const std::string reason = NeedsNobody(); !reason.empty()) {
            GTEST_SKIP() << reason;
        }
        // The log gets a folder of its own because creating a file needs write permission on its
        // folder, and this one can be handed to nobody below.
        Log = Dir / "logs/run.log";
        std::string reason;
        // An empty path means failure, and the reason then says why.
        Binary = ProgramForNobody(Dir.Path(), reason);
        if (Binary.empty()) {
            GTEST_SKIP() << reason;
        }
        // Only these folders change hands, and not recursively. Whatever the test later makes
        // under Dst belongs to the test's own user again, which is what lets a mode such as 0555
        // shut nobody out.
        for (const std::string& own : {Config, Dst, Dir / "logs"}) {
            MakeDirs(own);
            if (::chown(own.c_str(), kNobody, kNobody) != 0) {
                GTEST_SKIP() << "cannot give " << own << " to nobody: " << std::strerror(errno);
            }
        }
    }

    ProcessResult RunAsNobody() const { return RunProcess(AsNobody({Binary, Src, Dst, "/Log:" + Log}), Env()); }

    std::string Binary;
};

TEST_F(PermissionTest, WhatCannotBeReadOrWrittenIsLoggedAndCountedAndTheRunGoesOn)
{
    const std::string today = DayText(0);
    // The readable recording beside the unreadable one shows that the run goes on: it is the
    // single copy counted at the end.
    PutFile(SourceDay("ch1") + "/120000_ok.wav", "readable", kRecorded);
    PutFile(SourceDay("ch1") + "/120001_secret.wav", "unreadable", kRecorded);
    ::chmod((SourceDay("ch1") + "/120001_secret.wav").c_str(), 0);
    // A day folder that cannot be listed: its recordings would go without a backup.
    PutFile(SourceDay("ch1", 1) + "/120000.wav", "in a closed day", kRecorded);
    ::chmod(SourceDay("ch1", 1).c_str(), 0);
    // A destination day folder that is not nobody's to write in.
    PutFile(SourceDay("ch2") + "/120000.wav", "a", kRecorded);
    PutFile(SourceDay("ch2") + "/120001.wav", "b", kRecorded);
    MakeDirs(DestinationDay("ch2"));
    // With the channel folder given away, just two destination folders stay out of nobody's
    // ownership, this day folder and ch3. They account for the two time errors expected in the
    // log.
    ASSERT_EQ(::chown((Dst + "/ch2").c_str(), kNobody, kNobody), 0);
    ::chmod(DestinationDay("ch2").c_str(), 0555);
    // A destination channel folder in which nobody cannot create the day folder.
    PutFile(SourceDay("ch3") + "/120000.wav", "c", kRecorded);
    // The day folder is deliberately not made, so the run has to try to create it and fail.
    MakeDirs(Dst + "/ch3");
    ::chmod((Dst + "/ch3").c_str(), 0555);

    const ProcessResult result = RunAsNobody();
    ASSERT_FALSE(result.TimedOut);
    // One successful copy does not make up for the errors. The recording in ch3 is reported within
    // its folder's error, so it is not among the 3 file errors.
    EXPECT_EQ(result.ExitCode, 1) << result.Err;
    // Each problem on its own line, in the order of the walk, then the count.
    EXPECT_EQ(result.Err, "quenby: cannot read the folder " + SourceDay("ch1", 1) +
                              "/: Permission denied\n"
                              "quenby: cannot copy " +
                              SourceDay("ch1") +
                              "/120001_secret.wav: Permission denied\n"
                              "quenby: cannot copy " +
                              SourceDay("ch2") +
                              "/120000.wav: Permission denied\n"
                              "quenby: cannot copy " +
                              SourceDay("ch2") +
                              "/120001.wav: Permission denied\n"
                              "quenby: cannot create the folder " +
                              DestinationDay("ch3") +
                              "/: Permission denied; 1 file not copied\n"
                              "quenby: the run had 3 file errors and 2 folder errors; see " +
                              Log + "\n");

    const std::string log = LogText();
    const std::vector<std::string> lines = LogLines(log);
    for (const std::string& source : {SourceDay("ch1") + "/120001_secret.wav", SourceDay("ch2") + "/120000.wav",
                                      SourceDay("ch2") + "/120001.wav"}) {
        SCOPED_TRACE(source);
        // The log spreads an error over two lines, the file first and the system's reason on the
        // next, so the search finds the first and then looks one further.
        const auto error = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.ends_with(" * Error copying " + source);
        });
        // Both assertions must come before the dereference: stepping past or reading the end
        // iterator is undefined.
        ASSERT_NE(error, lines.end()) << log;
        ASSERT_NE(error + 1, lines.end());
        EXPECT_TRUE((error + 1)->ends_with(" Permission denied")) << *(error + 1);
    }
    EXPECT_EQ(CountLines(log, "* Cannot create " + DestinationDay("ch3") + "/", false), 1) << log;
    const auto unreadable = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.ends_with(" * Cannot read " + SourceDay("ch1", 1) + "/");
    });
    ASSERT_NE(unreadable, lines.end()) << log;
    ASSERT_NE(unreadable + 1, lines.end());
    EXPECT_TRUE((unreadable + 1)->ends_with(" Permission denied")) << *(unreadable + 1);
    // Folder times cannot be set on folders that are not nobody's: logged, not counted.
    EXPECT_EQ(CountLines(log, "Set time error Operation not permitted", false), 2) << log;
    EXPECT_EQ(CountLines(log, "NEW     120000_ok.wav", true), 1);
    EXPECT_EQ(SummaryNumber(log, "Files Copied:  "), 1);
    EXPECT_EQ(SummaryNumber(log, "Files Skipped: "), 0);
    // The unreadable recording in ch1 and the two in ch2 make 3.
    EXPECT_EQ(SummaryNumber(log, "File Errors:   "), 3);
    // The closed day of ch1 and the day folder that could not be created in ch3 make 2.
    EXPECT_EQ(SummaryNumber(log, "Dir. Errors:   "), 2);
    // This equals the number of source day folders set up: two in ch1, one each in ch2 and ch3,
    // those that failed included.
    EXPECT_EQ(SummaryNumber(log, "Directories:   "), 4);

    EXPECT_EQ(ReadFile(DestinationDay("ch1") + "/120000_ok.wav"), "readable");
    // Comparing the whole tree also shows that the closed day got no folder and the unreadable
    // recording no empty copy.
    EXPECT_EQ(TreeOf(Dst + "/ch1"), (std::set<std::string>{today + "/", today + "/120000_ok.wav"}));
    EXPECT_TRUE(TreeOf(DestinationDay("ch2")).empty());
    EXPECT_TRUE(TreeOf(Dst + "/ch3").empty());
    // The settings are nobody's own.
    EXPECT_EQ(StatOf(Config + "/Velquist, Inc./Quenby.reg").st_uid, kNobody);
}

} // namespace
} // namespace quenby::test
