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

std::string DayName(int index)
{
    // 20240101, 20240102, ... 20240128, 20240201, ...
    const int month = 1 + index / 28;
    const int day = 1 + index % 28;
    return "2024" + std::string(month < 10 ? "0" : "") + std::to_string(month) + (day < 10 ? "0" : "") +
           std::to_string(day);
}

TEST_F(ChannelWalkTest, DayFolderThatIsNoNumberEndsItsChannelOnly)
{
    const TRunWindowTexts window{"20240101", "20241231", "000000", "235959"};
    for (const std::string stopName : {"abcdefgh", "00000000"}) {
        SCOPED_TRACE(stopName);
        RemoveTree(Src);
        RemoveTree(Dst);
        const std::string channel = Src + "/CH01/";
        PutFile(channel + stopName + "/120000.wav", "not a day", kFileTime);
        // Enough days that some are listed before the odd folder and some after it.
        for (int i = 0; i < 200; ++i) {
            const std::vector<std::string> listed = ListNames(channel);
            if (listed.size() > 2 && listed.front() != stopName && listed.back() != stopName) {
                break;
            }
            PutFile(channel + DayName(i) + "/120000.wav", "day " + DayName(i), kFileTime);
            SetFileTime(channel + DayName(i), kFileTime);
        }
        SetFileTime(channel, kFileTime);
        PutFile(Src + "/CH02/20240615/120000.wav", "other channel", kFileTime);
        SetFileTime(Src + "/CH02/20240615", kFileTime);
        SetFileTime(Src + "/CH02", kFileTime);
        const std::vector<std::string> listed = ListNames(channel);
        const auto stop = std::find(listed.begin(), listed.end(), stopName);
        ASSERT_TRUE(stop != listed.begin() && stop + 1 != listed.end()) << "no day on both sides";

        Run(window);

        for (auto it = listed.begin(); it != listed.end(); ++it) {
            SCOPED_TRACE(*it);
            const bool before = it < stop;
            EXPECT_EQ(PathExists(Dst + "/CH01/" + *it + "/120000.wav"), before);
            if (before) {
                EXPECT_EQ(StatOf(Dst + "/CH01/" + *it).st_mtim.tv_sec, kFileTime);
            }
        }
        // The cut-short channel keeps the time of its last change; the other channel is whole.
        EXPECT_NE(StatOf(Dst + "/CH01").st_mtim.tv_sec, kFileTime);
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
