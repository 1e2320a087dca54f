// The channel and day levels of the walk: which day folders are visited, what ends a channel, and
// the channel folders' times.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "walk_fixture.h"

namespace quenby {
namespace {

using namespace test;

using ChannelWalkTest = WalkTest;

TEST_F(ChannelWalkTest, DayFolderThatIsNoNumberEndsItsChannelOnly)
{
    const TRunWindowTexts window{"20240101", "20241231", "000000", "235959"};
    const std::vector<std::string> days = {"20240101", "20240615", "20241001", "20241231"};
    struct StopCase {
        std::string Name;
        int DaysBefore; // of the days above, those walked before it in name order
    };
    const StopCase cases[] = {
        {"20240A01", 2}, // no number: after 202406.., before 202410..
        {"00000000", 0}, // a number, but zero: before every day
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.Name);
        RemoveTree(Src);
        RemoveTree(Dst);
        const std::string channel = Src + "/CH01/";
        PutFile(channel + c.Name + "/120000.wav", "not a day", kFileTime);
        for (const std::string& day : days) {
            PutFile(channel + day + "/120000.wav", "day " + day, kFileTime);
            SetFileTime(channel + day, kFileTime);
        }
        SetFileTime(channel, kFileTime);
        PutFile(Src + "/CH02/20240615/120000.wav", "other channel", kFileTime);
        SetFileTime(Src + "/CH02/20240615", kFileTime);
        SetFileTime(Src + "/CH02", kFileTime);

        Run(window);

        for (std::size_t i = 0; i < days.size(); ++i) {
            SCOPED_TRACE(days[i]);
            const bool before = static_cast<int>(i) < c.DaysBefore;
            EXPECT_EQ(PathExists(Dst + "/CH01/" + days[i] + "/120000.wav"), before);
            if (before) {
                EXPECT_EQ(StatOf(Dst + "/CH01/" + days[i]).st_mtim.tv_sec, kFileTime);
            }
        }
        EXPECT_FALSE(PathExists(Dst + "/CH01/" + c.Name));
        // The cut-short channel gets no folder times; the other channel is whole.
        if (c.DaysBefore > 0) {
            EXPECT_NE(StatOf(Dst + "/CH01").st_mtim.tv_sec, kFileTime);
        }
        EXPECT_EQ(ReadFile(Dst + "/CH02/20240615/120000.wav"), "other channel");
        EXPECT_EQ(StatOf(Dst + "/CH02").st_mtim.tv_sec, kFileTime);
    }
}

TEST_F(ChannelWalkTest, StartDateAfterEndDateCopiesNothingButChannelTimesStillFollow)
{
    PutFile(Src + "/CH01/20240306/120000.wav", "recording", kFileTime);
    SetFileTime(Src + "/CH01", kFileTime, 5);
    MakeDirs(Dst + "/CH01");
    const TRunOutcome outcome = Run({"20240307", "20240305", "000000", "235959"});
    EXPECT_EQ(outcome.FilesCopied + outcome.FilesSkipped + outcome.Directories, 0);
    EXPECT_TRUE(Body().empty());
    const struct stat channel = StatOf(Dst + "/CH01");
    EXPECT_EQ(channel.st_mtim.tv_sec, kFileTime);
    EXPECT_EQ(channel.st_mtim.tv_nsec, 5);
    EXPECT_EQ(TreeOf(Dst), std::set<std::string>{"CH01/"});
}

TEST_F(ChannelWalkTest, SourceWithOrWithoutTrailingSlashAndLinkedChannelsWalkAlike)
{
    const TRunWindowTexts window{"20240305", "20240307", "000000", "235959"};
    PutFile(Src + "/CH01/20240306/120000.wav", "one", kFileTime);
    // A link to a folder is a folder: the channel and day behind it are walked.
    PutFile(Dir / "elsewhere/20240306/130000.wav", "two", kFileTime);
    ASSERT_EQ(::symlink((Dir / "elsewhere").c_str(), (Src + "/CH02").c_str()), 0);
    const std::string source = Src;
    for (const std::string& typed : {source, source + "/"}) {
        SCOPED_TRACE(typed);
        RemoveTree(Dst);
        Src = typed;
        const TRunOutcome outcome = Run(window);
        EXPECT_EQ(outcome.FilesCopied, 2);
        EXPECT_EQ(TreeOf(Dst), (std::set<std::string>{"CH01/", "CH01/20240306/", "CH01/20240306/120000.wav", "CH02/",
                                                      "CH02/20240306/", "CH02/20240306/130000.wav"}));
        // The folder lines name the destination folders the same way whatever the source's form.
        const std::vector<std::string> body = Body();
        EXPECT_EQ(std::count(body.begin(), body.end(), Timed(Dst + "/CH02/20240306/")), 1);
    }
}

} // namespace
} // namespace quenby

namespace quenby {
namespace {

using namespace test;

// Plays the window pressing Stop once a given file is being copied.
class StopAtCopyOf : public TestHost {
public:
    explicit StopAtCopyOf(std::string path) : FPath(std::move(path)) {}
    void StatusChanged(TCopyFilesThread& job) override
    {
        // Read at once, so that every text reaches this host.
        if (job.TakeStatusText() == "Copying: " + FPath) {
            job.Cancel();
        }
    }

private:
    std::string FPath;
};

TEST_F(WalkTest, StopDuringTheLastDayOfAChannelLeavesTheChannelAndTheDayWithoutTimes)
{
    for (const char* day : {"20240305", "20240306"}) {
        for (const char* name : {"120000.wav", "120001.wav", "120002.wav"}) {
            PutFile(Src + "/CH01/" + day + "/" + name, name, kFileTime);
        }
        SetFileTime(Src + "/CH01/" + day, kFileTime);
    }
    SetFileTime(Src + "/CH01", kFileTime);
    // Stopped at the first, a middle and the last entry of the channel's last day.
    for (const char* name : {"120000.wav", "120001.wav", "120002.wav"}) {
        SCOPED_TRACE(name);
        RemoveTree(Dst);
        MakeDirs(Dst);
        StopAtCopyOf host(Src + "/CH01/20240306/" + name);
        TCopyFilesThread job(host, Options({"20240301", "20240310", "000000", "235959"}));
        job.Execute();
        EXPECT_TRUE(job.Outcome().Cancelled);
        EXPECT_EQ(ReadFile(Dst + "/CH01/20240306/" + name), name);
        EXPECT_EQ(StatOf(Dst + "/CH01/20240305").st_mtim.tv_sec, kFileTime);
        EXPECT_NE(StatOf(Dst + "/CH01/20240306").st_mtim.tv_sec, kFileTime);
        EXPECT_NE(StatOf(Dst + "/CH01").st_mtim.tv_sec, kFileTime);
        const std::vector<std::string> body = Body();
        ASSERT_FALSE(body.empty());
        EXPECT_EQ(body.back(), "***Backup cancelled***");
    }
}

} // namespace
} // namespace quenby
