// A source and a destination folder, a log file and a fixed clock for runs over real trees.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "copy_files_thread.h"
#include "date_time.h"
#include "temp_dir.h"
#include "test_host.h"
#include "tree.h"

namespace quenby::test {

// 2024-03-07 12:00:00 local time: every time-stamped log line of a run starts "12:00:00 ".
inline DateTime RunMoment()
{
    return EncodeDate(2024, 3, 7) + EncodeTime(12, 0, 0);
}

// A moment given to source files: 2024-03-01 10:00:00 UTC.
constexpr long long kFileTime = 1'709'287'200;

inline std::string Timed(std::string_view text)
{
    return "12:00:00 " + std::string(text);
}

// Plays the window pressing Stop as soon as the first file is being copied.
class StopAtFirstStatus : public TestHost {
public:
    void StatusChanged(TCopyFilesThread& job) override
    {
        job.Cancel();
        TestHost::StatusChanged(job);
    }
};

class WalkTest : public ::testing::Test {
protected:
    WalkTest() : Clock({RunMoment()})
    {
        MakeDirs(Src);
        MakeDirs(Dst);
    }

    // One run on its own thread, as the window starts it.
    TRunOutcome Run(const TRunWindowTexts& window, unsigned lookUpThreads = TRunOptions::DefaultLookUpThreads())
    {
        TRunOptions options = Options(window);
        options.LookUpThreads = lookUpThreads;
        TCopyFilesThread job(Host, std::move(options));
        Host.CopyThread = &job;
        job.Start();
        Host.RunUntilFinished();
        return Host.Outcome;
    }

    // One run on the test's thread, for a job the test looks at afterwards.
    void RunHere(TCopyFilesThread& job)
    {
        job.Execute();
        Host.Drain();
    }

    // The fixture's folders and log with the given window.
    TRunOptions Options(const TRunWindowTexts& window) const
    {
        TRunOptions options;
        options.SourcePath = Src;
        options.DestinationPath = Dst;
        options.LogFile = Log;
        options.Window = window;
        return options;
    }

    std::vector<std::string> Body() const { return LogBody(ReadFile(Log)); }

    TempDir Dir;
    std::string Src = Dir / "src";
    std::string Dst = Dir / "dst";
    std::string Log = Dir / "run.log";
    TestHost Host;
    FixedClock Clock;
};

} // namespace quenby::test
