// The manifest's lines as sha256sum writes and reads them, and the digest of known texts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <vector>

#include "digest_of.h"
#include "manifest_text.h"
#include "sha256.h"
#include "temp_dir.h"
#include "tree.h"

namespace quenby {
namespace {

using test::DigestOf;

// Checks SHA-256 digests against known values and takes file names through a manifest line and
// back. DigestOf gives the digest, ManifestLine joins its hex form to the name, and
// ParseManifestLine must return both unchanged.
TEST(ManifestTest, DigestsOfKnownTexts)
{
    EXPECT_EQ(DigestHex(DigestOf("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(DigestHex(DigestOf("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Fed in pieces, and the object reused after Final.
    TSha256 digest;
    digest.Update("a", 1);
    digest.Update("bc", 2);
    EXPECT_EQ(digest.Final(), DigestOf("abc"));
    // No reset call stands between: Final itself must leave the object ready for a new text.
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
    // A backslash, line feed or carriage return in the name is escaped, and a backslash before the
    // digest marks such a line. Other bytes pass as they are, so " leading" shows three spaces:
    // two separators and its own.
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
        // The parser takes the line without its closing line feed.
        ASSERT_TRUE(ParseManifestLine(std::string_view(c.Line).substr(0, c.Line.size() - 1), read, name));
        EXPECT_EQ(read, digest);
        EXPECT_EQ(name, c.Name);
    }
}

} // namespace
} // namespace quenby
