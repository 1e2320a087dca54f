// Large trees: the run completes, logs every file and its memory does not grow with the tree.
// The peak resident memory of a run (wait4's ru_maxrss) is compared with that of a run over a
// tree ten times smaller. Run times are printed, never judged.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "scenario.h"

namespace quenby::test {
namespace {

constexpr long long kRecorded = 1'700'000'000;
// Far above what a run's own allocations move, far below what a cost per file would add over
// the tens of thousands of files between the two sizes.
constexpr long kMemorySlackKb = 4 * 1024;

struct TreeShape {
    int Channels;
    int Days;
    int FilesPerDay;
    long Files() const { return static_cast<long>(Channels) * Days * FilesPerDay; }
};

// Empty recordings, made with as few system calls as can be.
void MakeTree(const std::string& root, const TreeShape& shape)
{
    const timespec times[2] = {{kRecorded, 0}, {kRecorded, 0}};
    for (int channel = 0; channel < shape.Channels; ++channel) {
        for (int day = 0; day < shape.Days; ++day) {
            const std::string folder = root + "/ch" + std::to_string(channel) + "/" + DayText(day);
            MakeDirs(folder);
            const int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(dir, 0);
            for (int i = 0; i < shape.FilesPerDay; ++i) {
                const std::string name = "120000_" + std::to_string(i) + ".wav";
                const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                ASSERT_GE(fd, 0);
                ::futimens(fd, times);
                ::close(fd);
            }
            ::close(dir);
        }
    }
}

struct LoadFigures {
    long Files = 0;
    long PeakRssKb = 0;
    double Seconds = 0;
};

class LoadTest : public Scenario {
protected:
    LoadFigures RunOver(const TreeShape& shape, const std::string& name)
    {
        SCOPED_TRACE(name);
        const std::string source = Dir / ("src_" + name);
        const std::string destination = Dir / ("dst_" + name);
        const std::string log = Dir / (name + ".log");
        MakeTree(source, shape);
        const ProcessResult result =
            RunProcess(Command({source, destination, "/Maxage:30", "/Log:" + log}), Env(), 30 * 60 * 1000);
        EXPECT_FALSE(result.TimedOut);
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        EXPECT_EQ(result.Err, "");

        // Complete: one line per file, every count right.
        const std::string text = ReadFile(log);
        long copiedLines = 0;
        for (const std::string& line : LogLines(text)) {
            copiedLines += line.size() > 17 && line.compare(9, 8, "NEW     ") == 0 ? 1 : 0;
        }
        EXPECT_EQ(copiedLines, shape.Files());
        EXPECT_EQ(SummaryNumber(text, "Files Copied:  "), shape.Files());
        EXPECT_EQ(SummaryNumber(text, "Files Skipped: "), 0);
        EXPECT_EQ(SummaryNumber(text, "File Errors:   "), 0);
        EXPECT_EQ(SummaryNumber(text, "Directories:   "), shape.Channels * (1 + shape.Days));
        EXPECT_EQ(ListNames(destination + "/ch0/" + DayText(0)).size(), static_cast<std::size_t>(shape.FilesPerDay));

        std::cout << name << ": " << shape.Files() << " files, peak RSS " << result.MaxRssKb << " KiB, "
                  << result.Seconds << " s\n";
        RecordProperty(name + "_files", std::to_string(shape.Files()));
        RecordProperty(name + "_peak_rss_kib", std::to_string(result.MaxRssKb));
        RecordProperty(name + "_seconds", std::to_string(result.Seconds));
        RemoveTree(source);
        RemoveTree(destination);
        return {shape.Files(), result.MaxRssKb, result.Seconds};
    }

    void ExpectFlatMemory(const TreeShape& small, const TreeShape& large)
    {
        const LoadFigures smaller = RunOver(small, "smaller");
        const LoadFigures larger = RunOver(large, "larger");
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // A sanitizer's shadow memory grows with every byte touched: the runs are checked, the
        // memory is not.
        return;
#endif
        EXPECT_LE(larger.PeakRssKb, smaller.PeakRssKb + kMemorySlackKb)
            << "peak memory grew from " << smaller.PeakRssKb << " KiB for " << smaller.Files << " files to "
            << larger.PeakRssKb << " KiB for " << larger.Files << " files";
    }
};

TEST_F(LoadTest, DayFolderOfAHundredThousandEntries)
{
    ExpectFlatMemory({1, 1, 10'000}, {1, 1, 100'000});
}

// Outside CI: scripts/load-test.sh, or QUENBY_LOAD_FILES=1000000 with the label "load".
TEST_F(LoadTest, TreeOfAMillionFiles)
{
    const char* wanted = std::getenv("QUENBY_LOAD_FILES");
    if (wanted == nullptr || std::atol(wanted) <= 0) {
        GTEST_SKIP() << "set QUENBY_LOAD_FILES (e.g. 1000000) or run scripts/load-test.sh for this run";
    }
    // Ten channels of ten days each; the smaller tree has a tenth of the files per day.
    const int perDay = static_cast<int>(std::atol(wanted) / 100);
    ExpectFlatMemory({10, 10, perDay / 10}, {10, 10, perDay});
}

} // namespace
} // namespace quenby::test
