#include <gtest/gtest.h>

#include "utf8_text.h"

namespace quenby {
namespace {

TEST(Utf8TextTest, CountsCharactersAndInvalidBytesAsOneEach)
{
    EXPECT_EQ(Utf8Length("120000"), 6U);
    EXPECT_EQ(Utf8Length("\xC3\xA9t\xC3\xA9"), 3U); // été
    EXPECT_EQ(Utf8Length("\xFF\xFE"
                         "ab"),
              4U);                         // two stray bytes
    EXPECT_EQ(Utf8Length("\xE2\x82"), 2U); // a cut-off sequence
    EXPECT_EQ(Utf8Prefix("\xC3\xA9"
                         "12345678",
                         6),
              "\xC3\xA9"
              "12345");
    EXPECT_EQ(Utf8Prefix("abc", 6), "abc");
    EXPECT_EQ(Utf8Prefix("\xFF"
                         "1234567",
                         6),
              "\xFF"
              "12345");
}

TEST(Utf8TextTest, LogTextReplacesEachInvalidByteAndEndsLinesWithCrLf)
{
    struct Case {
        std::string In;
        std::string Out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"bad\xFF\xFEname", "bad??name"},
        {"cut\xE2\x82", "cut??"},
        {"overlong\xC0\xAF", "overlong??"},
        {"surrogate\xED\xA0\x80", "surrogate???"},
        {"emoji\xF0\x9F\x8E\xA7", "emoji\xF0\x9F\x8E\xA7"},
        {"two\nlines", "two\r\nlines"},
        {"\n", "\r\n"},
        {"cr\rgoes", "cr?goes"}, // a control byte could move the cursor of whoever reads the log
        {"bell\a\x1b[2J\x7f", "bell??[2J?"},
    };
    for (const auto& c : cases) {
        std::string out;
        AppendLogText(out, c.In);
        EXPECT_EQ(out, c.Out) << c.In;
    }
}

} // namespace
} // namespace quenby
