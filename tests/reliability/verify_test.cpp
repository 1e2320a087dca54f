// Verified runs and the check of a backup: every verified copy lands in its day folder's
// manifest, which sha256sum reads as its own; the check names each damaged, missing or unlisted
// file; a copy that reads back different never gets its name and is copied again by the next run.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "scenario.h"

namespace quenby::test {
namespace {

constexpr long long kRecorded = 1'700'000'000;
constexpr const char* kManifest = ".quenby.sha256";

// Names that sha256sum writes as they are and names it has to escape.
const std::vector<std::string> kNames = {"120000.wav",
                                         "120001 with spaces.wav",
                                         "120002 line\nbreak.wav",
                                         "120003 bad\xff\xfe.wav",
                                         "120004 back\\slash.wav",
                                         "120005 carriage\rreturn.xml"};

// A path as the log and the check write it: control bytes and the bytes of invalid UTF-8 as "?".
std::string Printable(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        out.push_back(byte < 0x20 || byte >= 0xFE ? '?' : c);
    }
    return out;
}

// Standard output with the log's line ends, for SummaryNumber.
std::string Crlf(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\n') {
            out.push_back('\r');
        }
        out.push_back(c);
    }
    return out;
}

std::vector<std::string> SortedLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

class VerifyTest : public Scenario {
protected:
    void SetUp() override
    {
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            PutFile(SourceDay("ch1") + "/" + kNames[i], Pattern(1000 + 70'000 * i, static_cast<unsigned>(i)),
                    kRecorded);
        }
        PutFile(SourceDay("ch2", 1) + "/090000.wav", Pattern(5000, 99), kRecorded);
        SetFileTime(SourceDay("ch1"), kRecorded - 100);
        SetFileTime(SourceDay("ch2", 1), kRecorded - 200);
    }

    ProcessResult VerifiedRun(const std::string& spelling = "--verify") const
    {
        return Run({Src, Dst, "--maxage=2", "/Log:" + Log, spelling});
    }

    ProcessResult Check(std::vector<std::string> more = {}) const
    {
        std::vector<std::string> args = {"--check", Dst};
        args.insert(args.end(), more.begin(), more.end());
        return Run(args);
    }

    static ProcessResult Sha256sum(const std::string& day, const std::vector<std::string>& names)
    {
        std::vector<std::string> argv = {"/bin/sh", "-c", "cd \"$0\" && sha256sum -- \"$@\"", day};
        argv.insert(argv.end(), names.begin(), names.end());
        return RunProcess(argv, {});
    }

    static ProcessResult Sha256sumCheck(const std::string& day)
    {
        return RunProcess({"/bin/sh", "-c", "cd \"$0\" && sha256sum --strict -c .quenby.sha256", day}, {});
    }
};

TEST_F(VerifyTest, ManifestsHoldEveryVerifiedCopyAsSha256sumWritesIt)
{
    for (const char* spelling : {"--verify", "/Verify", "/verify"}) {
        SCOPED_TRACE(spelling);
        RemoveTree(Dst);
        const ProcessResult run = VerifiedRun(spelling);
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(run.Err, "");
        EXPECT_EQ(SummaryNumber(LogText(), "Files Copied:  "), 7);

        const ProcessResult expected = Sha256sum(DestinationDay("ch1"), kNames);
        ASSERT_EQ(expected.ExitCode, 0) << expected.Err;
        EXPECT_EQ(SortedLines(ReadFile(DestinationDay("ch1") + "/" + kManifest)), SortedLines(expected.Out));
        for (const std::string& day : {DestinationDay("ch1"), DestinationDay("ch2", 1)}) {
            const ProcessResult checked = Sha256sumCheck(day);
            EXPECT_EQ(checked.ExitCode, 0) << day << "\n" << checked.Out << checked.Err;
        }
        // The manifest is written before the day folder gets its source's times.
        EXPECT_EQ(StatOf(DestinationDay("ch1")).st_mtim.tv_sec, kRecorded - 100);
        EXPECT_EQ(StatOf(DestinationDay("ch2", 1)).st_mtim.tv_sec, kRecorded - 200);
        // Hidden, like the copier's temporary files: the copy compares equal apart from it.
        const FolderComparison compared = CompareFolders(SourceDay("ch1"), DestinationDay("ch1"));
        EXPECT_TRUE(compared.Problems.empty()) << compared.Problems.front();
        EXPECT_EQ(compared.Hidden, std::vector<std::string>{kManifest});
    }
}

TEST_F(VerifyTest, ACopyMadeAgainReplacesItsLineAndKeepsTheOthers)
{
    ASSERT_EQ(VerifiedRun().ExitCode, 0);
    const std::string manifest = DestinationDay("ch1") + "/" + kManifest;
    // A line a later run knows nothing of stays, as does every line of a file not copied again.
    WriteFile(manifest, ReadFile(manifest) + "# kept as it is\n");
    PutFile(SourceDay("ch1") + "/" + kNames[1], "recorded again", kRecorded + 10);
    SetFileTime(SourceDay("ch1"), kRecorded - 100);

    const ProcessResult run = VerifiedRun();
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(SummaryNumber(LogText(), "Files Copied:  "), 1);
    const std::string text = ReadFile(manifest);
    EXPECT_EQ(SortedLines(text).size(), kNames.size() + 1) << text;
    EXPECT_NE(text.find("# kept as it is\n"), std::string::npos);
    EXPECT_EQ(Sha256sumCheck(DestinationDay("ch1")).ExitCode, 0) << "a comment line is passed over";
    EXPECT_EQ(Check().ExitCode, 0);
    EXPECT_EQ(Sha256sum(DestinationDay("ch1"), kNames).Out + "# kept as it is\n", text)
        << "in the manifest's order, the new line in the old one's place";
    EXPECT_EQ(StatOf(DestinationDay("ch1")).st_mtim.tv_sec, kRecorded - 100);
}

TEST_F(VerifyTest, ARunWithoutVerifyWritesNoManifestAndSkipsNoHiddenName)
{
    const ProcessResult run = Run({Src, Dst, "--maxage=2", "/Log:" + Log});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_TRUE(CompareFolders(SourceDay("ch1"), DestinationDay("ch1")).Hidden.empty());
    // A manifest at the source is a hidden name like any other: never copied.
    PutFile(SourceDay("ch2", 1) + "/" + kManifest, "not ours", kRecorded);
    RemoveTree(Dst);
    ASSERT_EQ(VerifiedRun().ExitCode, 0);
    EXPECT_EQ(SortedLines(ReadFile(DestinationDay("ch2", 1) + "/" + kManifest)),
              SortedLines(Sha256sum(DestinationDay("ch2", 1), {"090000.wav"}).Out));
}

TEST_F(VerifyTest, CheckNamesEveryDamagedMissingOrUnprovenFile)
{
    ASSERT_EQ(VerifiedRun().ExitCode, 0);
    const std::map<std::string, struct stat> before = [this] {
        std::map<std::string, struct stat> facts;
        for (const std::string& path : TreeOf(Dst)) {
            facts[path] = StatOf(Dst + "/" + path);
        }
        return facts;
    }();
    const ProcessResult good = Check({"/Log:" + Log});
    EXPECT_EQ(good.ExitCode, 0) << good.Out << good.Err;
    EXPECT_EQ(good.Err, "");
    EXPECT_EQ(SummaryNumber(Crlf(good.Out), "Files Checked: "), 7) << good.Out;
    EXPECT_EQ(SummaryNumber(Crlf(good.Out), "Missing:       "), 0);
    EXPECT_EQ(SummaryNumber(Crlf(good.Out), "Differing:     "), 0);
    for (const auto& [path, facts] : before) {
        const struct stat now = StatOf(Dst + "/" + path);
        EXPECT_EQ(now.st_mtim.tv_sec, facts.st_mtim.tv_sec) << path;
        EXPECT_EQ(now.st_mtim.tv_nsec, facts.st_mtim.tv_nsec) << path;
    }
    EXPECT_EQ(TreeOf(Dst).size(), before.size()) << "the check wrote into the backup";

    const std::string day = DestinationDay("ch1") + "/";
    const std::string manifest = day + kManifest;
    struct Damage {
        std::string Name;
        const char* Line; // what the check says of it
        std::function<void(const std::string& path)> Do;
    };
    const std::vector<Damage> damages = {
        {kNames[0], "* Differs ",
         [](const std::string& path) {
             std::string bytes = ReadFile(path);
             bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x10);
             WriteFile(path, bytes);
         }},
        {kNames[1], "* Differs ", [](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 100), 0); }},
        {kNames[2], "* Missing ", [](const std::string& path) { ASSERT_EQ(::unlink(path.c_str()), 0); }},
        {kNames[3], "* Differs ",
         [&manifest](const std::string&) {
             // Its line made to name another digest: the file no longer matches its proof.
             std::string text = ReadFile(manifest);
             const std::size_t at = text.find("  120003 bad\xff");
             ASSERT_NE(at, std::string::npos);
             text[at - 1] = text[at - 1] == '0' ? '1' : '0';
             WriteFile(manifest, text);
         }},
    };
    for (const Damage& damage : damages) {
        damage.Do(day + damage.Name);
    }
    const ProcessResult damaged = Check({"--log", Log});
    EXPECT_EQ(damaged.ExitCode, 1) << damaged.Out << damaged.Err;
    std::string expectedOut;
    for (const Damage& damage : damages) {
        const std::string line = damage.Line + Printable(day + damage.Name);
        EXPECT_NE(damaged.Out.find(line + "\n"), std::string::npos) << line << "\n" << damaged.Out;
        EXPECT_EQ(CountLines(LogText(), line, true), 1) << line << "\n" << LogText();
    }
    EXPECT_EQ(SummaryNumber(Crlf(damaged.Out), "Files Checked: "), 7) << damaged.Out;
    EXPECT_EQ(SummaryNumber(Crlf(damaged.Out), "Missing:       "), 1);
    EXPECT_EQ(SummaryNumber(Crlf(damaged.Out), "Differing:     "), 3);
    EXPECT_EQ(SummaryNumber(LogText(), "Differing:     "), 3);
    EXPECT_NE(damaged.Err.find("quenby: 1 missing of 7 files in " + Dst + "\n"), std::string::npos) << damaged.Err;
    EXPECT_NE(damaged.Err.find("quenby: 3 differing of 7 files in " + Dst + "\n"), std::string::npos) << damaged.Err;
    // sha256sum agrees on every file but the one whose line was changed.
    EXPECT_EQ(Sha256sumCheck(DestinationDay("ch1")).ExitCode, 1);

    // Whatever the window of the runs: the check reads every day there is.
    ASSERT_EQ(::rename(DestinationDay("ch2", 1).c_str(), (Dst + "/ch2/19990101").c_str()), 0);
    WriteFile(Dst + "/ch2/19990101/090000.wav", "damaged");
    const ProcessResult old = Check();
    EXPECT_NE(old.Out.find("* Differs " + Dst + "/ch2/19990101/090000.wav\n"), std::string::npos) << old.Out;
}

TEST_F(VerifyTest, HelpNamesBoth)
{
    const ProcessResult help = Run({"--help"});
    EXPECT_NE(help.Out.find("  --verify "), std::string::npos) << help.Out;
    EXPECT_NE(help.Out.find("quenby --check DESTINATION [--log FILE]"), std::string::npos) << help.Out;
}

TEST_F(VerifyTest, CheckEndsWithStatus2WhenTheBackupOrAManifestCannotBeRead)
{
    ASSERT_EQ(VerifiedRun().ExitCode, 0);
    const ProcessResult missing = Run({"/Check:" + Dir / "nowhere"});
    EXPECT_EQ(missing.ExitCode, 2) << missing.Out << missing.Err;
    EXPECT_NE(missing.Err.find("cannot read"), std::string::npos) << missing.Err;

    // A manifest that is no file: the others are still checked.
    const std::string manifest = DestinationDay("ch2", 1) + "/" + kManifest;
    ASSERT_EQ(::unlink(manifest.c_str()), 0);
    ASSERT_EQ(::mkdir(manifest.c_str(), 0755), 0);
    const ProcessResult unreadable = Run({"/Check", Dst});
    EXPECT_EQ(unreadable.ExitCode, 2) << unreadable.Out << unreadable.Err;
    EXPECT_NE(unreadable.Out.find("* Cannot read " + manifest), std::string::npos) << unreadable.Out;
    EXPECT_EQ(SummaryNumber(Crlf(unreadable.Out), "Files Checked: "), 6) << unreadable.Out;

    // A manifest line that is no checksum line at all leaves the files of its folder without a proof.
    ASSERT_EQ(::rmdir(manifest.c_str()), 0);
    WriteFile(DestinationDay("ch1") + "/" + kManifest, "not a checksum\n");
    const ProcessResult bad = Check();
    EXPECT_EQ(bad.ExitCode, 1) << bad.Out << bad.Err;
    EXPECT_NE(bad.Out.find("* Bad line 1 in " + DestinationDay("ch1") + "/" + kManifest + ": no checksum line\n"),
              std::string::npos)
        << bad.Out;
    EXPECT_NE(bad.Out.find("* No checksum line in " + DestinationDay("ch1") + "/" + kManifest + "\n"),
              std::string::npos)
        << bad.Out;
    EXPECT_EQ(SummaryNumber(Crlf(bad.Out), "Unlisted:      "), static_cast<long>(kNames.size()) + 1) << bad.Out;
    EXPECT_NE(bad.Out.find("* No manifest in " + DestinationDay("ch2", 1) + "/ (1 file unlisted)\n"), std::string::npos)
        << bad.Out;
}

TEST_F(VerifyTest, ACopyThatReadsBackDifferentNeverGetsItsName)
{
    // One file new, one replacing an older copy that must stay as it was.
    const std::string older = "the earlier copy";
    PutFile(DestinationDay("ch1") + "/" + kNames[1], older, kRecorded - 50);
    EnvChanges env = Env();
    env["LD_PRELOAD"] = QUENBY_READBACK_SHIM;
    env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
    const ProcessResult failed = RunProcess(Command({Src, Dst, "--maxage=2", "/Log:" + Log, "--verify"}), env);
    EXPECT_EQ(failed.ExitCode, 1) << failed.Err;
    const std::string log = LogText();
    for (const std::string& name : kNames) {
        const std::string path = DestinationDay("ch1") + "/" + name;
        EXPECT_EQ(CountLines(log, "* Verify failed " + Printable(path), true), 1) << name << "\n" << log;
        // Standard error shows control bytes only as "?".
        std::string shown = path;
        std::replace_if(
            shown.begin(), shown.end(), [](char c) { return c == '\n' || c == '\r'; }, '?');
        EXPECT_NE(failed.Err.find("quenby: the copy " + shown + " read back different"), std::string::npos)
            << failed.Err;
    }
    EXPECT_EQ(SummaryNumber(log, "File Errors:   "), 7);
    EXPECT_EQ(SummaryNumber(log, "Files Copied:  "), 0);
    EXPECT_EQ(ReadFile(DestinationDay("ch1") + "/" + kNames[1]), older);
    EXPECT_EQ(TreeOf(DestinationDay("ch1")), std::set<std::string>{kNames[1]}) << "a copy or temporary file is left";
    EXPECT_FALSE(PathExists(DestinationDay("ch2", 1) + "/090000.wav"));

    const ProcessResult again = VerifiedRun();
    EXPECT_EQ(again.ExitCode, 0) << again.Err;
    EXPECT_EQ(SummaryNumber(LogText(), "Files Copied:  "), 7);
    EXPECT_EQ(Sha256sumCheck(DestinationDay("ch1")).ExitCode, 0);
    EXPECT_EQ(Check().ExitCode, 0);
}

// A verified run under a low limit on open files, some of them already taken by descriptors the
// program inherits: its batches never make it run out, and every file is copied and proven.
TEST_F(VerifyTest, ALowLimitOnOpenFilesNeverFailsAVerifiedRun)
{
    constexpr int kFiles = 300;
    for (int i = 0; i < kFiles; ++i) {
        PutFile(SourceDay("ch3") + "/13" + std::to_string(1000 + i) + ".wav", Pattern(100 + i, 500 + i), kRecorded);
    }
    struct Case {
        int Limit;     // the soft and hard limit on open files
        int Inherited; // descriptors open when the program starts
    };
    for (const Case& limits : {Case{64, 0}, Case{64, 30}, Case{48, 20}}) {
        SCOPED_TRACE("limit " + std::to_string(limits.Limit) + ", inherited " + std::to_string(limits.Inherited));
        RemoveTree(Dst);
        // bash opens the inherited descriptors (fd 20 on), without close-on-exec.
        std::vector<std::string> argv = {"/bin/bash",
                                         "-c",
                                         "ulimit -n \"$1\" || exit 99; for ((fd = 20; fd < 20 + $2; ++fd)); do "
                                         "eval \"exec $fd</dev/null\" || exit 98; done; shift 2; exec \"$@\"",
                                         "bash",
                                         std::to_string(limits.Limit),
                                         std::to_string(limits.Inherited)};
        for (const std::string& arg : Command({Src, Dst, "--maxage=2", "/Log:" + Log, "--verify"})) {
            argv.push_back(arg);
        }
        const ProcessResult run = RunProcess(argv, Env(), 120'000);
        ASSERT_EQ(run.ExitCode, 0) << run.Err << LogText();
        EXPECT_EQ(run.Err, "");
        EXPECT_EQ(SummaryNumber(LogText(), "Files Copied:  "), static_cast<long>(kNames.size()) + 1 + kFiles);
        EXPECT_EQ(SummaryNumber(LogText(), "File Errors:   "), 0);
        // In name order, however the batches were cut.
        std::vector<std::string> logged;
        for (const std::string& line : LogLines(LogText())) {
            if (line.size() > 9 && line.substr(9).starts_with("NEW     13")) {
                logged.push_back(line.substr(17));
            }
        }
        EXPECT_EQ(logged.size(), static_cast<std::size_t>(kFiles));
        EXPECT_TRUE(std::is_sorted(logged.begin(), logged.end()));
        const FolderComparison compared = CompareFolders(SourceDay("ch3"), DestinationDay("ch3"));
        EXPECT_TRUE(compared.Problems.empty()) << compared.Problems.front();
        EXPECT_EQ(compared.Hidden, std::vector<std::string>{kManifest});
        EXPECT_EQ(Sha256sumCheck(DestinationDay("ch3")).ExitCode, 0);
        const ProcessResult checked = Check();
        EXPECT_EQ(checked.ExitCode, 0) << checked.Out << checked.Err;
        EXPECT_EQ(SummaryNumber(Crlf(checked.Out), "Files Checked: "), static_cast<long>(kNames.size()) + 1 + kFiles);
    }
}

} // namespace
} // namespace quenby::test
