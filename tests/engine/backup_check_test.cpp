// The check of a backup on real temporary trees: what each kind of problem is called and how it is
// counted, and that a manifest reaches nothing outside its own folder. Standard C++ and the
// engine only: built for Windows too, where the links it makes may be refused (then said).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "backup_check.h"
#include "digest_of.h"
#include "manifest_text.h"
#include "path_text.h"

namespace quenby {
namespace {

namespace fs = std::filesystem;

using test::DigestOf;

// Makes the folders above the file and replaces a file already there. Binary mode keeps the bytes
// as given, so sizes and digests come out the same on Windows, where text mode would turn "\n"
// into "\r\n".
void Write(const fs::path& path, std::string_view data)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << data;
}

// The path as UTF-8 bytes in a plain string, the form in which the check takes its root and names
// its findings. u8string returns char8_t text, which does not convert to std::string by itself,
// hence the copy character by character.
std::string Utf8(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// Builds a tree below FBase, with the destination in its "dst" folder, so a test can put files
// beside the destination that the check must not reach. Check fills FFound with one string per
// reported line, and the tests compare whole lines and counts.
class BackupCheckTest : public ::testing::Test {
protected:
    BackupCheckTest()
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name keeps tests apart. The seed can be the same in the next run, so anything
        // left from an earlier one is cleared before the tree is made.
        FBase = fs::temp_directory_path() / (std::string("quenby-check-") + test->name() + "-" +
                                             std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        fs::remove_all(FBase);
        fs::create_directories(FRoot = FBase / "dst");
    }
    ~BackupCheckTest() override
    {
        // The overload with an error code does not throw on a failed removal; an exception leaving
        // a destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(FBase, ignored);
    }
    BackupCheckTest(const BackupCheckTest&) = delete;
    BackupCheckTest& operator=(const BackupCheckTest&) = delete;

    TCheckCounts Check()
    {
        // Emptied first, so a second Check in the same test sees its own findings and none of the
        // first.
        FFound.clear();
        TBackupCheck check([this](const std::string& line) { FFound.push_back(line); }, nullptr);
        return check.Run(Utf8(FRoot));
    }

    // The finding of that kind for the path below the destination ("/" between its parts).
    std::string Path(const std::string& relative) const
    {
        std::string path = Utf8(FRoot);
        // The added slash becomes the separator between root and first part. On Windows
        // "ch1/a.wav" thus ends up as the root followed by "\ch1\a.wav", as the check writes it.
        for (const char c : "/" + relative) {
            path.push_back(c == '/' ? kPathDelim : c);
        }
        return path;
    }
    bool Found(const std::string& line) const { return std::find(FFound.begin(), FFound.end(), line) != FFound.end(); }
    std::string FoundText() const
    {
        std::string text;
        for (const std::string& line : FFound) {
            text.append(line).push_back('\n');
        }
        return text;
    }

    fs::path FBase;
    fs::path FRoot;
    std::vector<std::string> FFound;
};

TEST_F(BackupCheckTest, EachKindOfProblemIsSaidAndCounted)
{
    const fs::path day = FRoot / "ch1" / "20240101";
    Write(day / "a.wav", "good");
    Write(day / "b.wav", "changed");
    Write(day / "twice.wav", "twice");
    Write(day / "extra.wav", "no line lists me");
    // No line lists this file, yet no finding is expected for it, unlike extra.wav: it is not
    // counted as unlisted.
    Write(day / ".hidden", "not a recording");
    fs::create_directories(day / "folder.wav");
    Write(day / ".quenby.sha256", ManifestLine(DigestOf("good"), "a.wav") + ManifestLine(DigestOf("b"), "b.wav") +
                                      ManifestLine(DigestOf("x"), "gone.wav") +
                                      ManifestLine(DigestOf("x"), "folder.wav") +
                                      ManifestLine(DigestOf("twice"), "twice.wav") + "not a checksum line\n" +
                                      ManifestLine(DigestOf("twice"), "twice.wav"));
    // A day that no verified run wrote to, and a manifest that lists nothing.
    Write(FRoot / "ch1" / "20240102" / "c.wav", "c");
    Write(FRoot / "ch1" / "20240102" / "d.wav", "d");
    Write(FRoot / "ch2" / "20240101" / ".quenby.sha256", "\n# nothing\n");
    Write(FRoot / "ch2" / "20240101" / "e.wav", "e");

    const TCheckCounts counts = Check();
    const std::string found = FoundText();
    EXPECT_TRUE(Found("* Differs " + Path("ch1/20240101/b.wav"))) << found;
    EXPECT_TRUE(Found("* Missing " + Path("ch1/20240101/gone.wav"))) << found;
    EXPECT_TRUE(Found("* Unreadable " + Path("ch1/20240101/folder.wav") + ": not a regular file")) << found;
    EXPECT_TRUE(Found("* Bad line 6 in " + Path("ch1/20240101/.quenby.sha256") + ": no checksum line")) << found;
    EXPECT_TRUE(Found("* Unlisted " + Path("ch1/20240101/extra.wav"))) << found;
    EXPECT_TRUE(Found("* No checksum line in " + Path("ch2/20240101/.quenby.sha256"))) << found;
    EXPECT_TRUE(Found("* Unlisted " + Path("ch2/20240101/e.wav"))) << found;
    EXPECT_TRUE(Found("* No manifest in " + Path("ch1/20240102/") + " (2 files unlisted)")) << found;
    // Eight findings and no more: the matching a.wav, the repeated line for twice.wav and the
    // hidden file pass in silence.
    EXPECT_EQ(FFound.size(), 8U) << found;
    // Of the seven lines in the first manifest six name a file, twice.wav counting both times. The
    // bytes are those of a.wav, b.wav and one reading of twice.wav: 4 + 7 + 5 = 16.
    EXPECT_EQ(counts.Files, 6);
    EXPECT_EQ(counts.Bytes, 4 + 7 + 5) << "a file listed twice is read once";
    EXPECT_EQ(counts.Missing, 1);
    EXPECT_EQ(counts.Differing, 1);
    EXPECT_EQ(counts.Unreadable, 1);
    EXPECT_EQ(counts.BadLines, 2);
    // extra.wav and e.wav have a finding each, while c.wav and d.wav share the one for their day
    // without a manifest.
    EXPECT_EQ(counts.Unlisted, 4);
    EXPECT_EQ(counts.Links, 0);
    EXPECT_EQ(counts.Manifests, 2);
    EXPECT_EQ(counts.BadManifests, 0);

    // Without any manifest, nothing is said of days without one: there is nothing to check.
    fs::remove(day / ".quenby.sha256");
    fs::remove(FRoot / "ch2" / "20240101" / ".quenby.sha256");
    const TCheckCounts none = Check();
    EXPECT_EQ(none.Manifests, 0);
    EXPECT_EQ(none.Unlisted, 0);
    EXPECT_TRUE(FFound.empty()) << FoundText();
}

// A manifest that names what lies outside its folder, with the right digest: never read, and every
// such line a bad line. The bytes read show that nothing but the folder's own file was opened.
TEST_F(BackupCheckTest, AManifestReachesNothingOutsideItsFolder)
{
    // These 23 bytes would show in the count: with a.wav alone it is 4, and with this file read as
    // well at least 27.
    const std::string secret = "outside the destination";
    const fs::path outside = FBase / "outside";
    Write(outside / "secret.wav", secret);
    const fs::path day = FRoot / "ch1" / "20240101";
    Write(day / "a.wav", "good");
    // Climbing out, an absolute path, a subfolder, the two dot names, no name at all, and a path
    // that leaves the folder and comes back to its own a.wav. The last is refused too: a line has
    // to give a plain file name, wherever the path would lead.
    std::vector<std::string> names = {"../../../outside/secret.wav",
                                      Utf8(outside / "secret.wav"),
                                      "sub/secret.wav",
                                      "..",
                                      ".",
                                      "",
                                      "../20240101/a.wav"};
#ifdef _WIN32
    // Forms that have a meaning on Windows alone: backslashes as separators, a named stream of a
    // file, a drive letter without a slash (the first two characters of the path, such as "C:")
    // and the "\\?\" prefix.
    const std::vector<std::string> windows = {"..\\..\\..\\outside\\secret.wav", "a.wav:stream",
                                              Utf8(outside).substr(0, 2) + "secret.wav",
                                              "\\\\?\\" + Utf8(outside / "secret.wav")};
    names.insert(names.end(), windows.begin(), windows.end());
#endif
    std::string manifest = ManifestLine(DigestOf("good"), "a.wav");
    for (const std::string& name : names) {
        manifest +=
            name.empty() ? "SHA256 () = " + DigestHex(DigestOf(secret)) + "\n" : ManifestLine(DigestOf(secret), name);
    }
    // Links, where the system lets this user make them: a file, a folder inside the day, a day and
    // a channel, each pointing outside.
    std::string noLinks;
    std::error_code error;
    // With an error code a refused link is reported instead of thrown, so the rest of the test can
    // still run on such a system.
    fs::create_symlink(outside / "secret.wav", day / "p.wav", error);
    if (!error) {
        // The digest matches what the link points to, so the one ground for refusing this line is
        // that it names a link.
        manifest += ManifestLine(DigestOf(secret), "p.wav");
        fs::create_directory_symlink(outside, day / "sub", error);
        fs::create_directory_symlink(outside, FRoot / "ch1" / "20240102", error);
        fs::create_directory_symlink(outside, FRoot / "ch9", error);
    }
    if (error) {
        noLinks = error.message();
    }
    Write(day / ".quenby.sha256", manifest);
    // A check that followed one of the folder links would find this manifest, and its line would
    // even match. The count of one manifest below shows that none was followed.
    Write(outside / ".quenby.sha256", ManifestLine(DigestOf(secret), "secret.wav"));

    const TCheckCounts counts = Check();
    const std::string found = FoundText();
    EXPECT_EQ(counts.Files, 1) << found;
    EXPECT_EQ(counts.Bytes, 4) << "read outside its folder\n" << found;
    EXPECT_EQ(counts.Manifests, 1) << found;
    // A refused line is a bad line and nothing else: its target is not looked up, so it cannot
    // also count as missing, different or unreadable.
    EXPECT_EQ(counts.Missing + counts.Differing + counts.Unreadable, 0) << found;
    const std::string manifestPath = Path("ch1/20240101/.quenby.sha256");
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_TRUE(
            Found("* Bad line " + std::to_string(i + 2) + " in " + manifestPath + ": names no file of its folder"))
            << names[i] << "\n"
            << found;
    }
    // Where links are refused, the names alone have been tested: the count leaves out the line for
    // p.wav, and the test ends with a note instead of a failure.
    if (!noLinks.empty()) {
        EXPECT_EQ(counts.BadLines, static_cast<long long>(names.size())) << found;
        std::cout << "links not tried: this system refused one (" << noLinks << ")\n";
        return;
    }
    // One good line and all the names come before it, so p.wav stands on line names.size() + 2.
    EXPECT_TRUE(Found("* Bad line " + std::to_string(names.size() + 2) + " in " + manifestPath + ": names a link"))
        << found;
    EXPECT_EQ(counts.BadLines, static_cast<long long>(names.size()) + 1) << found;
    for (const char* link : {"ch1/20240101/sub", "ch1/20240102", "ch9"}) {
        EXPECT_TRUE(Found("* Not checked (a link) " + Path(link))) << link << "\n" << found;
    }
    // The three folder links. The file link p.wav is already counted among the bad lines and does
    // not count here again.
    EXPECT_EQ(counts.Links, 3) << found;
}

} // namespace
} // namespace quenby
