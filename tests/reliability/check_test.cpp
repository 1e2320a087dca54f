// The check of a backup against hostile and damaged manifests: nothing outside the destination is
// opened (seen in a trace of the program's calls), a manifest of gigabytes is read in bounded
// memory, every kind of problem has its own words, count and status, and the verdict on every file
// is the one GNU sha256sum --strict -c gives, on hand-made manifests and on generated ones.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>

#include "manifest_text.h"
#include "scenario.h"

namespace quenby::test {
namespace {

constexpr const char* kManifest = ".quenby.sha256";

std::string HexOf(std::string_view data)
{
    TSha256 digest;
    digest.Update(data.data(), data.size());
    return DigestHex(digest.Final());
}

// A name as the check prints it: control bytes as "?".
std::string Printable(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c);
    }
    return out;
}

// The number after a summary label of standard output.
long Figure(const std::string& out, std::string_view label)
{
    std::string log;
    for (const char c : out) {
        if (c == '\n') {
            log.push_back('\r');
        }
        log.push_back(c);
    }
    return SummaryNumber(log, label);
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

class CheckTest : public Scenario {
protected:
    ProcessResult Check(int timeoutMs = 120'000) const { return Run({"--check", Dst}, timeoutMs); }
    std::string Day(int n) const { return Dst + "/ch1/2024010" + std::to_string(n); }
};

// A destination holding every hostile manifest line and link: the check, traced, reaches no path
// outside the destination, and says each of them.
TEST_F(CheckTest, HostileManifestsReachNothingOutsideTheDestination)
{
    if (::access("/usr/bin/strace", X_OK) != 0) {
        GTEST_SKIP() << "no /usr/bin/strace (Debian package strace) to trace the check";
    }
    if (RunProcess({"/usr/bin/strace", "-qq", "-e", "trace=none", "/bin/true"}, {}).ExitCode != 0) {
        GTEST_SKIP() << "strace cannot trace here (ptrace refused)";
    }
    const std::string outside = Dir / "outside";
    const std::string secret = "a secret outside the destination";
    PutFile(outside + "/secret.wav", secret, 1'700'000'000);
    PutFile(outside + "/" + kManifest, HexOf(secret) + "  secret.wav\n", 1'700'000'000);
    const std::string passwd = HexOf(ReadFile("/etc/passwd"));
    const std::string day = Day(1);
    PutFile(day + "/a.wav", "good", 1'700'000'000);
    std::string manifest = HexOf("good") + "  a.wav\n";
    for (const std::string& line :
         {passwd + "  ../../../../../../etc/passwd", passwd + "  /etc/passwd",
          HexOf(secret) + "  ../../../outside/secret.wav", HexOf(secret) + "  " + outside + "/secret.wav",
          passwd + "  p.wav", HexOf(secret) + "  q.wav", passwd + "  sub/passwd",
          "SHA256 (../../../outside/secret.wav) = " + HexOf(secret), passwd + "  ..",
          "\\" + passwd + "  \\\\..\\n/etc/passwd"}) {
        manifest += line + "\n";
    }
    WriteFile(day + "/" + kManifest, manifest);
    ASSERT_EQ(::symlink("/etc/passwd", (day + "/p.wav").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/secret.wav").c_str(), (day + "/q.wav").c_str()), 0);
    ASSERT_EQ(::symlink("/etc", (day + "/sub").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), Day(2).c_str()), 0);
    ASSERT_EQ(::symlink("/etc", (Dst + "/ch9").c_str()), 0);
    MakeDirs(Day(3));
    PutFile(Day(3) + "/b.wav", secret, 1'700'000'000);
    ASSERT_EQ(::symlink((outside + "/" + kManifest).c_str(), (Day(3) + "/" + kManifest).c_str()), 0);

    const std::string trace = Dir / "trace";
    EnvChanges env = Env();
    env["ASAN_OPTIONS"] = "detect_leaks=0"; // LeakSanitizer does not work under ptrace
    const ProcessResult checked = RunProcess({"/bin/sh", "-c", "cd \"$1\" && shift && exec \"$@\"", "sh", Dst,
                                              "/usr/bin/strace", "-f", "-y", "-qq", "-s", "4096", "-o", trace, "-e",
                                              "trace=open,openat,openat2,stat,newfstatat,statx,readlink,readlinkat",
                                              QUENBY_BINARY, "--check", Dst},
                                             env);
    EXPECT_NE(checked.ExitCode, 0) << checked.Out << checked.Err;
    const std::string calls = ReadFile(trace);
    ASSERT_NE(calls.find("\"a.wav\""), std::string::npos) << "the trace shows no check\n" << calls;
    for (const std::string& line : Lines(calls)) {
        // Nothing outside the destination by its name or through a descriptor ("<path>" with -y).
        EXPECT_EQ(line.find("passwd"), std::string::npos) << line;
        EXPECT_EQ(line.find(outside), std::string::npos) << line;
        EXPECT_EQ(line.find("</etc>"), std::string::npos) << line;
        EXPECT_EQ(line.find("\"../"), std::string::npos) << line;
        EXPECT_EQ(line.find("\"..\""), std::string::npos) << line;
        EXPECT_EQ(line.find("/../"), std::string::npos) << line;
        if (line.find(Dir.Path()) != std::string::npos) {
            EXPECT_NE(line.find("<" + Dst), std::string::npos) << "reached by a path: " << line;
        }
    }
    const std::string manifestPath = day + "/" + kManifest;
    for (const int line : {2, 3, 4, 5, 8, 9, 10, 11}) {
        EXPECT_NE(checked.Out.find("* Bad line " + std::to_string(line) + " in " + manifestPath +
                                   ": names no file of its folder\n"),
                  std::string::npos)
            << line << "\n"
            << checked.Out;
    }
    for (const int line : {6, 7}) {
        EXPECT_NE(checked.Out.find("* Bad line " + std::to_string(line) + " in " + manifestPath + ": names a link\n"),
                  std::string::npos)
            << line << "\n"
            << checked.Out;
    }
    for (const std::string& link : {day + "/sub", Day(2), Dst + "/ch9"}) {
        EXPECT_NE(checked.Out.find("* Not checked (a link) " + link + "\n"), std::string::npos) << link << checked.Out;
    }
    EXPECT_NE(checked.Out.find("* Cannot read " + Day(3) + "/" + kManifest + ": a link, not followed\n"),
              std::string::npos)
        << checked.Out;
    EXPECT_EQ(Figure(checked.Out, "Files Checked: "), 1) << checked.Out;
    EXPECT_EQ(Figure(checked.Out, "Bytes Read:    "), 4) << checked.Out;
    EXPECT_EQ(Figure(checked.Out, "Bad lines:     "), 10) << checked.Out;
    EXPECT_EQ(Figure(checked.Out, "Not checked:   "), 3) << checked.Out;
    EXPECT_EQ(checked.ExitCode, 2) << "a manifest that is a link cannot be read\n" << checked.Err;
}

// A manifest of three gigabytes (sparse, NULs between two good lines) is read in bounded memory:
// one over-long line, the good lines and the other days checked, and the summary.
TEST_F(CheckTest, AHugeManifestIsReadInBoundedMemory)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer reserves more address space than the limit this test sets";
#endif
    const std::string day = Day(1);
    PutFile(day + "/a.wav", "a", 1'700'000'000);
    PutFile(day + "/b.wav", "b", 1'700'000'000);
    PutFile(Day(2) + "/c.wav", "c", 1'700'000'000);
    WriteFile(Day(2) + "/" + kManifest, HexOf("c") + "  c.wav\n");
    const std::string manifest = day + "/" + kManifest;
    WriteFile(manifest, HexOf("a") + "  a.wav\n");
    constexpr off_t kHuge = off_t{3} << 30;
    {
        const int fd = ::open(manifest.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const std::string last = "\n" + HexOf("b") + "  b.wav\n";
        ASSERT_EQ(::pwrite(fd, last.data(), last.size(), kHuge), static_cast<ssize_t>(last.size()));
        ::close(fd);
    }
    const ProcessResult checked = RunProcess(
        {"/bin/bash", "-c", "ulimit -v 500000 || exit 99; exec \"$@\"", "bash", QUENBY_BINARY, "--check", Dst}, Env(),
        300'000);
    ASSERT_NE(checked.ExitCode, 99) << "cannot set the limit";
    EXPECT_EQ(checked.ExitCode, 1) << checked.Out << checked.Err;
    EXPECT_EQ(checked.Err.find("bad_alloc"), std::string::npos) << checked.Err;
    EXPECT_NE(checked.Out.find("* Bad line 2 in " + manifest + ": longer than any checksum line\n"), std::string::npos)
        << checked.Out;
    EXPECT_EQ(Figure(checked.Out, "Files Checked: "), 3) << checked.Out;
    EXPECT_EQ(Figure(checked.Out, "Bad lines:     "), 1) << checked.Out;
    EXPECT_EQ(Figure(checked.Out, "Differing:     "), 0) << checked.Out;
    EXPECT_NE(checked.Err.find("1 bad manifest line in " + Dst), std::string::npos) << checked.Err;
}

// What each kind of problem is called, its count, its line on standard error and the status.
TEST_F(CheckTest, EachKindOfProblemHasItsWordsCountAndStatus)
{
    // No manifest at all: an empty folder where a disk is not mounted proves nothing.
    MakeDirs(Dst);
    const ProcessResult empty = Check();
    EXPECT_EQ(empty.ExitCode, 2) << empty.Out << empty.Err;
    EXPECT_NE(empty.Err.find("quenby: no check: no manifest under " + Dst), std::string::npos) << empty.Err;

    // 41 files listed with CR LF line ends, as sha256sum takes them.
    std::string manifest;
    for (int i = 0; i < 41; ++i) {
        const std::string name = std::to_string(120000 + i) + ".wav";
        PutFile(Day(1) + "/" + name, Pattern(100, static_cast<unsigned>(i)), 1'700'000'000);
        manifest += HexOf(Pattern(100, static_cast<unsigned>(i))) + "  " + name + "\r\n";
    }
    WriteFile(Day(1) + "/" + kManifest, manifest);
    const ProcessResult crlf = Check();
    EXPECT_EQ(crlf.ExitCode, 0) << crlf.Out << crlf.Err;
    EXPECT_EQ(Figure(crlf.Out, "Files Checked: "), 41) << crlf.Out;
    EXPECT_EQ(crlf.Err, "");

    // A FIFO and a file nobody may read are unreadable, never differing; the check never blocks.
    const std::string day = Day(2);
    PutFile(day + "/fine.wav", "fine", 1'700'000'000);
    ASSERT_EQ(::mkfifo((day + "/fifo.wav").c_str(), 0644), 0);
    PutFile(day + "/extra.wav", "no line", 1'700'000'000);
    PutFile(day + "/.hidden", "no recording", 1'700'000'000);
    WriteFile(day + "/" + kManifest, HexOf("fine") + "  fine.wav\n" + HexOf("x") + "  fifo.wav\n" + HexOf("x") +
                                         "  gone.wav\n" + HexOf("x") + "  fine.wav\n" + "junk\n");
    PutFile(Day(3) + "/lost.wav", "not in a manifest", 1'700'000'000);
    const ProcessResult kinds = Check(60'000);
    ASSERT_FALSE(kinds.TimedOut) << "the check blocked";
    EXPECT_EQ(kinds.ExitCode, 1) << kinds.Out << kinds.Err;
    for (const std::string& line :
         {"* Unreadable " + day + "/fifo.wav: not a regular file", "* Missing " + day + "/gone.wav",
          "* Differs " + day + "/fine.wav", "* Bad line 5 in " + day + "/" + kManifest + ": no checksum line",
          "* Unlisted " + day + "/extra.wav", "* No manifest in " + Day(3) + "/ (1 file unlisted)"}) {
        EXPECT_NE(kinds.Out.find(line + "\n"), std::string::npos) << line << "\n" << kinds.Out;
    }
    EXPECT_EQ(kinds.Out.find(".hidden"), std::string::npos) << kinds.Out;
    for (const auto& [label, count] : std::vector<std::pair<std::string, long>>{{"Files Checked: ", 45},
                                                                                {"Missing:       ", 1},
                                                                                {"Differing:     ", 1},
                                                                                {"Unreadable:    ", 1},
                                                                                {"Bad lines:     ", 1},
                                                                                {"Unlisted:      ", 2},
                                                                                {"Not checked:   ", 0}}) {
        EXPECT_EQ(Figure(kinds.Out, label), count) << label << "\n" << kinds.Out;
    }
    for (const std::string& line :
         {"1 missing of 45 files in " + Dst, "1 differing of 45 files in " + Dst, "1 unreadable of 45 files in " + Dst,
          "1 bad manifest line in " + Dst, "2 files listed in no manifest in " + Dst}) {
        EXPECT_NE(kinds.Err.find("quenby: " + line + "\n"), std::string::npos) << line << "\n" << kinds.Err;
    }
}

// ---- The verdicts of sha256sum --strict -c and of the check, line by line. ----

struct Verdicts {
    int Status = -1;
    std::multiset<std::pair<std::string, std::string>> Failed; // printable name, "FAILED" or "open or read"
    std::set<int> BadLines;
    long Checked = 0;
};

// sha256sum's own escapes of a name in its output ("\\", "\n", "\r" after a leading "\").
std::string Unescaped(const std::string& text)
{
    std::string name;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            name.push_back(next == 'n' ? '\n' : next == 'r' ? '\r' : next);
        } else {
            name.push_back(text[i]);
        }
    }
    return name;
}

// Runs sha256sum in the day folder; the names of lines it refuses, as the check would, are left out.
Verdicts Sha256sumVerdicts(const std::string& day, const std::vector<std::string>& manifestLines,
                           const std::set<int>& refused)
{
    const ProcessResult run = RunProcess({"/usr/bin/timeout", "60", "/bin/sh", "-c",
                                          "cd \"$0\" && exec sha256sum --strict -w -c .quenby.sha256 </dev/null", day},
                                         {});
    Verdicts verdicts;
    verdicts.Status = run.ExitCode;
    for (const std::string& line : Lines(run.Err)) {
        // "sha256sum: .quenby.sha256: 2: improperly formatted SHA256 checksum line"
        const std::string prefix = "sha256sum: " + std::string(kManifest) + ": ";
        const std::size_t end = line.find(": improperly formatted");
        if (line.starts_with(prefix) && end != std::string::npos) {
            verdicts.BadLines.insert(std::stoi(line.substr(prefix.size(), end - prefix.size())));
        }
    }
    // Its verdicts come in the order of the lines it could read.
    std::vector<int> numbers;
    for (std::size_t i = 0; i < manifestLines.size(); ++i) {
        std::string line = manifestLines[i];
        const int number = static_cast<int>(i) + 1;
        if (!line.empty() && line.front() == '#') {
            continue;
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty() && !verdicts.BadLines.contains(number)) {
            numbers.push_back(number);
        }
    }
    std::size_t next = 0;
    for (std::string line : Lines(run.Out)) {
        const int number = next < numbers.size() ? numbers[next] : -1;
        ++next;
        std::string verdict;
        for (const char* ending : {": OK", ": FAILED open or read", ": FAILED"}) {
            if (line.ends_with(ending)) {
                verdict = ending + 2;
                line.resize(line.size() - std::string_view(ending).size());
                break;
            }
        }
        EXPECT_FALSE(verdict.empty()) << "sha256sum said: " << line;
        if (refused.contains(number)) {
            continue;
        }
        const std::string name = line.starts_with("\\") ? Unescaped(line.substr(1)) : line;
        ++verdicts.Checked;
        if (verdict != "OK") {
            verdicts.Failed.emplace(Printable(name), verdict == "FAILED" ? "FAILED" : "open or read");
        }
    }
    return verdicts;
}

// The check's verdicts for one day folder, out of its output for the whole destination.
Verdicts CheckVerdicts(const ProcessResult& checked, const std::string& day, std::set<int>& refused, long& unlisted)
{
    Verdicts verdicts;
    const std::string folder = day + "/";
    const std::string badLine = "* Bad line ";
    for (const std::string& line : Lines(checked.Out)) {
        for (const auto& [word, verdict] : std::vector<std::pair<std::string, std::string>>{
                 {"* Missing ", "open or read"}, {"* Unreadable ", "open or read"}, {"* Differs ", "FAILED"}}) {
            if (line.starts_with(word + folder)) {
                std::string name = line.substr(word.size() + folder.size());
                if (word == "* Unreadable ") {
                    name.resize(name.rfind(": "));
                }
                verdicts.Failed.emplace(name, verdict);
            }
        }
        if (line.starts_with("* Unlisted " + folder)) {
            ++unlisted;
        }
        const std::string in = " in " + folder + kManifest + ": ";
        if (line.starts_with(badLine) && line.find(in) != std::string::npos) {
            const int number = std::stoi(line.substr(badLine.size()));
            if (line.ends_with(": no checksum line")) {
                verdicts.BadLines.insert(number);
            } else {
                refused.insert(number);
            }
        }
    }
    return verdicts;
}

struct DayCase {
    std::string What;
    std::map<std::string, std::string> Files; // name, bytes
    std::vector<std::string> Lines;           // the manifest, each line without its line feed
};

// Compares the two on every day: each file's verdict, the lines neither reads, and the status.
void ExpectAgreement(const std::string& dst, const std::vector<std::string>& days, const std::vector<DayCase>& cases,
                     const ProcessResult& checked)
{
    bool anyProblem = false;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const DayCase& c = cases[i];
        SCOPED_TRACE(c.What + " in " + days[i]);
        std::set<int> refused;
        long unlisted = 0;
        const Verdicts ours = CheckVerdicts(checked, days[i], refused, unlisted);
        const Verdicts theirs = Sha256sumVerdicts(days[i], c.Lines, refused);
        std::string manifest;
        for (const std::string& line : c.Lines) {
            manifest += line + "\n";
        }
        EXPECT_EQ(ours.Failed, theirs.Failed) << manifest;
        EXPECT_EQ(ours.BadLines, theirs.BadLines) << manifest;
        const bool problem = theirs.Status != 0 || !refused.empty() || unlisted > 0;
        anyProblem = anyProblem || problem;
        EXPECT_TRUE(theirs.Status == 0 || theirs.Status == 1) << "sha256sum ended with " << theirs.Status;
    }
    EXPECT_EQ(checked.ExitCode != 0, anyProblem) << checked.Out << checked.Err;
    (void)dst;
}

TEST_F(CheckTest, VerdictsAgreeWithSha256sumOnHandMadeManifests)
{
    const std::string a = "the a file";
    const std::string b = "the b file";
    const std::string ha = HexOf(a);
    const std::string hb = HexOf(b);
    const std::map<std::string, std::string> ab = {{"a.wav", a}, {"b.wav", b}};
    std::string upper = ha;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return static_cast<char>(std::toupper(c)); });
    const std::vector<DayCase> cases = {
        {"both match", ab, {ha + "  a.wav", hb + "  b.wav"}},
        {"CR LF", ab, {ha + "  a.wav\r", hb + "  b.wav\r"}},
        {"two CRs: the name keeps one", ab, {ha + "  a.wav\r\r", hb + "  b.wav"}},
        {"empty", ab, {}},
        {"only blank and comment lines", ab, {"", "# a comment", "\r"}},
        {"binary mark, tab, leading blanks, upper case",
         ab,
         {ha + " *a.wav", "  " + hb + "\t b.wav", upper + "  a.wav"}},
        {"one blank, first", ab, {ha + " a.wav", hb + "  b.wav"}},
        {"one blank, after a mark", ab, {ha + "  a.wav", hb + " b.wav"}},
        {"BSD forms",
         ab,
         {"SHA256 (a.wav) = " + ha, "SHA256 (b.wav)= " + hb, "SHA256(a.wav) = " + ha, "sha256 (b.wav) = " + hb}},
        {"a trailing blank is part of the name", ab, {ha + "  a.wav ", hb + "  b.wav"}},
        {"65 digits", ab, {ha + "0  a.wav", hb + "  b.wav"}},
        {"duplicates, one wrong", ab, {ha + "  a.wav", ha + "  a.wav", hb + "  a.wav", hb + "  b.wav"}},
        {"missing and changed", {{"a.wav", "changed"}, {"b.wav", b}}, {ha + "  a.wav", hb + "  b.wav", hb + "  c.wav"}},
        {"escapes",
         {{"a\nb.wav", a}, {"c\\d.wav", b}, {"e\rf.wav", a}},
         {"\\" + ha + "  a\\nb.wav", "\\" + hb + "  c\\\\d.wav", "\\" + ha + "  e\\rf.wav", "\\" + ha + "  e\\qf.wav"}},
        {"a folder named", {{"a.wav", a}}, {ha + "  a.wav", ha + "  sub"}},
        {"names refused here", ab, {ha + "  a.wav", hb + "  b.wav", ha + "  ../a.wav", ha + "  ./a.wav", ha + "  .."}},
    };
    std::vector<std::string> days;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string day = Dst + "/ch1/" + std::to_string(20240101 + i);
        days.push_back(day);
        MakeDirs(day);
        for (const auto& [name, bytes] : cases[i].Files) {
            PutFile(day + "/" + name, bytes, 1'700'000'000);
        }
        if (cases[i].What == "a folder named") {
            MakeDirs(day + "/sub");
        }
        std::string manifest;
        for (const std::string& line : cases[i].Lines) {
            manifest += line + "\n";
        }
        WriteFile(day + "/" + kManifest, manifest);
    }
    ExpectAgreement(Dst, days, cases, Check());
}

// Seeded mixes of valid and invalid lines: escapes, CRs, tags, names with blanks, backslashes and
// line feeds, missing and changed files.
TEST_F(CheckTest, VerdictsAgreeWithSha256sumOnGeneratedManifests)
{
    std::mt19937 random(20240101);
    const auto pick = [&random](std::size_t count) { return static_cast<std::size_t>(random() % count); };
    const std::vector<std::string> parts = {"a", "b", " ", "\\",  "\n",       "\r", "\t",      "*", "(",
                                            ")", "#", "=", "x y", "\xc3\xbc", ".",  "SHA256 ", "0", "-"};
    std::vector<DayCase> cases;
    std::vector<std::string> days;
    for (int d = 0; d < 24; ++d) {
        DayCase c;
        c.What = "generated " + std::to_string(d);
        std::vector<std::string> names;
        for (int f = 0; f < 8; ++f) {
            std::string name = std::to_string(f);
            for (std::size_t n = pick(4); n > 0; --n) {
                name += parts[pick(parts.size())];
            }
            if (name == "-" || c.Files.contains(name)) {
                continue;
            }
            names.push_back(name);
            c.Files[name] = Pattern(50 + pick(3000), static_cast<unsigned>(d * 100 + f));
        }
        names.push_back("missing" + parts[pick(parts.size())]);
        for (int l = 0; l < 14; ++l) {
            const std::string name = names[pick(names.size())];
            const auto file = c.Files.find(name);
            std::string hex = HexOf(file == c.Files.end() || pick(5) == 0 ? std::string("other") : file->second);
            if (pick(6) == 0) {
                std::transform(hex.begin(), hex.end(), hex.begin(),
                               [](char ch) { return static_cast<char>(std::toupper(ch)); });
            }
            const bool escape = name.find_first_of("\\\n\r") != std::string::npos && pick(8) != 0;
            std::string written = name;
            if (escape) {
                written.clear();
                for (const char ch : name) {
                    written += ch == '\\' ? "\\\\" : ch == '\n' ? "\\n" : ch == '\r' ? "\\r" : std::string(1, ch);
                }
            } else if (name.find('\n') != std::string::npos) {
                written = name.substr(0, name.find('\n'));
            }
            std::string line;
            switch (pick(9)) {
            case 0:
                line = "SHA256 (" + written + ") = " + hex;
                break;
            case 1:
                line = "SHA256(" + written + ")=" + hex;
                break;
            case 2:
                line = hex + " " + written;
                break;
            case 3:
                line = hex + " *" + written;
                break;
            case 4:
                line = " \t" + hex + "  " + written;
                break;
            case 5: {
                const std::vector<std::string> junk = {"",
                                                       "# comment",
                                                       "\r",
                                                       hex,
                                                       hex + "0  " + written,
                                                       hex.substr(3) + "  " + written,
                                                       "../" + written,
                                                       hex + "  ../" + written,
                                                       hex + "  sub/" + written,
                                                       hex + "  ."};
                line = junk[pick(junk.size())];
                break;
            }
            default:
                line = hex + "  " + written;
            }
            if (escape && !line.empty() && line.front() != '#') {
                line = line.front() == ' ' ? " \\" + line.substr(1) : "\\" + line;
            }
            if (pick(5) == 0) {
                line += pick(3) == 0 ? "\r\r" : "\r";
            }
            c.Lines.push_back(line);
        }
        const std::string day = Dst + "/ch" + std::to_string(d % 3) + "/" + std::to_string(20240101 + d);
        days.push_back(day);
        MakeDirs(day);
        for (const auto& [name, bytes] : c.Files) {
            // A changed file now and then, and a name from the list that is no file.
            PutFile(day + "/" + name, pick(7) == 0 ? bytes + "changed" : bytes, 1'700'000'000);
        }
        std::string manifest;
        for (const std::string& line : c.Lines) {
            manifest += line + "\n";
        }
        WriteFile(day + "/" + kManifest, manifest);
        cases.push_back(std::move(c));
    }
    ExpectAgreement(Dst, days, cases, Check());
}

} // namespace
} // namespace quenby::test
