// The order of a folder's entries in the walk, and what the walk makes of it.
#include <gtest/gtest.h>

#include <algorithm>

#include "name_order.h"
#include "walk_fixture.h"

namespace quenby {
namespace {

using namespace test;

TEST(NameOrderTest, LettersFoldToUpperCaseAndCaseOnlyDifferencesFallBackToTheBytes)
{
    struct OrderCase {
        std::string Before;
        std::string After;
    };
    const OrderCase cases[] = {
        {"120000_x.wav", "120000_x.xml"}, // a companion right after its recording
        {"120000_x.WAV", "120000_x.xml"}, // whatever the case of either
        {"120000_x.wav", "120000_x.XML"},
        {"abc", "ABD"}, // folded: ABC < ABD
        {"ABC", "abc"}, // equal but for case: raw bytes, 'A' (0x41) < 'a' (0x61)
        {"aBc", "abc"},
        {"a", "_x"},     // 'a' folds to 'A' (0x41), before '_' (0x5F)
        {"z", "_"},      // and 'z' to 'Z' (0x5A)
        {"abc", "abcd"}, // a prefix first
        {"ab", "ABC"},
        {"\x7F", "\xC3\xA9"}, // bytes above 0x7F compare unsigned
        {"20240101", "20240A01"},
        {"2024120", "20241201"},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.Before + " < " + c.After);
        EXPECT_TRUE(NameOrderLess(c.Before, c.After));
        EXPECT_FALSE(NameOrderLess(c.After, c.Before));
    }
    for (const std::string name : {"", "a", "A", "120000.wav"}) {
        EXPECT_FALSE(NameOrderLess(name, name)) << name;
    }
}

using SortedWalkTest = WalkTest;

TEST_F(SortedWalkTest, ChannelsDaysAndRecordingsAreWalkedInNameOrderWhateverTheListingOrder)
{
    const TRunWindowTexts window{"20240305", "20240307", "000000", "235959"};
    // Created in reverse so that a listing in creation order would be wrong too.
    const std::vector<std::string> files = {
        "ch2/20240306/120000_b.xml", "ch2/20240306/120000_b.wav", "Ch1/20240307/120000_B.wav",
        "Ch1/20240307/120000_b.wav", "Ch1/20240307/120000_a.WAV", "Ch1/20240305/230000.wav",
        "CH1/20240306/100000.wav",
    };
    for (const std::string& file : files) {
        PutFile(Src + "/" + file, file, kFileTime);
    }
    const TRunOutcome outcome = Run(window);
    EXPECT_EQ(outcome.FilesCopied, 7);
    const std::vector<std::string> expected = {
        Timed(Dst + "/CH1/"),          Timed(Dst + "/CH1/20240306/"), Timed("NEW     100000.wav"),
        Timed(Dst + "/Ch1/20240305/"), Timed("NEW     230000.wav"),   Timed(Dst + "/Ch1/20240307/"),
        Timed("NEW     120000_a.WAV"), Timed("NEW     120000_B.wav"), Timed("NEW     120000_b.wav"),
        Timed(Dst + "/ch2/"),          Timed(Dst + "/ch2/20240306/"), Timed("NEW     120000_b.wav"),
        Timed("NEW     120000_b.xml"),
    };
    // The run's list of destination folders ignores case: "Ch1/" counts as the "CH1/" met before.
    EXPECT_EQ(Body(), expected);
    EXPECT_EQ(outcome.Directories, 6);
    EXPECT_EQ(ReadFile(Dst + "/Ch1/20240307/120000_B.wav"), "Ch1/20240307/120000_B.wav");
}

} // namespace
} // namespace quenby
