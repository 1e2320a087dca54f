// The settings file damaged, cut short, replaced by something that is no file, or out of reach:
// the program still starts, an unattended run still runs, and nothing it cannot read whole is
// taken as a stored value.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "registry_file.h"
#include "scenario.h"

namespace quenby::test {
namespace {

constexpr long long kRecorded = 1'700'000'000;
const std::string kHeader = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Velquist, "
                            "Inc.\\Quenby]\n";

class DamagedSettingsTest : public Scenario {
protected:
    void SetUp() override { PutFile(SourceDay("ch1") + "/120000.wav", "audio", kRecorded); }

    std::string Vendor() const { return Config + "/Velquist, Inc."; }
    std::string Settings() const { return Vendor() + "/Quenby.reg"; }

    // The values a settings file holds, as the program reads them.
    app::TRegValues StoredValues() const
    {
        return app::ParseRegistryFile(ReadFile(Settings()), "HKEY_CURRENT_USER\\Software\\Velquist, Inc.\\Quenby");
    }
};

std::string Noise(std::size_t size, unsigned seed)
{
    return Pattern(size, seed);
}

// The data of one stored value; "missing" when there is none.
std::string DataOf(const app::TRegValues& values, const std::string& name)
{
    for (const app::TRegValue& value : values) {
        if (value.Name == name) {
            return value.Data;
        }
    }
    return "missing";
}

TEST_F(DamagedSettingsTest, UnattendedRunStartsWhateverIsAtTheSettingsPlace)
{
    struct Case {
        const char* What;
        std::function<void(const std::string& vendor, const std::string& settings)> Damage;
        bool Rewritten;     // a regular file the program may replace with a clean one
        const char* Reason; // otherwise why its settings are not saved
    };
    const auto put = [](const std::string& text) {
        return [text](const std::string& vendor, const std::string& settings) {
            MakeDirs(vendor);
            WriteFile(settings, text);
        };
    };
    const Case cases[] = {
        {"cut short in a value", put(kHeader + "\"Source Path\"=\"/s\"\n\"Maximum Days\"=dword:00"), true, ""},
        {"binary garbage", put(Noise(64U << 10, 1)), true, ""},
        {"UTF-16 garbage", put("\xff\xfe" + Noise(10'001, 2)), true, ""},
        {"empty", put(""), true, ""},
        {"a folder", [](const std::string&, const std::string& settings) { MakeDirs(settings); }, false, "a folder"},
        {"a FIFO",
         [](const std::string& vendor, const std::string& settings) {
             MakeDirs(vendor);
             ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
         },
         false, "a FIFO"},
        {"a link loop",
         [](const std::string& vendor, const std::string& settings) {
             MakeDirs(vendor);
             ASSERT_EQ(::symlink("Quenby.reg", settings.c_str()), 0);
         },
         false, "Too many levels of symbolic links"},
        {"larger than any settings file", put(kHeader + std::string(17U << 20, ';')), false, "larger than 16 MiB"},
        {"a file where its folder belongs",
         [](const std::string& vendor, const std::string&) { WriteFile(vendor, "not a folder"); }, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        RemoveTree(Config);
        RemoveTree(Dst);
        MakeDirs(Config);
        c.Damage(Vendor(), Settings());
        struct stat before {};
        ::lstat(Settings().c_str(), &before);
        const ProcessResult result = RunBackup(30'000);
        ASSERT_FALSE(result.TimedOut);
        // What cannot be read is said in one line, and a run whose settings are not saved has errors.
        if (c.Rewritten) {
            EXPECT_EQ(result.ExitCode, 0) << result.Err;
            EXPECT_EQ(result.Err, "");
        } else {
            EXPECT_EQ(result.ExitCode, 1) << result.Err;
            EXPECT_EQ(result.Err, c.Reason == nullptr
                                      ? "quenby: the settings were not saved: " + Settings() + " cannot be made\n"
                                      : "quenby: cannot read the settings file " + Settings() + ": " + c.Reason +
                                            "; the run goes on, and its settings are not saved\n");
        }
        EXPECT_EQ(ReadFile(DestinationDay("ch1") + "/120000.wav"), "audio");
        struct stat after {};
        ::lstat(Settings().c_str(), &after);
        if (c.Rewritten) {
            // Replaced whole by the values of this run.
            const app::TRegValues values = StoredValues();
            EXPECT_EQ(values.size(), 9U) << ReadFile(Settings());
            EXPECT_EQ(app::Utf16LeToText(DataOf(values, "Source Path")), Src);
            EXPECT_EQ(DataOf(values, "Maximum Days"), std::string("\x0a\0\0\0", 4));
        } else {
            // What is no settings file is left as it was.
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_size, before.st_size);
        }
    }
}

// Large settings files that are still files of ours: read whole (in time and memory in proportion
// to their size; bench/settings_file.py shows the figures), every value of use taken, and a value
// larger than the registry allows taken as missing rather than laid out in a field.
TEST_F(DamagedSettingsTest, LargeSettingsFilesAreReadAndTheRunGoesOn)
{
    std::string manyNames;
    for (int i = 0; i < 100'000; ++i) {
        manyNames += "\"Value " + std::to_string(i) + "\"=dword:00000001\n";
    }
    std::string longBinary = "\"Blob\"=hex:00";
    for (int line = 0; line < 600'000; ++line) {
        longBinary += ",\\\n  01,02,03,04,05,06";
    }
    struct Case {
        const char* What;
        std::string Body;
        std::size_t ValuesAfter;
    };
    const Case cases[] = {
        {"one text value of 15 MB", "\"Log File\"=\"" + std::string(15'000'000, 'x') + "\"\n", 9},
        {"one binary value of 15 MB over many lines", longBinary + "\n", 9},
        {"a hundred thousand values", manyNames, 9 + 100'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        RemoveTree(Config);
        RemoveTree(Dst);
        MakeDirs(Vendor());
        WriteFile(Settings(), kHeader + "\"Source Path\"=\"/elsewhere\"\n" + c.Body + "\n");
        const ProcessResult result = RunBackup(300'000);
        ASSERT_FALSE(result.TimedOut);
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        EXPECT_EQ(result.Err, "");
        EXPECT_EQ(ReadFile(DestinationDay("ch1") + "/120000.wav"), "audio");
        const app::TRegValues values = StoredValues();
        EXPECT_EQ(values.size(), c.ValuesAfter);
        EXPECT_EQ(app::Utf16LeToText(DataOf(values, "Source Path")), Src);
        EXPECT_EQ(app::Utf16LeToText(DataOf(values, "Log File")), Log);
        EXPECT_EQ(DataOf(values, "Blob"), "missing");
    }
}

TEST_F(DamagedSettingsTest, SettingsHomeThatCannotBeCreatedDoesNotStopTheRun)
{
    RemoveTree(Config);
    WriteFile(Config, "a file where the settings home should be");
    const ProcessResult result = RunBackup(30'000);
    EXPECT_EQ(result.ExitCode, 1) << result.Err;
    EXPECT_EQ(result.Err, "quenby: the settings were not saved: " + Settings() + " cannot be made\n");
    EXPECT_EQ(ReadFile(DestinationDay("ch1") + "/120000.wav"), "audio");
    EXPECT_EQ(ReadFile(Config), "a file where the settings home should be");
}

// Without XDG_CONFIG_HOME, the settings go below the home folder only where it is one fit for the
// user's files: nothing is made at a home that is gone (HOME=/nonexist), in the root folder
// (a service's HOME=/), in another user's folder (sudo keeps the caller's HOME) or in one that
// anybody may write in. The run goes on and says once why its settings were not saved.
TEST_F(DamagedSettingsTest, AHomeFolderUnfitForSettingsGetsNoSettingsFolder)
{
    struct Case {
        const char* What;
        std::string Home;
        std::string Why;
    };
    const std::string file = Dir / "a-file";
    WriteFile(file, "not a folder");
    const std::string open = Dir / "open";
    MakeDirs(open);
    ::chmod(open.c_str(), 0777);
    std::vector<Case> cases = {
        {"a home folder that is gone", Dir / "gone", "it does not exist"},
        {"a file named as the home folder", file, "it is not a folder"},
        {"the root folder", "/", "it is the root folder"},
        {"a folder anybody may write in", open, "others may write in it"},
    };
    const std::string others = Dir / "others";
    MakeDirs(others);
    if (::chown(others.c_str(), ::geteuid() == 0 ? 65534 : 0, 65534) == 0) {
        cases.push_back({"another user's home folder", others, "it belongs to another user"});
    }
    // Whatever a run left at the root before is no business of this one; it must add nothing there.
    const bool rootHadConfig = PathExists("/.config");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        RemoveTree(Dst);
        EnvChanges env = Env();
        env["XDG_CONFIG_HOME"] = std::nullopt;
        env["HOME"] = c.Home;
        const ProcessResult result = RunProcess(Command({Src, Dst}), env, 30'000);
        EXPECT_EQ(result.ExitCode, 1) << result.Err;
        EXPECT_EQ(result.Err,
                  "quenby: the settings were not saved: no usable home folder (HOME=" + c.Home + ": " + c.Why + ")\n");
        EXPECT_EQ(ReadFile(DestinationDay("ch1") + "/120000.wav"), "audio");
        EXPECT_FALSE(PathExists(c.Home + "/.config")) << "a settings folder was made";
        if (!rootHadConfig) {
            EXPECT_FALSE(PathExists("/.config")) << "a settings folder was made at the root";
        }
    }
    EXPECT_FALSE(PathExists(Dir / "gone"));
    // XDG_CONFIG_HOME still decides, whatever the home folder.
    RemoveTree(Dst);
    EnvChanges env = Env();
    env["HOME"] = "/";
    const ProcessResult result = RunProcess(Command({Src, Dst}), env, 30'000);
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_NE(ReadFile(Settings()).find("\"Destination Path\""), std::string::npos);
}

TEST_F(DamagedSettingsTest, UnreadableSettingsFileIsLeftAloneAndTheRunGoesOn)
{
    if (const std::string reason = NeedsNobody(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    std::string reason;
    const std::string program = ProgramForNobody(Dir.Path(), reason);
    if (program.empty()) {
        GTEST_SKIP() << reason;
    }
    MakeDirs(Vendor());
    const std::string stored = kHeader + "\"Maximum Days\"=dword:0000001e\n\n";
    WriteFile(Settings(), stored);
    for (const std::string& own : {Config, Vendor(), Settings(), Dst}) {
        MakeDirs(own == Settings() ? Vendor() : own);
        if (::chown(own.c_str(), 65534, 65534) != 0) {
            GTEST_SKIP() << "cannot give " << own << " to nobody: " << std::strerror(errno);
        }
    }
    ::chmod(Settings().c_str(), 0);
    const ProcessResult result = RunProcess(AsNobody({program, Src, Dst}), Env(), 30'000);
    EXPECT_EQ(result.ExitCode, 1) << result.Err;
    EXPECT_EQ(result.Err, "quenby: cannot read the settings file " + Settings() +
                              ": Permission denied; the run goes on, and its settings are not saved\n");
    EXPECT_EQ(ReadFile(DestinationDay("ch1") + "/120000.wav"), "audio");
    EXPECT_EQ(StatOf(Settings()).st_mode & 07777, 0U);
    EXPECT_EQ(ReadFile(Settings()), stored);
}

// The window, started on the offscreen platform and closed by SIGTERM once it has read its
// settings, saves what it read: what it saves shows what it took as stored values.
TEST_F(DamagedSettingsTest, ValueCutShortIsNotTakenAsAStoredValue)
{
    MakeDirs(Vendor());
    // "dword:0000000a" cut after four digits would read as 0 days.
    WriteFile(Settings(), kHeader + "\"Source Path\"=\"" + Src + "\"\n\"Maximum Days\"=dword:0000");
    FolderWatch read(Vendor(), IN_CLOSE_NOWRITE);
    EnvChanges env = Env();
    env["DISPLAY"] = ":quenby-test";
    env["QT_QPA_PLATFORM"] = "offscreen";
    Process window({QUENBY_BINARY}, env);
    ASSERT_TRUE(read.WaitFor([](const std::string& name) { return name == "Quenby.reg"; }, 1, 30'000));
    window.Signal(SIGTERM);
    const ProcessResult result = window.Wait(30'000);
    EXPECT_EQ(result.ExitCode, 0) << result.Err;

    const app::TRegValues values = StoredValues();
    EXPECT_EQ(values.size(), 9U) << ReadFile(Settings());
    EXPECT_EQ(app::Utf16LeToText(DataOf(values, "Source Path")), Src);
    // Missing, so the default, not the 0 the cut text spells.
    EXPECT_EQ(DataOf(values, "Maximum Days"), std::string("\x0a\0\0\0", 4)) << ReadFile(Settings());
}

} // namespace
} // namespace quenby::test
