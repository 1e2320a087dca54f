// Each channel's newest recording, told by its names, and the channels a run finds silent.
#include <gtest/gtest.h>

#include "channel_recordings.h"
#include "walk_fixture.h"

namespace quenby::test {
namespace {

// Checks how a recording's moment is read from its day folder and file name, and how a run turns
// those moments into each channel's newest recording and a verdict of silence. SetUp lays out four
// channels before each fixture test, all with one file time, so that names alone can order the
// recordings. RunWith then runs a job over them with a limit in days, and the tests compare its
// outcome and log. The stopped run builds its own job and host, because it has to end partway
// through a channel.
TEST(ChannelRecordingsTest, AMomentIsARealDateAndATimeOfDay)
{
    struct Case {
        const char* Day;
        const char* Name;
        bool Valid;
    };
    const Case cases[] = {
        {"20240307", "113000_b.wav", true}, {"20240307", "000000.wav", true},  {"20240307", "235959", true},
        {"20240229", "120000.wav", true},  // a leap day
        {"20230229", "120000.wav", false}, // none that year
        {"20240431", "120000.wav", false},  {"20241301", "120000.wav", false}, {"20240007", "120000.wav", false},
        {"20240307", "240000.wav", false},  {"20240307", "126000.wav", false}, {"20240307", "120060.wav", false},
        {"20240307", "12000a.wav", false},  {"20240307", "12000", false},      {"2024037", "120000.wav", false},
        {"2024O307", "120000.wav", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Day) + "/" + c.Name);
        DateParts date;
        TimeParts time;
        EXPECT_EQ(RecordingMoment(c.Day, c.Name, date, time), c.Valid);
    }
}

class SilentChannelsTest : public WalkTest {
protected:
    // Recordings written in 2024 at any time: only their names tell their moments.
    void Put(const std::string& path, std::string_view content = "audio")
    {
        PutFile(Src + "/" + path, content, kFileTime);
    }

    TRunOutcome RunWith(int silentDays)
    {
        // First day, last day, start time and end time. Seven days back from the window's end,
        // noon on 7 March, is noon on 29 February, because 2024 is a leap year.
        TRunOptions options = Options({"20240220", "20240307", "000000", "120000"});
        options.SilentDays = silentDays;
        TCopyFilesThread job(Host, std::move(options));
        RunHere(job);
        return job.Outcome();
    }

    void SetUp() override
    {
        // The newest inside the window: not the one after its end, no folder, no name without a time.
        Put("CH1/20240306/230000.wav");
        Put("CH1/20240307/090000_a.wav");
        Put("CH1/20240307/113000_b.wav", "twelve bytes");
        // The companion shares the recording's moment but must not be named as the newest in its
        // place.
        Put("CH1/20240307/113000_b.xml");
        Put("CH1/20240307/130000_late.wav");
        Put("CH1/20240307/abcdef.wav");
        MakeDirs(Src + "/CH1/20240307/115959");
        // Eight days before the run's moment, and exactly seven.
        Put("CH2/20240228/120000.wav");
        // If this hidden name counted, CH2's newest would be six days old and the channel would
        // not be silent.
        Put("CH2/20240301/.hidden_wav");
        // Exactly at the limit of seven days: a channel is silent only when its newest recording
        // is older than that.
        Put("CH6/20240229/120000.wav");
        // Only a day before the window.
        Put("CH3/20240101/120000.wav");
    }
};

TEST_F(SilentChannelsTest, AChannelWithoutARecordingForLongerThanTheLimitIsNamedAndEndsTheRunWithErrors)
{
    const TRunOutcome outcome = RunWith(7);
    ASSERT_TRUE(outcome.Ran);
    // The channels come in name order, so the indexes below stand for CH1, CH2, CH3 and CH6.
    ASSERT_EQ(outcome.Channels.size(), 4U);
    const TChannelRecordings& ch1 = outcome.Channels[0];
    EXPECT_EQ(ch1.Channel, "CH1");
    EXPECT_TRUE(ch1.Walked);
    EXPECT_TRUE(ch1.Newest.Found);
    EXPECT_EQ(ch1.Newest.Name, "113000_b.wav");
    EXPECT_EQ(ch1.Newest.Day, "20240307");
    EXPECT_EQ(ch1.Newest.Time.Hour, 11);
    EXPECT_EQ(ch1.Newest.Time.Minute, 30);
    EXPECT_FALSE(ch1.Silent);
    const TChannelRecordings& ch2 = outcome.Channels[1];
    EXPECT_EQ(ch2.Newest.Name, "120000.wav");
    EXPECT_EQ(ch2.Newest.Day, "20240228");
    EXPECT_TRUE(ch2.Silent);
    const TChannelRecordings& ch3 = outcome.Channels[2];
    EXPECT_EQ(ch3.Channel, "CH3");
    EXPECT_TRUE(ch3.Walked);
    // The recording of 1 January lies outside the window, so it does not count as found, and a
    // channel with nothing found is silent too.
    EXPECT_FALSE(ch3.Newest.Found);
    EXPECT_TRUE(ch3.Silent);
    EXPECT_EQ(outcome.Channels[3].Channel, "CH6");
    EXPECT_FALSE(outcome.Channels[3].Silent);
    EXPECT_EQ(outcome.SilentChannels, 2);

    ASSERT_EQ(outcome.ProblemCount, 2);
    EXPECT_EQ(outcome.Problems[0].Kind, TRunProblem::TKind::ChannelSilent);
    EXPECT_EQ(outcome.Problems[0].Path, Src + "/CH2/");
    EXPECT_EQ(outcome.Problems[0].Since, "20240228");
    EXPECT_EQ(outcome.Problems[1].Path, Src + "/CH3/");
    // With nothing found there is no day to give, so the log line names the window's first day
    // instead.
    EXPECT_EQ(outcome.Problems[1].Since, "");
    const std::vector<std::string> body = Body();
    EXPECT_NE(std::find(body.begin(), body.end(), Timed("* Channel CH2 has recorded nothing since 2024-02-28")),
              body.end());
    EXPECT_NE(std::find(body.begin(), body.end(),
                        Timed("* Channel CH3 has no recording in the run's window (since 2024-02-20)")),
              body.end());
    // Copies of 230000, 090000_a, 113000_b (twelve bytes), its companion, CH2's and CH6's recordings.
    EXPECT_EQ(outcome.FilesCopied, 6);
    // Five files hold the five bytes of "audio" and one holds twelve, which makes 37.
    EXPECT_EQ(outcome.BytesCopied, 5 * 5 + 12);
}

TEST_F(SilentChannelsTest, WithoutTheLimitChannelsAreNotJudgedButStillTellTheirNewest)
{
    // A limit of zero turns the judgement off; CH2 and CH3, silent under a limit of seven, must
    // now pass without a problem or a log line.
    const TRunOutcome outcome = RunWith(0);
    EXPECT_EQ(outcome.SilentChannels, 0);
    EXPECT_EQ(outcome.ProblemCount, 0);
    ASSERT_EQ(outcome.Channels.size(), 4U);
    EXPECT_EQ(outcome.Channels[0].Newest.Name, "113000_b.wav");
    EXPECT_FALSE(outcome.Channels[2].Silent);
    for (const std::string& line : Body()) {
        EXPECT_EQ(line.find("Channel"), std::string::npos) << line;
    }
}

TEST_F(SilentChannelsTest, AStoppedRunJudgesNoChannelItDidNotWalkWhole)
{
    StopAtFirstStatus host;
    TRunOptions options = Options({"20240220", "20240307", "000000", "120000"});
    // One day is short enough that CH2, CH3 and CH6 would be silent in a finished run, so the zero
    // below comes from the stop.
    options.SilentDays = 1;
    TCopyFilesThread job(host, std::move(options));
    host.CopyThread = &job;
    job.Execute();
    host.Drain();
    const TRunOutcome outcome = job.Outcome();
    EXPECT_TRUE(outcome.Cancelled);
    ASSERT_FALSE(outcome.Channels.empty());
    EXPECT_FALSE(outcome.Channels[0].Walked);
    EXPECT_EQ(outcome.SilentChannels, 0);
}

} // namespace
} // namespace quenby::test
