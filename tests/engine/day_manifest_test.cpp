// A day folder's manifest on a real folder while a run changes it: lines that go before their
// names are written again, lines added once copies have their names, the settled order at the
// day's end, and a manifest that cannot be written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "day_manifest.h"
#include "digest_of.h"
#include "local_destination.h"
#include "manifest_text.h"
#include "sha256.h"
#include "temp_dir.h"
#include "tree.h"

namespace quenby {
namespace {

using test::DigestOf;

class DayManifestTest : public ::testing::Test {
protected:
    DayManifestTest() { EXPECT_EQ(Day.Open(Dir.Path()), 0); }

    std::string Text() const { return test::ReadFile(Manifest); }

    test::TempDir Dir;
    std::string Manifest = Dir / ".quenby.sha256";
    TFolderHandle Day;
    TLocalDestination Destination;
    TDayManifest Lines;
};

TEST_F(DayManifestTest, ALineGoesBeforeItsNameIsWrittenAgainAndSettlesInItsOldPlace)
{
    // Lines it does not read are kept as they are; a last line without its line feed gets one.
    test::WriteFile(Manifest, ManifestLine(DigestOf("1"), "b") + ManifestLine(DigestOf("2"), "a\nz") + "# note\n" +
                                  ManifestLine(DigestOf("3"), "c") + "junk");
    ASSERT_FALSE(Lines.Load(Destination, Day).Failed());
    TSha256Digest listed{};
    ASSERT_TRUE(Lines.LineOf("b", listed));
    EXPECT_EQ(listed, DigestOf("1"));
    ASSERT_TRUE(Lines.LineOf("a\nz", listed)) << "an escaped name";
    EXPECT_EQ(listed, DigestOf("2"));
    EXPECT_FALSE(Lines.Lists("junk"));

    bool safe = false;
    ASSERT_FALSE(Lines.Drop({"b", "d"}, safe).Failed());
    EXPECT_TRUE(safe);
    // On the disk at once: a kill from here on leaves no line for b.
    EXPECT_EQ(Text(), ManifestLine(DigestOf("2"), "a\nz") + "# note\n" + ManifestLine(DigestOf("3"), "c") + "junk\n");
    EXPECT_FALSE(Lines.Lists("b"));
    EXPECT_TRUE(Lines.Lists("c"));

    ASSERT_FALSE(Lines.Add({{"d", DigestOf("4")}, {"b", DigestOf("5")}}).Failed());
    ASSERT_TRUE(Lines.LineOf("b", listed));
    EXPECT_EQ(listed, DigestOf("5"));
    EXPECT_EQ(Text(), ManifestLine(DigestOf("2"), "a\nz") + "# note\n" + ManifestLine(DigestOf("3"), "c") + "junk\n" +
                          ManifestLine(DigestOf("4"), "d") + ManifestLine(DigestOf("5"), "b"));

    ASSERT_FALSE(Lines.Settle().Failed());
    EXPECT_EQ(Text(), ManifestLine(DigestOf("5"), "b") + ManifestLine(DigestOf("2"), "a\nz") + "# note\n" +
                          ManifestLine(DigestOf("3"), "c") + "junk\n" + ManifestLine(DigestOf("4"), "d"));
    EXPECT_EQ(test::ListNames(Dir.Path()), std::vector<std::string>{".quenby.sha256"}) << "a temporary file is left";
}

TEST_F(DayManifestTest, ADroppedLineThatComesNotBackStaysAwayAndAnUntouchedDayIsNotWritten)
{
    test::WriteFile(Manifest, ManifestLine(DigestOf("1"), "a") + ManifestLine(DigestOf("2"), "b"));
    const auto written = [this] { return test::StatOf(Manifest).st_ino; };
    const ino_t before = written();
    ASSERT_FALSE(Lines.Load(Destination, Day).Failed());
    ASSERT_FALSE(Lines.Settle().Failed());
    EXPECT_EQ(written(), before) << "nothing changed, nothing written";

    bool safe = false;
    ASSERT_FALSE(Lines.Drop({"a"}, safe).Failed());
    ASSERT_FALSE(Lines.Settle().Failed());
    EXPECT_EQ(Text(), ManifestLine(DigestOf("2"), "b"));
}

TEST_F(DayManifestTest, AManifestThatCannotBeWrittenIsRemovedSoThatNoLineOutlivesItsCopy)
{
    test::WriteFile(Manifest, ManifestLine(DigestOf("1"), "a") + ManifestLine(DigestOf("2"), "b"));
    ASSERT_FALSE(Lines.Load(Destination, Day).Failed());
    // Something in the temporary file's place: the new manifest cannot be written.
    test::MakeDirs(Dir / ".quenby.sha256.tmp/inside");
    bool safe = false;
    EXPECT_TRUE(Lines.Drop({"a"}, safe).Failed());
    EXPECT_TRUE(safe);
    EXPECT_FALSE(test::PathExists(Manifest));
    EXPECT_FALSE(Lines.HasLines());
    // The copies named afterwards are left without lines, for a later run to prove.
    EXPECT_TRUE(Lines.Add({{"a", DigestOf("3")}}).Failed());
    EXPECT_FALSE(test::PathExists(Manifest));
}

TEST_F(DayManifestTest, NamesAreFoundInAnyOrderOfTheFileAndOfTheQuestions)
{
    // Written by hand out of name order, with a name twice: the first line counts.
    test::WriteFile(Manifest, ManifestLine(DigestOf("3"), "c") + ManifestLine(DigestOf("1"), "a") +
                                  ManifestLine(DigestOf("2"), "b") + ManifestLine(DigestOf("9"), "a"));
    ASSERT_FALSE(Lines.Load(Destination, Day).Failed());
    TSha256Digest listed{};
    for (const char* name : {"a", "b", "c", "b", "a", "c", "c"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Lines.LineOf(name, listed));
        EXPECT_EQ(listed, DigestOf(name[0] == 'a' ? "1" : (name[0] == 'b' ? "2" : "3")));
    }
    for (const char* name : {"0", "aa", "B", "d"}) {
        EXPECT_FALSE(Lines.Lists(name)) << name;
    }
}

TEST_F(DayManifestTest, AManifestThatCannotBeReadIsAFailureAndNoneIsNoLines)
{
    EXPECT_FALSE(Lines.Load(Destination, Day).Failed());
    EXPECT_FALSE(Lines.HasLines());
    test::MakeDirs(Manifest);
    EXPECT_TRUE(Lines.Load(Destination, Day).Failed());
    EXPECT_FALSE(Lines.HasLines());
}

} // namespace
} // namespace quenby
