// Whole runs over a realistic recording tree: what reaches the destination, the log body in
// name order, the counters, and a second run right after.
#include <gtest/gtest.h>

#include <map>

#include "walk_fixture.h"

namespace quenby {
namespace {

using namespace test;

const TRunWindowTexts kWindow{"20240305", "20240307", "080000", "173000"};

// What an entry of a day folder is to the walk.
enum class Kind { Recording, Xml, Folder, Ignored };

struct Entry {
    std::string Path; // below the source folder
    Kind What;
};

const Entry kTree[] = {
    {"CH01/20240304/100000.wav", Kind::Ignored}, // day before the window
    {"CH01/20240305/075959.wav", Kind::Ignored}, // before the start time on the start day
    {"CH01/20240305/080000.wav", Kind::Recording},
    {"CH01/20240305/093000_0001.wav", Kind::Recording},
    {"CH01/20240305/093000_0001.xml", Kind::Xml},
    {"CH01/20240305/abc", Kind::Ignored}, // too short to hold a time of day
    {"CH01/20240306/000000.wav", Kind::Recording},
    {"CH01/20240306/235959.wav", Kind::Recording},
    {"CH01/20240306/nested_folder/", Kind::Folder},
    {"CH01/2024030/120000.wav", Kind::Ignored},   // seven characters: no day folder
    {"CH01/202403060/120000.wav", Kind::Ignored}, // nine characters
    {"CH02/20240307/120000.wav", Kind::Recording},
    {"CH02/20240307/120000.XML", Kind::Xml},
    {"CH02/20240307/173000.wav", Kind::Recording},
    {"CH02/20240307/173001.wav", Kind::Ignored}, // after the end time on the end day
    {"CH02/20240308/120000.wav", Kind::Ignored}, // day after the window
    {".hidden/20240306/120000.wav", Kind::Ignored},
    {"CH01/.20240306/120000.wav", Kind::Ignored},
};

class RealTreeTest : public WalkTest {
protected:
    void SetUp() override
    {
        long nanoseconds = 100;
        for (const Entry& e : kTree) {
            if (e.Path.back() == '/') {
                PutFile(Src + "/" + e.Path + "inner.wav", "inner", kFileTime);
            } else {
                PutFile(Src + "/" + e.Path, "audio of " + e.Path, kFileTime, nanoseconds);
                nanoseconds = (nanoseconds + 111'111'111) % 1'000'000'000;
            }
            Kinds[e.Path.substr(0, e.Path.find_last_of('/', e.Path.size() - 2) + 1)]
                 [e.Path.substr(e.Path.find_last_of('/', e.Path.size() - 2) + 1)] = e.What;
        }
        ::chmod((Src + "/CH01/20240306/235959.wav").c_str(), 0640);
        ::chmod((Src + "/CH02/20240307/173000.wav").c_str(), 0755);
        WriteFile(Src + "/readme.txt", "a file beside the channels");
        WriteFile(Src + "/CH01/notes.txt", "a file beside the days");
        MakeDirs(Src + "/CH03");
        // Folder times last: filling a folder changes them.
        long long folderTime = kFileTime - 86'400;
        for (const char* folder : {"CH01/20240305", "CH01/20240306", "CH02/20240307", "CH01", "CH02", "CH03"}) {
            SetFileTime(Src + "/" + folder, folderTime, 987'654'321);
            folderTime += 3600;
        }
    }

    // The log body and destination files a run must give, from the name order of the tree.
    struct Expected {
        std::vector<std::string> Body;
        std::set<std::string> Tree;
        int Copied = 0;
        int Skipped = 0;
        int Directories = 0;
    };

    Expected Expect(bool copiesInPlace)
    {
        Expected result;
        for (const std::string& channel : NamesInWalkOrder(Src)) {
            if (!S_ISDIR(StatOf(Src + "/" + channel).st_mode)) {
                continue;
            }
            bool channelLogged = false;
            for (const std::string& day : NamesInWalkOrder(Src + "/" + channel)) {
                const std::string dayKey = channel + "/" + day + "/";
                if (!Kinds.contains(dayKey)) {
                    continue;
                }
                int copiedHere = 0;
                bool dayLogged = false;
                for (const std::string& name : NamesInWalkOrder(Src + "/" + dayKey)) {
                    const Kind kind = Kinds[dayKey].contains(name)         ? Kinds[dayKey][name]
                                      : Kinds[dayKey].contains(name + "/") ? Kind::Folder
                                                                           : Kind::Ignored;
                    if (kind == Kind::Ignored || (kind == Kind::Xml && copiedHere == 0)) {
                        continue;
                    }
                    if (!dayLogged) {
                        if (!channelLogged) {
                            result.Body.push_back(Timed(Dst + "/" + channel + "/"));
                            result.Tree.insert(channel + "/");
                            ++result.Directories;
                            channelLogged = true;
                        }
                        result.Body.push_back(Timed(Dst + "/" + dayKey));
                        result.Tree.insert(dayKey);
                        ++result.Directories;
                        dayLogged = true;
                    }
                    if (kind == Kind::Folder || copiesInPlace) {
                        result.Body.push_back(Timed("Skipped " + name));
                        ++result.Skipped;
                    } else {
                        result.Body.push_back(Timed("NEW     " + name));
                        ++result.Copied;
                        ++copiedHere;
                    }
                    if (kind != Kind::Folder) {
                        result.Tree.insert(dayKey + name);
                    }
                }
            }
        }
        return result;
    }

    void ExpectRunGave(const Expected& expected, const TRunOutcome& outcome)
    {
        EXPECT_EQ(Body(), expected.Body);
        EXPECT_EQ(outcome.FilesCopied, expected.Copied);
        EXPECT_EQ(outcome.FilesSkipped, expected.Skipped);
        EXPECT_EQ(outcome.Directories, expected.Directories);
        EXPECT_EQ(outcome.FileErrors, 0);
        EXPECT_EQ(outcome.DirErrors, 0);
        const std::string summary = "Directories:   " + std::to_string(expected.Directories) +
                                    "\r\nFiles Copied:  " + std::to_string(expected.Copied) +
                                    "\r\nFiles Skipped: " + std::to_string(expected.Skipped) +
                                    "\r\nDir. Errors:   0\r\nFile Errors:   0\r\n";
        EXPECT_NE(ReadFile(Log).find(summary), std::string::npos) << ReadFile(Log);
    }

    void ExpectCopiesAndFolderTimes(const Expected& expected)
    {
        for (const std::string& path : expected.Tree) {
            SCOPED_TRACE(path);
            const struct stat source = StatOf(Src + "/" + path);
            const struct stat copy = StatOf(Dst + "/" + path);
            EXPECT_EQ(copy.st_mtim.tv_sec, source.st_mtim.tv_sec);
            EXPECT_EQ(copy.st_mtim.tv_nsec, source.st_mtim.tv_nsec);
            EXPECT_EQ(copy.st_mode, source.st_mode);
            if (path.back() == '/') {
                // Listing a source folder moves its access time; the copy has the moved one.
                EXPECT_EQ(copy.st_atim.tv_sec, source.st_atim.tv_sec);
                EXPECT_EQ(copy.st_atim.tv_nsec, source.st_atim.tv_nsec);
            } else {
                // Reading a source file moves its access time; the copy has the one from before.
                EXPECT_EQ(copy.st_atim.tv_sec, source.st_mtim.tv_sec);
                EXPECT_EQ(copy.st_atim.tv_nsec, source.st_mtim.tv_nsec);
                EXPECT_EQ(ReadFile(Dst + "/" + path), ReadFile(Src + "/" + path));
            }
        }
    }

    std::map<std::string, std::map<std::string, Kind>> Kinds; // day folder -> name -> kind
};

TEST_F(RealTreeTest, FirstRunCopiesTheWindowInNameOrder)
{
    const Expected expected = Expect(false);
    ASSERT_EQ(expected.Copied, 8); // every recording of the window, and each XML companion after it
    const TRunOutcome outcome = Run(kWindow);
    ExpectRunGave(expected, outcome);
    // Times first: listing a destination folder would move its access time.
    ExpectCopiesAndFolderTimes(expected);
    EXPECT_EQ(TreeOf(Dst), expected.Tree);
    // An empty channel has no destination folder to carry times to, and makes none.
    EXPECT_FALSE(PathExists(Dst + "/CH03"));
}

TEST_F(RealTreeTest, SecondRunRightAfterSkipsEveryRecordingAndPassesOverXml)
{
    Run(kWindow);
    const Expected first = Expect(false);
    const Expected expected = Expect(true);
    const TRunOutcome outcome = Run(kWindow);
    ExpectRunGave(expected, outcome);
    ExpectCopiesAndFolderTimes(first);
    EXPECT_EQ(TreeOf(Dst), first.Tree);
}

} // namespace
} // namespace quenby
