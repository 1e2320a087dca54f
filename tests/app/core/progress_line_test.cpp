// The progress line's text: the figures, then as much of the current file as the terminal has room for.
#include <gtest/gtest.h>

#include "progress_line.h"

namespace quenby::app {
namespace {

TEST(ProgressLineTest, FiguresThenTheFileShortenedFromItsStart)
{
    struct Case {
        int Width;
        std::string Status;
        std::string Expected;
    };
    const std::string figures = "copied 12, skipped 3, errors 1, 01:02:03";
    const Case cases[] = {
        {80, "Copying: /a/b.wav", figures + "  Copying: /a/b.wav"},
        {80, "", figures},
        {50, "Copying: /srv/audio/ch1/20240307/120000_1.wav", figures + "  ....wav"},
        {20, "Copying: /x", "copied 12, skipped "},
        {80, "Copying: /a/new\nline\x01.wav", figures + "  Copying: /a/new?line?.wav"},
        {80, "Copying: /caf\xC3\xA9/bad\xFF.wav", figures + "  Copying: /caf\xC3\xA9/bad?.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Status);
        const std::string line = ProgressLine(12, 3, 1, 3723, c.Status, c.Width);
        EXPECT_EQ(line, c.Expected);
        EXPECT_LT(line.size(), static_cast<std::size_t>(c.Width) + 4);
    }
}

} // namespace
} // namespace quenby::app
