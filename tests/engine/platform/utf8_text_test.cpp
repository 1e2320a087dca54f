/*
 * Checks how text that may not be valid UTF-8 is counted, cut and made fit for the log. Counting
 * and cutting go by character, with an invalid byte taken as one. AppendWithoutControlBytes
 * replaces control and direction characters but keeps invalid bytes, while AppendLogText replaces
 * those too and turns line feeds into CR LF.
 */
#include <gtest/gtest.h>

#include "utf8_text.h"

namespace quenby {
namespace {

TEST(Utf8TextTest, CountsCharactersAndInvalidBytesAsOneEach)
{
    EXPECT_EQ(Utf8Length("120000"), 6U);
    EXPECT_EQ(Utf8Length("\xC3\xA9t\xC3\xA9"), 3U); // été
    // The literal is split because a hex escape takes in every hex digit that follows, so \xFE
    // directly before ab would be read as one escape.
    EXPECT_EQ(Utf8Length("\xFF\xFE"
                         "ab"),
              4U);                         // two stray bytes
    EXPECT_EQ(Utf8Length("\xE2\x82"), 2U); // a cut-off sequence
    // Six characters are seven bytes here: two for the accented letter and five for the digits.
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
    // An invalid sequence gives one mark per byte: the overlong C0 AF gives two, the surrogate ED
    // A0 80 three.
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

namespace quenby {
namespace {

TEST(Utf8TextTest, CharactersThatBreakLinesWorkTerminalsOrTurnTextAroundBecomeOneQuestionMarkEach)
{
    struct HiddenCase {
        const char* Title;
        std::string In;
        std::string Out;
    };
    // A valid character gives one mark whatever its length: C2 85 is two bytes and E2 80 A8 three,
    // yet either becomes a single "?". Neighbours just outside the ranges pin their edges: U+009F
    // goes, U+00A0 stays.
    const HiddenCase cases[] = {
        {"next line U+0085",
         "a\xC2\x85"
         "b",
         "a?b"},
        {"first C1 control U+0080", "\xC2\x80", "?"},
        {"control sequence introducer U+009B", "x\xC2\x9B[2J", "x?[2J"},
        {"last C1 control U+009F", "\xC2\x9F", "?"},
        {"no-break space U+00A0 stays", "\xC2\xA0", "\xC2\xA0"},
        {"line separator U+2028",
         "a\xE2\x80\xA8"
         "b",
         "a?b"},
        {"paragraph separator U+2029", "\xE2\x80\xA9", "?"},
        {"right-to-left override U+202E", "\xE2\x80\xAEvaw.", "?vaw."},
        {"left-to-right embedding U+202A", "\xE2\x80\xAA", "?"},
        {"U+2027 before them stays", "\xE2\x80\xA7", "\xE2\x80\xA7"},
        {"narrow no-break space U+202F stays", "\xE2\x80\xAF", "\xE2\x80\xAF"},
        {"isolates U+2066 and U+2069", "\xE2\x81\xA6x\xE2\x81\xA9", "?x?"},
        {"U+2065 and U+206A stay", "\xE2\x81\xA5\xE2\x81\xAA", "\xE2\x81\xA5\xE2\x81\xAA"},
        {"C0 controls as before", "a\nb\x1B", "a?b?"},
        {"accented letters stay", "caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const HiddenCase& c : cases) {
        SCOPED_TRACE(c.Title);
        std::string parts;
        AppendWithoutControlBytes(parts, c.In);
        EXPECT_EQ(parts, c.Out);
        std::string log;
        // AppendLogText turns a line feed into CR LF, not a mark, so this case hands it the
        // already cleaned "a?b?", which must pass unchanged.
        AppendLogText(log, c.Title == std::string("C0 controls as before") ? c.Out : c.In);
        EXPECT_EQ(log, c.Out);
    }
    // Bytes of invalid UTF-8 are the log's to replace; names keep them until then.
    std::string parts;
    AppendWithoutControlBytes(parts, "\xC2\xFF");
    EXPECT_EQ(parts, "\xC2\xFF");
}

} // namespace
} // namespace quenby
