#include "path_elision.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace quenby::app {
namespace {

// A width of so many bytes: a character of two bytes is wider than one of one, as in a font, and
// half of one would fit where the whole does not.
auto Within(std::size_t width)
{
    return [width](const std::string& text) { return text.size() <= width; };
}

TEST(PathElisionTest, TheFoldersGiveWayFromTheirEndAndTheWordsAndTheNameStay)
{
    const std::string text = "Completed with 1 error: see Z:\\tmp\\logs\\a-long-folder\\run.log";
    struct TCase {
        std::size_t Width;
        std::string Shown;
    };
    const TCase cases[] = {
        {text.size(), text},
        {text.size() + 40, text},
        {text.size() - 1, "Completed with 1 error: see Z:\\tmp\\logs\\a-long-fo...\\run.log"},
        {50, "Completed with 1 error: see Z:\\tmp\\logs...\\run.log"},
        {47, "Completed with 1 error: see Z:\\tmp\\l...\\run.log"},
        {42, "Completed with 1 error: see Z:\\...\\run.log"},
        // Nothing fits: the shortest form, which the bar then clips at its end.
        {10, "Completed with 1 error: see Z:\\...\\run.log"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ElidePathInMiddle(text, Within(c.Width)), c.Shown) << "width " << c.Width;
    }
}

TEST(PathElisionTest, ATextWithoutFoldersToShortenStaysAsItIs)
{
    for (const std::string text : {"Completed: 3 copied, 0 skipped, 0 errors", "see /run.log", "see run.log"}) {
        EXPECT_EQ(ElidePathInMiddle(text, Within(4)), text);
    }
}

TEST(PathElisionTest, SlashesAreSeparatorsAndNoCharacterIsSplit)
{
    // "é" is two bytes: a cut never falls between them.
    const std::string text = "see /var/log/d\xC3\xA9p\xC3\xB4t/run.log";
    EXPECT_EQ(ElidePathInMiddle(text, Within(24)), "see /var/log/.../run.log");
    for (std::size_t width = 0; width < 30; ++width) {
        const std::string shown = ElidePathInMiddle(text, Within(width));
        EXPECT_TRUE(shown.ends_with("/run.log")) << shown;
        EXPECT_TRUE(shown.starts_with("see /")) << shown;
        for (std::size_t i = 0; i + 1 < shown.size(); ++i) {
            const bool lead = static_cast<unsigned char>(shown[i]) == 0xC3;
            const bool follows = (static_cast<unsigned char>(shown[i + 1]) & 0xC0) == 0x80;
            EXPECT_EQ(lead, follows) << "a character split in " << shown;
        }
    }
}

} // namespace
} // namespace quenby::app
