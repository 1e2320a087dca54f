// A dry run walks and decides as a run does and prints the log's lines on standard output, and
// writes nothing: no folder, copy, folder time, log file or settings.
#include "scenario.h"

namespace quenby::test {
namespace {

constexpr long long kRecorded = 1'700'000'000;

class DryRunTest : public Scenario {
protected:
    void SetUp() override
    {
        PutFile(SourceDay("ch1") + "/120000.wav", "new", kRecorded);
        PutFile(SourceDay("ch1") + "/120000.xml", "its companion", kRecorded);
        PutFile(SourceDay("ch1") + "/120001.wav", "newer", kRecorded + 10);
        PutFile(DestinationDay("ch1") + "/120001.wav", "older", kRecorded);
        PutFile(SourceDay("ch1") + "/120002.wav", "the same", kRecorded);
        PutFile(DestinationDay("ch1") + "/120002.wav", "the same", kRecorded);
        PutFile(SourceDay("ch2", 1) + "/120000.wav", "a day not copied yet", kRecorded);
        SetFileTime(Dst, kRecorded - 50);
    }

    // Every file and folder below the destination with what it holds and its last-write time.
    std::map<std::string, std::string> Snapshot() const
    {
        std::map<std::string, std::string> facts;
        for (const std::string& path : TreeOf(Dst)) {
            const struct stat s = StatOf(Dst + "/" + path);
            facts[path] = (path.back() == '/' ? std::string() : ReadFile(Dst + "/" + path)) + " @" +
                          std::to_string(s.st_mtim.tv_sec) + "." + std::to_string(s.st_mtim.tv_nsec);
        }
        return facts;
    }

    // The lines after the time prefix, where there is one.
    static std::vector<std::string> Untimed(const std::string& text)
    {
        std::vector<std::string> lines;
        for (const std::string& line : LogLines(text)) {
            const bool timed = line.size() > 9 && line[2] == ':' && line[5] == ':' && line[8] == ' ';
            lines.push_back(timed ? line.substr(9) : line);
        }
        return lines;
    }
};

TEST_F(DryRunTest, PrintsWhatARunWouldLogAndWritesNothing)
{
    const std::map<std::string, std::string> before = Snapshot();
    for (const char* option : {"-n", "--dry-run"}) {
        SCOPED_TRACE(option);
        const ProcessResult result = Run({Src, Dst, "--maxage=2", "/Log:" + Log, option});
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        EXPECT_EQ(result.Err, "");
        EXPECT_EQ(Snapshot(), before);
        EXPECT_FALSE(PathExists(Log));
        EXPECT_TRUE(TreeOf(Config).empty()) << "settings were saved";
        const std::vector<std::string> lines = Untimed(result.Out);
        EXPECT_EQ(lines.front(), "Source:      " + Src);
        EXPECT_EQ(SummaryNumber(result.Out, "Files Copied:  "), 4) << result.Out;
        EXPECT_EQ(SummaryNumber(result.Out, "Files Skipped: "), 1);
        EXPECT_EQ(SummaryNumber(result.Out, "Directories:   "), 4);
    }

    // The run itself logs the very lines the dry run printed, its times and log path apart.
    const ProcessResult dry = Run({Src, Dst, "--maxage=2", "/Log:" + Log, "-n"});
    const ProcessResult real = Run({Src, Dst, "--maxage=2", "/Log:" + Log});
    EXPECT_EQ(real.ExitCode, 0) << real.Err;
    const std::vector<std::string> printed = Untimed(dry.Out);
    const std::vector<std::string> logged = Untimed(LogText());
    ASSERT_EQ(printed.size(), logged.size()) << dry.Out << "\n---\n" << LogText();
    for (std::size_t i = 0; i < printed.size(); ++i) {
        if (!printed[i].starts_with("Started:") && !printed[i].starts_with("Completed:") &&
            !printed[i].starts_with("Elapsed time:")) {
            EXPECT_EQ(printed[i], logged[i]) << "line " << i;
        }
    }
}

TEST_F(DryRunTest, NoRunIsStatusTwoAsForARun)
{
    const ProcessResult result = Run({Src, Dir / "media/disk/audio", "--dry-run"});
    EXPECT_EQ(result.ExitCode, 2);
    EXPECT_EQ(result.Out, "");
    EXPECT_FALSE(PathExists(Dir / "media"));
}

} // namespace
} // namespace quenby::test
