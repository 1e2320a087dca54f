// Carrying a folder's last-access and last-write times over, and the log lines of each failure.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include "folder_times.h"
#include "local_destination.h"
#include "run_report.h"
#include "walk_fixture.h"

namespace quenby {
namespace {

using namespace test;

class FolderTimesTest : public WalkTest {
protected:
    FolderTimesTest()
    {
        RunLog.Start(Log);
        MakeDirs(Dir / "from");
        // Access and write times differ, both to the nanosecond.
        const timespec times[2] = {{kFileTime + 100, 123'456'789}, {kFileTime, 987'654'321}};
        ::utimensat(AT_FDCWD, (Dir / "from").c_str(), times, 0);
    }

    std::vector<std::string> Logged()
    {
        RunLog.Write("", false, true);
        std::vector<std::string> lines = LogLines(ReadFile(Log));
        lines.pop_back(); // the empty line that flushed them
        return lines;
    }

    // The destination as the job opens it: never through a link at its last level.
    void Carry(const std::string& source, const std::string& destination)
    {
        TFolderHandle folder;
        if (!destination.empty()) {
            folder.Open(destination, false);
        }
        CopyFolderTimes(source, folder, Destination, Report);
    }

    std::atomic<bool> Stop{false};
    TRunLog RunLog{Stop};
    TRunReport Report{RunLog, {}};
    TLocalDestination Destination;
};

TEST_F(FolderTimesTest, BothTimesArriveWithOrWithoutTrailingSlashes)
{
    struct SlashCase {
        std::string Source;
        std::string Destination;
    };
    const SlashCase cases[] = {
        {Dir / "from/", Dir / "to/"},
        {Dir / "from", Dir / "to"},
        {Dir / "from//", Dir / "to//"},
    };
    for (const SlashCase& c : cases) {
        SCOPED_TRACE(c.Source + " -> " + c.Destination);
        RemoveTree(Dir / "to");
        MakeDirs(Dir / "to");
        Carry(c.Source, c.Destination);
        const struct stat to = StatOf(Dir / "to");
        EXPECT_EQ(to.st_atim.tv_sec, kFileTime + 100);
        EXPECT_EQ(to.st_atim.tv_nsec, 123'456'789);
        EXPECT_EQ(to.st_mtim.tv_sec, kFileTime);
        EXPECT_EQ(to.st_mtim.tv_nsec, 987'654'321);
    }
    EXPECT_TRUE(Logged().empty());
}

TEST_F(FolderTimesTest, FailuresGiveTheirLinesAndLeaveTheDestinationAlone)
{
    MakeDirs(Dir / "to");
    SetFileTime(Dir / "to", kFileTime - 5000);
    PutFile(Dir / "plain", "a file", kFileTime);
    struct FailureCase {
        std::string Source;
        std::string Destination;
        std::vector<std::string> Lines;
    };
    const FailureCase cases[] = {
        // The source named without its one trailing slash, then the system's text.
        {Dir / "gone/", Dir / "to/", {Dir / "gone *Invalid Handle (Get time) No such file or directory"}},
        {Dir / "gone//", Dir / "to/", {Dir / "gone/ *Invalid Handle (Get time) No such file or directory"}},
        {Dir / "plain", Dir / "to/", {Dir / "plain *Invalid Handle (Get time) Not a directory"}},
        // A destination that cannot be opened, or none at all, is passed over without a word.
        {Dir / "from/", "", {}},
        {Dir / "from/", Dir / "never-made/", {}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.Source + " -> " + c.Destination);
        Carry(c.Source, c.Destination);
        EXPECT_EQ(Logged(), c.Lines);
        RunLog.Start(Log); // each case's lines afresh
        EXPECT_EQ(StatOf(Dir / "to").st_mtim.tv_sec, kFileTime - 5000);
    }
    EXPECT_FALSE(PathExists(Dir / "never-made"));
}

TEST_F(FolderTimesTest, DestinationThatRefusesTimesGivesTheSetTimeErrorLine)
{
    MakeDirs(Dir / "to");
    const int fd = ::open((Dir / "to").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    int immutable = FS_IMMUTABLE_FL;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 ||
        (immutable |= flags, ::ioctl(fd, FS_IOC_SETFLAGS, &immutable)) != 0) {
        ::close(fd);
        GTEST_SKIP() << "cannot make a folder immutable here (needs root and a file system with the flag)";
    }
    Carry(Dir / "from/", Dir / "to/");
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
    EXPECT_EQ(Logged(), std::vector<std::string>{"Set time error Operation not permitted"});
}

// Plays another program removing a folder while the run is inside it.
class RemoveAtFirstStatus : public TestHost {
public:
    explicit RemoveAtFirstStatus(std::string folder) : FFolder(std::move(folder)) {}
    void StatusChanged(TCopyFilesThread& job) override
    {
        RemoveTree(FFolder);
        TestHost::StatusChanged(job);
    }

private:
    std::string FFolder;
};

TEST_F(FolderTimesTest, SourceFolderThatVanishesDuringTheRunIsNamedInTheLog)
{
    RunLog.Start(""); // the run below takes the log's lock
    const std::string day = Src + "/CH01/20240306";
    PutFile(day + "/120000.wav", "recording", kFileTime);
    PutFile(Dst + "/CH01/20240306/120000.wav", "recording", kFileTime);
    RemoveAtFirstStatus host(day);
    TCopyFilesThread job(host, Options({"20240306", "20240306", "000000", "235959"}));
    job.Execute();
    const std::vector<std::string> body = Body();
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(body.back(), day + " *Invalid Handle (Get time) No such file or directory");
    EXPECT_EQ(job.Counts().DirErrors, 0);
    EXPECT_EQ(job.Counts().FileErrors, 0);
}

} // namespace
} // namespace quenby
