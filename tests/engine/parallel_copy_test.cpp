// The day copy with threads that help look up file facts: whatever their number, the destination
// tree, the log and the counts are those of one thread doing everything in listing order.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <thread>

#include "gate_clock.h"
#include "walk_fixture.h"

namespace quenby {
namespace {

using namespace test;

const TRunWindowTexts kWindow{"20240305", "20240307", "000500", "230000"};

class ParallelCopyTest : public WalkTest {
protected:
    // A tree with every kind of outcome, in whatever order the file system lists it.
    void MakeSource()
    {
        for (const char* channel : {"CH01", "CH02", "CH03"}) {
            for (const char* day : {"20240305", "20240306", "20240307"}) {
                const std::string folder = Src + "/" + channel + "/" + day + "/";
                for (int n = 0; n < 120; ++n) {
                    char stamp[32];
                    std::snprintf(stamp, sizeof stamp, "%02d%02d00_%d", n / 5, n % 60, n);
                    PutFile(folder + stamp + ".wav", std::string(100 + n, 'a' + n % 26), kFileTime + n);
                    if (n % 7 != 0) { // not every recording has a companion
                        PutFile(folder + stamp + ".xml", "<call/>", kFileTime + n);
                    }
                }
                PutFile(folder + "short.wav", "too short a name", kFileTime);
                PutFile(folder + ".hidden.wav", "hidden", kFileTime);
                MakeDirs(folder + "120500_folder");
                ASSERT_EQ(::mkfifo((folder + "120600_pipe").c_str(), 0644), 0);
            }
        }
    }

    // What an earlier run and the user left in the destination.
    void MakeDestination()
    {
        RemoveTree(Dst);
        MakeDirs(Dst);
        const std::string day = Dst + "/CH02/20240306/";
        PutFile(day + "010600_6.wav", "older copy", kFileTime - 100);       // newer at the source
        PutFile(day + "010700_7.wav", "edited", kFileTime + 100);           // newer here
        PutFile(day + "010800_8.wav", std::string(50, 'x'), kFileTime + 8); // same time, smaller
        MakeDirs(day + "021100_11.wav");                                    // a folder in the way
        PutFile(Dst + "/CH03", "a file where a channel folder should be", kFileTime);
    }

    struct Result {
        std::vector<std::string> Body;
        std::map<std::string, std::string> Tree; // path -> contents and last-write time
        TRunOutcome Outcome;
    };

    // A run into the destination as MakeDestination leaves it; with again, a second run right after
    // it, which finds nearly every copy in place and so spends its time looking up file facts.
    static void ExpectSame(const Result& single, const Result& parallel)
    {
        EXPECT_EQ(parallel.Body.size(), single.Body.size());
        for (std::size_t i = 0; i < std::min(parallel.Body.size(), single.Body.size()); ++i) {
            EXPECT_EQ(parallel.Body[i], single.Body[i]) << "line " << i;
        }
        EXPECT_EQ(parallel.Tree.size(), single.Tree.size());
        for (const auto& [path, facts] : single.Tree) {
            const auto found = parallel.Tree.find(path);
            EXPECT_TRUE(found != parallel.Tree.end() && found->second == facts) << path;
        }
        EXPECT_EQ(parallel.Outcome.FilesCopied, single.Outcome.FilesCopied);
        EXPECT_EQ(parallel.Outcome.FilesSkipped, single.Outcome.FilesSkipped);
        EXPECT_EQ(parallel.Outcome.FileErrors, single.Outcome.FileErrors);
        EXPECT_EQ(parallel.Outcome.DirErrors, single.Outcome.DirErrors);
        EXPECT_EQ(parallel.Outcome.Directories, single.Outcome.Directories);
    }

    Result RunWith(unsigned lookUpThreads, bool again = false)
    {
        MakeDestination();
        RemoveTree(Log);
        Result result;
        result.Outcome = Run(kWindow, lookUpThreads);
        if (again) {
            RemoveTree(Log);
            result.Outcome = Run(kWindow, lookUpThreads);
        }
        result.Body = Body();
        for (const std::string& path : TreeOf(Dst)) {
            const struct stat facts = StatOf(Dst + "/" + path);
            // Files and the channel and day folders carry times over; other folders are as made.
            const bool carried = S_ISREG(facts.st_mode) || std::count(path.begin(), path.end(), '/') <= 2;
            result.Tree[path] =
                (S_ISREG(facts.st_mode) ? ReadFile(Dst + "/" + path) : std::string("<folder>")) +
                (carried ? " @" + std::to_string(facts.st_mtim.tv_sec) + "." + std::to_string(facts.st_mtim.tv_nsec)
                         : std::string());
        }
        return result;
    }
};

TEST_F(ParallelCopyTest, EveryNumberOfThreadsGivesTheSameLogTreeAndCounts)
{
    MakeSource();
    const Result single = RunWith(0);
    // The tree really has every outcome.
    const auto has = [&](std::string_view text) {
        return std::any_of(single.Body.begin(), single.Body.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    for (const char* outcome :
         {"NEW     ", "NEWER   010600_6.wav", "Skipped 010700_7.wav", " FILE1_LARGER 50", "* Error copying ",
          "* Cannot create ", "Skipped 120600_pipe", "Skipped 120500_folder"}) {
        EXPECT_TRUE(has(outcome)) << outcome;
    }
    EXPECT_GT(single.Outcome.FilesCopied, 1000);
    EXPECT_EQ(single.Outcome.DirErrors, 3);

    const Result singleAgain = RunWith(0, true);
    EXPECT_GT(singleAgain.Outcome.FilesSkipped, 600); // blocks with enough look-ups to share
    for (const unsigned lookingUp : {1U, 2U, 4U}) {
        for (const bool again : {false, true}) {
            SCOPED_TRACE(std::to_string(lookingUp) + " looking up" + (again ? ", run again" : ""));
            ExpectSame(again ? singleAgain : single, RunWith(lookingUp, again));
        }
    }
}

} // namespace
} // namespace quenby
