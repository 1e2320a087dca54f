// Manifest lines read as GNU sha256sum --strict -c (coreutils 9.1) reads them, line by line and in
// bounded memory, and the names a line may give. No system call: built for Windows too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "digest_of.h"
#include "folder_files.h"
#include "manifest_reader.h"
#include "manifest_text.h"
#include "path_text.h"
#include "sha256.h"

namespace quenby {
namespace {

using test::DigestOf;

// The rows below share this one digest, so what was parsed can be checked against DigestOf("abc")
// whatever the line's form.
const std::string kHex = DigestHex(DigestOf("abc"));

std::string Upper(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'f') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

// Each manifest as lines; what each line reads as: "<pass>" for a line passed over, "!" for a bad
// line, else the name.
struct Case {
    const char* What;
    std::vector<std::string> Lines;
    // Pairs with Lines by index. An empty string here is a checksum line with an empty name, not a
    // line passed over.
    std::vector<std::string> Read;
};

TEST(ManifestParseTest, LinesReadAsSha256sumReadsThem)
{
    const std::string& h = kHex;
    // A leading backslash turns escapes on: without it, a\x is kept as written, with it the line
    // is bad. Digits plus one blank are too short, but digits plus two blanks give the name " ",
    // as nothing would follow a mark. Line order counts in the last rows but one: if the first
    // checksum line has no mark, a later "  b" reads as " b"; after a line with a mark, a line
    // without one is bad.
    const Case cases[] = {
        {"text and binary marks", {h + "  a.wav", h + " *b.wav"}, {"a.wav", "b.wav"}},
        {"upper-case digits", {Upper(h) + "  a"}, {"a"}},
        {"one trailing CR dropped", {h + "  a\r", h + "  b\r\r"}, {"a", "b\r"}},
        {"empty lines and comments",
         {"", "\r", "# note", "#" + h + "  a", h + "  a"},
         {"<pass>", "<pass>", "<pass>", "<pass>", "a"}},
        {"a blank before # is no comment", {" # note", h + "  a"}, {"!", "a"}},
        {"leading blanks", {"  \t" + h + "  a", " \\" + h + "  b\\\\c"}, {"a", "b\\c"}},
        {"a trailing blank belongs to the name", {h + "  a "}, {"a "}},
        {"a tab then the mark", {h + "\t a", h + "\t*b"}, {"a", "b"}},
        {"escapes", {"\\" + h + "  a\\nb\\rc\\\\d"}, {"a\nb\rc\\d"}},
        {"bad escapes", {"\\" + h + "  a\\x", "\\" + h + "  a\\", h + "  a\\x"}, {"!", "!", "a\\x"}},
        {"digits too few or too many", {h.substr(1) + "  a", h + "0  a", "z" + h.substr(1) + "  a"}, {"!", "!", "!"}},
        {"no blank after the digits", {h + "a  b", h}, {"!", "!"}},
        {"too short", {h + " ", h + "  "}, {"!", " "}},
        {"BSD form",
         {"SHA256 (a) = " + h, "SHA256 (b)= " + h, "SHA256(c) = " + h, "SHA256 (d)\t=\t" + h,
          "\\SHA256 (e\\\\f) = " + h},
         {"a", "b", "c", "d", "e\\f"}},
        {"BSD form: the last ) ends the name", {"SHA256 (a) b)) = " + h, "SHA256 () = " + h}, {"a) b)", ""}},
        {"BSD form refused",
         {"sha256 (a) = " + h, "SHA256  (a) = " + h, "SHA256 (a) = " + h + " ", "SHA256 (a) " + h, "SHA256 a"},
         {"!", "!", "!", "!", "!"}},
        {"the form without a mark, first", {h + " a", h + "  b", h + "\t*c"}, {"a", " b", "*c"}},
        {"the form without a mark, after a mark",
         {h + "  a", h + " b", "SHA256 (c) = " + h, h + "\tb"},
         {"a", "!", "c", "!"}},
        {"a NUL", {h + "  a" + std::string(1, '\0') + "b"}, {"!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ASSERT_EQ(c.Lines.size(), c.Read.size());
        // One parser for the whole manifest, because it remembers which form came first; a new one
        // for the next case keeps that memory from leaking over.
        TManifestLineParser parser;
        for (std::size_t i = 0; i < c.Lines.size(); ++i) {
            SCOPED_TRACE(c.Lines[i]);
            TSha256Digest digest{};
            // Filled beforehand, so a parser that accepts a line but forgets to set the name is
            // caught, also where the name is empty.
            std::string name = "stale";
            const TManifestLine kind = parser.Parse(c.Lines[i], digest, name);
            if (c.Read[i] == "<pass>") {
                EXPECT_EQ(kind, TManifestLine::Blank);
            } else if (c.Read[i] == "!") {
                EXPECT_EQ(kind, TManifestLine::Bad);
            } else {
                // Stops the test on a wrong kind, since name and digest mean something only for a
                // checksum line.
                ASSERT_EQ(kind, TManifestLine::Checksum);
                EXPECT_EQ(name, c.Read[i]);
                EXPECT_EQ(digest, DigestOf("abc"));
            }
        }
    }
}

TEST(ManifestParseTest, EveryLineTheRunWritesReadsBack)
{
    // " leading" and "*star" start with characters that could pass for a mark, line breaks and
    // backslashes need escaping, and the byte 0xff is not valid UTF-8 and must come back
    // unchanged.
    for (const std::string& name :
         std::vector<std::string>{"120000.wav", "with spaces.wav", " leading", "*star", "line\nbreak", "back\\slash",
                                  "carriage\rreturn", "all\\\n\r", "bad\xff.wav"}) {
        SCOPED_TRACE(name);
        std::string line = ManifestLine(DigestOf(name), name);
        // The parser takes a line without its end, so the final character written by ManifestLine
        // is dropped first.
        line.pop_back();
        TSha256Digest digest{};
        std::string read;
        ASSERT_TRUE(ParseManifestLine(line, digest, read));
        EXPECT_EQ(read, name);
        EXPECT_EQ(digest, DigestOf(name));
    }
}

TEST(ManifestParseTest, OnlyANameOfTheFolderItselfIsAnEntryName)
{
    for (const std::string& name :
         std::vector<std::string>{"a.wav", "with spaces", "back\\slash", " ", "...", ".hidden", "a:b"}) {
#ifdef _WIN32
        // On Windows a backslash separates folders and a colon marks a drive or a stream, so names
        // that are plain entries elsewhere are refused there.
        if (name.find_first_of("\\:") != std::string::npos) {
            EXPECT_FALSE(IsEntryName(name)) << name;
            continue;
        }
#endif
        EXPECT_TRUE(IsEntryName(name)) << name;
    }
    // The last name is built with its length, 3, because as a plain literal it would end at the
    // NUL and become the valid name "a".
    for (const std::string& name :
         {std::string(), std::string("."), std::string(".."), std::string("/etc/passwd"), std::string("../../x"),
          std::string("sub/x"), std::string("x/"), std::string("a\0b", 3)}) {
        EXPECT_FALSE(IsEntryName(name)) << name;
    }
#ifdef _WIN32
    for (const std::string& name :
         std::vector<std::string>{"..\\x", "C:\\x", "C:x", "a.wav:stream", "\\\\server\\share\\x", "sub\\x"}) {
        EXPECT_FALSE(IsEntryName(name)) << name;
    }
#endif
}

// A manifest file read through the reader: its lines, and what stands for an over-long one.
std::vector<std::string> LinesOf(const std::string& text)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("quenby-reader-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(folder);
    {
        // Binary mode keeps "\n" and "\r\n" as the test wrote them on Windows too. The enclosing
        // block closes the stream, so the data is in the file before the reader opens it.
        std::ofstream out(folder / "m", std::ios::binary);
        out << text;
    }
    TFolderHandle handle;
    std::vector<std::string> lines;
    EXPECT_EQ(handle.Open(folder.string()), 0);
    TFileReader file;
    EXPECT_EQ(file.Open(handle, "m"), 0);
    TManifestReader reader(file);
    for (;;) {
        std::string_view line;
        TSysError error = 0;
        const TManifestReader::TResult got = reader.Next(line, error);
        if (got == TManifestReader::TResult::End) {
            break;
        }
        EXPECT_NE(got, TManifestReader::TResult::Error) << error;
        // Copies the text out of the view before the next call to Next. An over-long line leaves
        // one marker instead of its content, so the tests can tell how many such lines were
        // reported.
        lines.emplace_back(got == TManifestReader::TResult::TooLong ? std::string("<too long>") : std::string(line));
    }
    // File and folder are closed before the removal, because Windows may refuse to delete what is
    // still open.
    file.Close();
    handle.Close();
    std::filesystem::remove_all(folder);
    return lines;
}

TEST(ManifestParseTest, TheReaderKeepsNoLineLongerThanAChecksumLine)
{
    constexpr std::size_t kLongest = TManifestReader::kLongestLine;
    const std::string longest(kLongest, 'x');
    // 3 * 262,144 + 17 = 786,449 bytes without a line feed. They are NULs, so code that treats the
    // text as a C string would see an empty line.
    const std::string huge(3 * (std::size_t{256} << 10) + 17, '\0');
    struct ReadCase {
        const char* What;
        std::string Text;
        std::vector<std::string> Lines;
    };
    // Splitting happens at the line feed alone: "b\r" keeps its CR, which is the parser's to drop.
    // Text after the last line feed is still a line, but an empty file has none. After a line one
    // byte too long the reader goes on at the next line, so "a" is read whole.
    const ReadCase cases[] = {
        {"empty", "", {}},
        {"lines, the last without its line feed", "a\n\nb\r\nc", {"a", "", "b\r", "c"}},
        {"the longest line kept", longest + "\n" + longest, {longest, longest}},
        {"one byte more is too long", longest + "x\n" + "a\n" + longest + "x", {"<too long>", "a", "<too long>"}},
        {"a line of NULs longer than the buffer is one line",
         "a\n" + huge + "\nb\n" + huge,
         {"a", "<too long>", "b", "<too long>"}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(LinesOf(c.Text), c.Lines);
    }
}

} // namespace
} // namespace quenby
