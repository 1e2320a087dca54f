// The manifest's lines as sha256sum writes and reads them, the digest of known texts, and the
// update of a day folder's manifest on a real folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <vector>

#include "day_manifest.h"
#include "manifest_text.h"
#include "sha256.h"
#include "temp_dir.h"
#include "tree.h"

namespace quenby {
namespace {

TSha256Digest DigestOf(std::string_view text)
{
    TSha256 digest;
    digest.Update(text.data(), text.size());
    return digest.Final();
}

TEST(ManifestTest, DigestsOfKnownTexts)
{
    EXPECT_EQ(DigestHex(DigestOf("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(DigestHex(DigestOf("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Fed in pieces, and the object reused after Final.
    TSha256 digest;
    digest.Update("a", 1);
    digest.Update("bc", 2);
    EXPECT_EQ(digest.Final(), DigestOf("abc"));
    digest.Update("abc", 3);
    EXPECT_EQ(digest.Final(), DigestOf("abc"));
}

TEST(ManifestTest, LinesAsSha256sumWritesThem)
{
    const TSha256Digest digest = DigestOf("abc");
    const std::string hex = DigestHex(digest);
    struct Case {
        std::string Name;
        std::string Line;
    };
    const Case cases[] = {
        {"120000.wav", hex + "  120000.wav\n"},
        {"with spaces.wav", hex + "  with spaces.wav\n"},
        {"bad\xff.wav", hex + "  bad\xff.wav\n"},
        {" leading", hex + "   leading\n"},
        {"line\nbreak", "\\" + hex + "  line\\nbreak\n"},
        {"back\\slash", "\\" + hex + "  back\\\\slash\n"},
        {"carriage\rreturn", "\\" + hex + "  carriage\\rreturn\n"},
        {"all\\\n\r", "\\" + hex + "  all\\\\\\n\\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ManifestLine(digest, c.Name), c.Line);
        TSha256Digest read{};
        std::string name;
        ASSERT_TRUE(ParseManifestLine(std::string_view(c.Line).substr(0, c.Line.size() - 1), read, name));
        EXPECT_EQ(read, digest);
        EXPECT_EQ(name, c.Name);
    }
}

TEST(ManifestTest, UpdateReplacesTheLinesOfCopiesAndKeepsTheRest)
{
    test::TempDir dir;
    TFolderHandle day;
    ASSERT_EQ(day.Open(dir.Path()), 0);
    const std::string manifest = dir / ".quenby.sha256";

    ASSERT_EQ(UpdateDayManifest(day, {{"b", DigestOf("1")}, {"a\nz", DigestOf("2")}}), 0);
    EXPECT_EQ(test::ReadFile(manifest), ManifestLine(DigestOf("1"), "b") + ManifestLine(DigestOf("2"), "a\nz"));

    // Lines it does not read are kept as they are, a last line without its line feed gets one.
    test::WriteFile(manifest, test::ReadFile(manifest) + "# note\n" + ManifestLine(DigestOf("3"), "c") + "junk");
    ASSERT_EQ(UpdateDayManifest(day, {{"d", DigestOf("4")}, {"b", DigestOf("5")}}), 0);
    EXPECT_EQ(test::ReadFile(manifest), ManifestLine(DigestOf("5"), "b") + ManifestLine(DigestOf("2"), "a\nz") +
                                            "# note\n" + ManifestLine(DigestOf("3"), "c") + "junk\n" +
                                            ManifestLine(DigestOf("4"), "d"));
    EXPECT_EQ(test::ListNames(dir.Path()), std::vector<std::string>{".quenby.sha256"}) << "a temporary file is left";

    // A manifest that cannot be read is left alone, and the update fails.
    ASSERT_EQ(::unlink(manifest.c_str()), 0);
    ASSERT_EQ(::mkdir(manifest.c_str(), 0755), 0);
    EXPECT_NE(UpdateDayManifest(day, {{"b", DigestOf("1")}}), 0);
    EXPECT_EQ(test::ListNames(dir.Path()), std::vector<std::string>{".quenby.sha256"});
}

} // namespace
} // namespace quenby
