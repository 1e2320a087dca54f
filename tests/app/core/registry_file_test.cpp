// The settings file's text: what is read, what is skipped, and what is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include "allocation_count.h"
#include "registry_file.h"
#include "utf8_text.h"

namespace quenby::app {
namespace {

// Drives FormatRegistryFile and ParseRegistryFile as a pair, wholly in memory. Section builds the
// text a key's values should give, Utf16 builds the bytes a string value should hold, and
// ExpectSameValues compares parsed lists in order. Several tests feed the writer's output back to
// the reader, so a change to the syntax has to reach both functions together. Later tests bound
// the size of one value, count the allocations of a read and try thousands of damaged texts. Both
// functions get this key with its root name, and its backslashes are doubled only for C++.
const std::string kKey = "HKEY_CURRENT_USER\\Software\\Velquist, Inc.\\Quenby";

// The body brings its own line ends. Nothing is added after it, so a test can end the text in the
// middle of a line.
std::string Section(const std::string& body)
{
    return "Windows Registry Editor Version 5.00\n\n[" + kKey + "]\n" + body;
}

// Gives a string value's bytes as the registry holds them, little-endian and with the NUL counted
// in: "a" becomes 61 00 00 00, and empty text becomes 00 00.
std::string Utf16(const std::string& text, bool terminated = true)
{
    std::string data = TextToUtf16Le(text);
    if (terminated) {
        data.append(2, '\0');
    }
    return data;
}

// Order counts as well as content, because values are compared position by position. Types and
// bytes are compared raw, so a string that lost its NUL differs from one that kept it.
void ExpectSameValues(const TRegValues& actual, const TRegValues& expected)
{
    // Stops before the loop could index past the shorter list. ASSERT returns from this helper
    // only, and the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(expected[i].Name);
        EXPECT_EQ(actual[i].Name, expected[i].Name);
        EXPECT_EQ(actual[i].Type, expected[i].Type);
        EXPECT_EQ(actual[i].Data, expected[i].Data);
    }
}

TEST(RegistryFileTest, WritesTheExportSyntax)
{
    // Data is little-endian, so 0a 00 00 00 is written as dword:0000000a, while binary bytes are
    // listed in stored order. The lengths are given to std::string because a literal full of NULs
    // would otherwise end at the first one.
    const TRegValues values = {
        {"Source Path", RegType::String, Utf16("/srv/recordings")},
        {"Maximum Days", RegType::Dword, std::string("\x0a\0\0\0", 4)},
        {"Start Date", RegType::Binary, std::string("\0\0\0\0\x60\xa4\xe6\x40", 8)},
        {"Use Date/Time", RegType::Dword, std::string(4, '\0')},
    };
    // The whole text is compared, so this also fixes the order of the values, the bare \n line
    // ends and the blank line that closes the section.
    EXPECT_EQ(FormatRegistryFile(kKey, values), "Windows Registry Editor Version 5.00\n"
                                                "\n"
                                                "[HKEY_CURRENT_USER\\Software\\Velquist, Inc.\\Quenby]\n"
                                                "\"Source Path\"=\"/srv/recordings\"\n"
                                                "\"Maximum Days\"=dword:0000000a\n"
                                                "\"Start Date\"=hex:00,00,00,00,60,a4,e6,40\n"
                                                "\"Use Date/Time\"=dword:00000000\n"
                                                "\n");
}

TEST(RegistryFileTest, WritesEachTypeInItsForm)
{
    struct Case {
        TRegValue Value;
        const char* Line;
    };
    // The form follows the data as well as the type. A Dword gets the dword: form with exactly
    // four bytes, so two bytes fall back to hex(4), and type 11 shows that the number in brackets
    // is itself hexadecimal (b). A byte that is not UTF-8 is held as the unit 0xDC00 plus the
    // byte, so e9 becomes DCE9 and is listed as e9,dc. An empty name is written as @ without
    // quotes.
    const Case cases[] = {
        {{"Path", RegType::String, Utf16("C:\\Logs\\\"q\".log")}, "\"Path\"=\"C:\\\\Logs\\\\\\\"q\\\".log\""},
        {{"Empty", RegType::String, Utf16("")}, "\"Empty\"=\"\""},
        {{"Umlaut", RegType::String, Utf16("/srv/M\xc3\xbcller")}, "\"Umlaut\"=\"/srv/M\xc3\xbcller\""},
        // Cannot stand on one quoted line: line break, a byte that is not UTF-8, no terminator.
        {{"Lines", RegType::String, Utf16("a\nb")}, "\"Lines\"=hex(1):61,00,0a,00,62,00,00,00"},
        {{"Latin1", RegType::String, Utf16("\xe9")}, "\"Latin1\"=hex(1):e9,dc,00,00"},
        {{"Bare", RegType::String, std::string("a\0", 2)}, "\"Bare\"=hex(1):61,00"},
        {{"Expand", RegType::ExpandString, Utf16("%HOME%")},
         "\"Expand\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00"},
        {{"Short", RegType::Dword, std::string("\x01\x02", 2)}, "\"Short\"=hex(4):01,02"},
        {{"Minus", RegType::Dword, std::string("\xff\xff\xff\xff", 4)}, "\"Minus\"=dword:ffffffff"},
        {{"NoBytes", RegType::Binary, ""}, "\"NoBytes\"=hex:"},
        {{"Qword", 11, std::string(8, '\x01')}, "\"Qword\"=hex(b):01,01,01,01,01,01,01,01"},
        {{"", RegType::String, Utf16("default")}, "@=\"default\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        const std::string text = FormatRegistryFile(kKey, {c.Value});
        // The first newline ends the value's line and the second is the blank line after the
        // section.
        EXPECT_EQ(text, Section(std::string(c.Line) + "\n\n"));
        // Reading back must restore type and length exactly: the two-byte Dword stays two bytes
        // and is not padded to four, and the string without a NUL does not gain one.
        ExpectSameValues(ParseRegistryFile(text, kKey), {c.Value});
    }
}

TEST(RegistryFileTest, ReadsEveryFormOfValue)
{
    // Packs the variations a reader must accept into one text: a UTF-8 byte order mark, \r\n line
    // ends, a key in another case, DWORD in capitals with a single digit, hex data continued after
    // a backslash, a comment line, and spaces around the name, the equals sign and the value.
    const std::string text = "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
                             "\r\n"
                             "[hkey_current_user\\software\\velquist, inc.\\quenby]\r\n"
                             "\"Source Path\"=\"/srv/a \\\"b\\\" \\\\c\"\r\n"
                             "\"Maximum Days\"=DWORD:A\r\n"
                             "\"Start Date\"=hex:00,00,00,00,60,a4,\\\r\n"
                             "  e6,40\r\n"
                             "\"Log File\"=hex(2):2f,00,6c,00,00,00,41,00\r\n"
                             "; a comment\r\n"
                             "  \"Spaced\" = dword:00000001  \r\n"
                             "@=\"default\"\r\n"
                             "\"Other\"=hex(7):\r\n";
    const TRegValues values = ParseRegistryFile(text, kKey);
    // Values come out in the order of their lines. "Log File" keeps all eight bytes, even the 41
    // 00 behind its NUL, since the parser does not cut strings. Type 7 has no named form here, yet
    // its number is kept along with its empty data.
    ExpectSameValues(values, {
                                 {"Source Path", RegType::String, Utf16("/srv/a \"b\" \\c")},
                                 {"Maximum Days", RegType::Dword, std::string("\x0a\0\0\0", 4)},
                                 {"Start Date", RegType::Binary, std::string("\0\0\0\0\x60\xa4\xe6\x40", 8)},
                                 {"Log File", RegType::ExpandString, std::string("/\0l\0\0\0A\0", 8)},
                                 {"Spaced", RegType::Dword, std::string("\x01\0\0\0", 4)},
                                 {"", RegType::String, Utf16("default")},
                                 {"Other", 7, ""},
                             });
}

TEST(RegistryFileTest, ReadsAFileSavedAsUtf16)
{
    const std::string utf8 = Section("\"Source Path\"=\"/srv/\xe2\x82\xac\"\r\n");
    // The mark FF FE is what tells the reader that the rest is UTF-16. The euro sign, three bytes
    // in UTF-8, is the single unit 20AC here and must come back as the same value a UTF-8 file
    // would give.
    const std::string utf16 = "\xFF\xFE" + TextToUtf16Le(utf8);
    ExpectSameValues(ParseRegistryFile(utf16, kKey), {{"Source Path", RegType::String, Utf16("/srv/\xe2\x82\xac")}});
}

TEST(RegistryFileTest, SkipsLinesThatCannotBeParsed)
{
    // Limits shown by these lines: a dword has one to eight hex digits and no sign, a hex byte has
    // no more than two digits, and a comma must be followed by another byte or a continuation.
    // "[unclosed section" must not end the current section, or "After" would be lost with it. A
    // carriage return inside a name spoils the line, although one at the end of a line is
    // accepted.
    const char* badLines[] = {
        "\"A\"=\"unterminated",
        "\"A\"=\"bad escape \\n\"",
        "\"A\"=\"text\" trailing",
        "\"A\"=dword:",
        "\"A\"=dword:123456789",
        "\"A\"=dword:12g4",
        "\"A\"=dword:-1",
        "\"A\"=hex:0g",
        "\"A\"=hex:001",
        "\"A\"=hex:01,,02",
        "\"A\"=hex:01,",
        "\"A\"=hex(1:00",
        "\"A\"=hex():00",
        "\"A\"=hex(123456789):00",
        "\"A\"=-",
        "\"A\"=",
        "\"A\"=something",
        "\"A\"",
        "A=\"no quotes around the name\"",
        "\"A=\"x\"",
        "\"A\r\"=dword:00000001",
        "[unclosed section",
        "\x01\x02\xff\xfe\x80 binary",
    };
    for (const char* line : badLines) {
        SCOPED_TRACE(line);
        // The bad line stands between two good ones, so the test also shows that reading resumes
        // at the next line. An unterminated quote, for example, must not swallow "After".
        const std::string text = Section("\"Before\"=dword:00000001\n" + std::string(line) + "\n\"After\"=\"x\"\n");
        const TRegValues values = ParseRegistryFile(text, kKey);
        // Has to stop the test on a wrong count, because the next lines index both values.
        ASSERT_EQ(values.size(), 2U);
        EXPECT_EQ(values[0].Name, "Before");
        EXPECT_EQ(values[1].Name, "After");
    }
}

// A settings file cut short at any byte yields only values that the whole file holds, never the
// front part of one ("dword:0000" of "dword:0000000a", a date missing its last digit).
TEST(RegistryFileTest, FileCutShortAnywhereYieldsNoPartOfAValue)
{
    const TRegValues whole = {
        {"Source Path", RegType::String, Utf16("/srv/recordings")},
        {"Maximum Days", RegType::Dword, std::string("\x1e\0\0\0", 4)},
        {"Start Date", RegType::Binary, std::string("\0\0\0\0\x60\xa4\xe6\x40", 8)},
        {"Log File", RegType::ExpandString, Utf16("/var/log/quenby.log")},
        {"Use Date/Time", RegType::Dword, std::string("\x01\0\0\0", 4)},
    };
    std::string text = FormatRegistryFile(kKey, whole);
    // A long binary value written over continued lines, as an export writes it.
    text.insert(text.find("\"Log File\""), "\"Window\"=hex:01,02,03,04,\\\n  05,06,07,08\n");
    // "Window" goes to the end here although it stands before "Log File" in the text. That is
    // harmless, since the search below ignores order.
    TRegValues expected = whole;
    expected.push_back({"Window", RegType::Binary, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)});
    // Runs from the empty text up to and including the uncut one.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        SCOPED_TRACE(text.substr(0, cut));
        // Losing values to a cut is fine and only what is found gets checked. A cut after
        // "dword:0000001" is the telling one: those seven digits would be a valid line if a
        // newline followed, giving 1 where the whole file holds 0x1e (30). A last line without its
        // line end therefore cannot simply be taken as it stands.
        for (const TRegValue& found : ParseRegistryFile(text.substr(0, cut), kKey)) {
            const auto same = std::find_if(expected.begin(), expected.end(), [&](const TRegValue& value) {
                return value.Name == found.Name && value.Type == found.Type && value.Data == found.Data;
            });
            EXPECT_NE(same, expected.end()) << found.Name;
        }
        // Ends at the first failing cut, so that its trace is not buried under those of the longer
        // texts.
        if (testing::Test::HasFailure()) {
            break;
        }
    }
    // Without this a parser that returned nothing at all would pass the loop above.
    EXPECT_EQ(ParseRegistryFile(text, kKey).size(), expected.size());
}

TEST(RegistryFileTest, ContinuedHexDataThatNeverEndsIsSkipped)
{
    // The backslash promises another line that never comes, once with a line end behind it and
    // once without. The byte 01 already read must not be kept as a shorter value.
    EXPECT_TRUE(ParseRegistryFile(Section("\"A\"=hex:01,\\\n"), kKey).empty());
    EXPECT_TRUE(ParseRegistryFile(Section("\"A\"=hex:01,\\"), kKey).empty());
}

TEST(RegistryFileTest, OnlyTheKeysOwnSectionCounts)
{
    // Values before the first section belong to no key, and a subkey does not count merely because
    // its name begins with the key's. A section for the same key that appears again later adds to
    // the first, so "Inside" and "Again" remain, in that order.
    const std::string text = "\"Outside\"=dword:00000001\n"
                             "[HKEY_CURRENT_USER\\Software\\Velquist, Inc.\\Quenby\\Sub]\n"
                             "\"Sub\"=dword:00000002\n"
                             "[" +
                             kKey +
                             "]\n"
                             "\"Inside\"=dword:00000003\n"
                             "[HKEY_CURRENT_USER\\Software\\Other]\n"
                             "\"Other\"=dword:00000004\n"
                             "[" +
                             kKey +
                             "]\n"
                             "\"Again\"=dword:00000005\n";
    const TRegValues values = ParseRegistryFile(text, kKey);
    ASSERT_EQ(values.size(), 2U);
    EXPECT_EQ(values[0].Name, "Inside");
    EXPECT_EQ(values[1].Name, "Again");
}

TEST(RegistryFileTest, ALaterLineReplacesTheValueWhateverTheNamesCase)
{
    // The replacement covers type and data together: the dword 1 becomes the string "15", and the
    // list still holds one entry.
    const TRegValues values =
        ParseRegistryFile(Section("\"Maximum Days\"=dword:00000001\n\"MAXIMUM DAYS\"=\"15\"\n"), kKey);
    ASSERT_EQ(values.size(), 1U);
    EXPECT_EQ(values[0].Type, RegType::String);
    EXPECT_EQ(values[0].Data, Utf16("15"));
}

TEST(RegistryFileTest, AValueLargerThanTheRegistryAllowsCountsAsMissing)
{
    const std::string atLimit(kMaxValueBytes / 2 - 1, 'x'); // with its NUL, exactly the limit as UTF-16
    // One character more than atLimit. With a limit of 1000 bytes, 499 characters take 998 bytes
    // plus 2 for the NUL and fit, while 500 take 1002 and do not.
    const std::string overLimit(kMaxValueBytes / 2, 'x');
    // Lists the given number of bytes as "ab,ab,...". When continued, a line break comes before
    // every 25th index: the 26th byte (i = 25) starts a new line, and its comma stays in front of
    // the backslash as the syntax needs.
    const auto hexOf = [](std::size_t bytes, bool continued) {
        std::string list;
        for (std::size_t i = 0; i < bytes; ++i) {
            list += i == 0 ? "" : (continued && i % 25 == 0 ? ",\\\n  " : ",");
            list += "ab";
        }
        return list;
    };
    struct Case {
        const char* What;
        std::string Line;
        bool Kept;
    };
    // The limit applies to the decoded data, not to the length of the line. Each pair of
    // backslashes yields one character, so the escaped case decodes to as many characters as
    // overLimit has and is dropped for the same reason. Binary data has no NUL to allow for, so
    // kMaxValueBytes bytes just fit and one more does not.
    const Case cases[] = {
        {"text at the limit", "\"Big\"=\"" + atLimit + "\"", true},
        {"text over the limit", "\"Big\"=\"" + overLimit + "\"", false},
        {"escaped text over the limit", "\"Big\"=\"" + std::string(overLimit.size() * 2, '\\') + "\"", false},
        {"binary at the limit", "\"Big\"=hex:" + hexOf(kMaxValueBytes, false), true},
        {"binary over the limit", "\"Big\"=hex:" + hexOf(kMaxValueBytes + 1, false), false},
        {"continued binary over the limit", "\"Big\"=hex(2):" + hexOf(kMaxValueBytes + 1, true), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // The values around it are read either way.
        const TRegValues values =
            ParseRegistryFile(Section("\"Before\"=dword:1\n" + c.Line + "\n\"After\"=dword:2\n"), kKey);
        ASSERT_EQ(values.size(), c.Kept ? 3U : 2U);
        EXPECT_EQ(values.front().Name, "Before");
        EXPECT_EQ(values.back().Name, "After");
        if (c.Kept) {
            // "Big" is the middle value when kept. Both kept cases are built to land exactly on
            // the limit, so a shortened value would show here.
            EXPECT_EQ(values[1].Data.size(), kMaxValueBytes);
        }
    }
}

// Memory in proportion to the text, whatever the shape of its values: an allocation count stands
// in for a clock, so a way of reading that copies a growing value per line, or keeps a long value
// many times over, fails here on any machine.
TEST(RegistryFileTest, ReadingTakesMemoryInProportionToTheText)
{
    std::string manyNames;
    for (int i = 0; i < 100'000; ++i) {
        manyNames += "\"Value " + std::to_string(i) + "\"=dword:" + std::to_string(i % 10) + "\n";
    }
    // One byte, then 100,000 lines of four, make a single value of 400,001 bytes. A reader that
    // copied the value so far at each line would allocate far more than the budget below.
    std::string continued = "\"Long\"=hex:00";
    for (int line = 0; line < 100'000; ++line) {
        continued += ",\\\n  01,02,03,04";
    }
    struct Case {
        const char* What;
        std::string Body;
        // The number of values expected, which also scales both budgets below.
        std::size_t Values;
    };
    const Case cases[] = {
        {"one long text, over the limit", "\"Log File\"=\"" + std::string(15'000'000, 'x') + "\"\n", 0},
        {"one long text under the limit", "\"Log File\"=\"" + std::string(kMaxValueBytes / 2 - 1, 'x') + "\"\n", 1},
        {"binary continued over many lines", continued + "\n", 1},
        {"many names", manyNames, 100'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // The text is built before the counter exists and the count is taken before the checks, so
        // neither the test's own strings nor its messages are charged to the parser.
        const std::string text = Section(c.Body);
        test::CountAllocations counter;
        const TRegValues values = ParseRegistryFile(text, kKey);
        const test::Allocations counted = counter.Counted();
        EXPECT_EQ(values.size(), c.Values);
        // A line costs a few growing (doubling) buffers, a small multiple of its text; a value costs its slot
        // and its index entry, a few hundred bytes.
        EXPECT_LE(counted.Bytes, 6 * text.size() + 400 * c.Values) << counted.Bytes << " bytes for " << text.size();
        // The allowance for calls does not grow with the number of lines in a value. The continued
        // binary value gets 8 * 1 + 100 = 108 calls for its 100,000 lines, so even one allocation
        // per line would fail.
        EXPECT_LE(counted.Calls, 8 * c.Values + 100) << counted.Calls << " allocations";
    }
}

TEST(RegistryFileTest, TextSurvivesTheTripThroughUtf16)
{
    // Holds what a plain conversion would lose: a character that needs a surrogate pair, stray
    // bytes, a surrogate spelled out in UTF-8 bytes, sequences cut off in the middle, and a NUL
    // inside the text. The length 10 keeps the part behind that NUL.
    const std::string samples[] = {
        "plain", "/srv/M\xc3\xbcller", "\xf0\x9f\x8e\xb5 music",       "\xff\xfe\x80", "\xed\xa0\x80 surrogate bytes",
        "\xc3",  "a\xe2\x82",          std::string("nul\0inside", 10),
    };
    for (const std::string& text : samples) {
        SCOPED_TRACE(text);
        // The false turns off stopping at the first NUL, which the last sample needs in order to
        // return whole.
        EXPECT_EQ(Utf16LeToText(TextToUtf16Le(text), false), text);
    }
    // The text ends at its first NUL; a lone surrogate of a foreign writer becomes U+FFFD.
    EXPECT_EQ(Utf16LeToText(std::string("a\0\0\0b\0", 6)), "a");
    // The bytes 00 d8 are the unit D800, a high surrogate with no partner. It is not one of the
    // DCxx units that stand for a raw byte, so there is no byte to restore, and the x behind it
    // must survive.
    EXPECT_EQ(Utf16LeToText(std::string("\x00\xd8x\0", 4)), "\xef\xbf\xbdx");
    EXPECT_EQ(Utf16LeToText(std::string("a\0b", 3)), "a"); // an odd last byte is dropped
}

// Whatever the bytes, parsing never fails, and what it found is written and read back unchanged.
TEST(RegistryFileTest, DamagedFilesNeverBreakTheParser)
{
    const std::string valid = FormatRegistryFile(kKey, {
                                                           {"Source Path", RegType::String, Utf16("/srv/rec")},
                                                           {"Maximum Days", RegType::Dword, std::string(4, '\x0a')},
                                                           {"Start Date", RegType::Binary, std::string(8, '\x40')},
                                                           {"Log File", RegType::ExpandString, Utf16("/l")},
                                                       });
    // The fixed seed gives the same texts on each run, so a failing round can be repeated by its
    // number.
    std::mt19937 random(12345);
    for (int round = 0; round < 3000; ++round) {
        std::string text = valid;
        // A third of the rounds is noise, which seldom forms a valid section. The others damage a
        // valid file lightly, so that much of it still parses and there is something to write
        // back.
        if (round % 3 == 0) {
            // Pure noise, weighted towards the characters the syntax uses.
            static constexpr char kAlphabet[] = "\"=[]\\,:hexdword()0123456789abcdef@;\r\n \t\xff\x00";
            text.resize(random() % 400);
            for (char& c : text) {
                // sizeof counts the NUL that ends the literal, and the - 1 leaves that one out.
                // The \x00 written in the alphabet itself can still be drawn.
                c = kAlphabet[random() % (sizeof kAlphabet - 1)];
            }
        } else {
            const int edits = 1 + static_cast<int>(random() % 8);
            // Erasing can empty the text, and the next edit would then compute random() % 0, which
            // is undefined.
            for (int e = 0; e < edits && !text.empty(); ++e) {
                // Drawn anew for each edit, because the one before may have changed the length.
                const std::size_t at = random() % text.size();
                switch (random() % 3) {
                case 0:
                    text[at] = static_cast<char>(random() % 256);
                    break;
                case 1:
                    // A length that runs past the end is cut to what is left, so only the position
                    // has to be valid.
                    text.erase(at, 1 + random() % 20);
                    break;
                default:
                    text.insert(at, 1, static_cast<char>(random() % 256));
                    break;
                }
            }
        }
        const TRegValues values = ParseRegistryFile(text, kKey);
        const std::string rewritten = FormatRegistryFile(kKey, values);
        // Whatever the parser accepts, the writer must be able to express. Odd bytes in a name or
        // an unusual type must come back with the same order, type and data.
        ExpectSameValues(ParseRegistryFile(rewritten, kKey), values);
        if (testing::Test::HasFailure()) {
            ADD_FAILURE() << "round " << round;
            break;
        }
    }
}

} // namespace
} // namespace quenby::app
