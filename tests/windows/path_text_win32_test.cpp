// Windows paths: "\" and "/" separate, drives and shares are roots, and at the system a path is
// UTF-16 with the prefix that lifts the 260-character limit.
#include <gtest/gtest.h>

#include <string>

#include "path_text.h"

namespace quenby {
namespace {

TEST(PathTextWin32Test, TrailingBackslashAddedAndTakenOff)
{
    struct Case {
        const char* Path;
        const char* With;
        // Takes off one separator even where it belongs to a root: "C:\" becomes "C:".
        const char* WithoutOne;
        // Takes off every trailing separator but a root's: "C:\rec\\" becomes "C:\rec", while
        // "C:\", "\" and "\\srv\share\" stay whole.
        const char* WithoutAll;
        // What stands up to and including the last separator or the drive's colon: "C:rec" gives
        // "C:", and "rec.log" gives nothing.
        const char* Folder;
    };
    const Case cases[] = {
        {"", "\\", "", "", ""},
        {"C:\\", "C:\\", "C:", "C:\\", "C:\\"},
        {"C:", "C:\\", "C:", "C:", "C:"},
        {"C:rec", "C:rec\\", "C:rec", "C:rec", "C:"},
        {"C:\\rec", "C:\\rec\\", "C:\\rec", "C:\\rec", "C:\\"},
        {"C:\\rec\\\\", "C:\\rec\\\\", "C:\\rec\\", "C:\\rec", "C:\\rec\\\\"},
        {"\\\\srv\\share\\", "\\\\srv\\share\\", "\\\\srv\\share", "\\\\srv\\share\\", "\\\\srv\\share\\"},
        {"\\\\srv\\share\\rec\\", "\\\\srv\\share\\rec\\", "\\\\srv\\share\\rec", "\\\\srv\\share\\rec",
         "\\\\srv\\share\\rec\\"},
        {"\\", "\\", "", "\\", "\\"},
        {"rec.log", "rec.log\\", "rec.log", "rec.log", ""},
        // "/" separates as "\" does, as the system takes it: a log's folder, a source given with
        // a trailing "/".
        {"a/b", "a/b\\", "a/b", "a/b", "a/"},
        {"rel/x.log", "rel/x.log\\", "rel/x.log", "rel/x.log", "rel/"},
        {"Z:/logs/abs/z.log", "Z:/logs/abs/z.log\\", "Z:/logs/abs/z.log", "Z:/logs/abs/z.log", "Z:/logs/abs/"},
        {"C:/rec/", "C:/rec/", "C:/rec", "C:/rec", "C:/rec/"},
        {"C:/", "C:/", "C:", "C:/", "C:/"},
        {"a\\b/c", "a\\b/c\\", "a\\b/c", "a\\b/c", "a\\b/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        // An added separator is "\" even after a path written with "/", so "a/b" becomes "a/b\"; a
        // path that ends in either kind stays as it is.
        EXPECT_EQ(WithTrailingSlash(c.Path), c.With);
        std::string inPlace = c.Path;
        AddTrailingSlash(inPlace);
        EXPECT_EQ(inPlace, c.With);
        EXPECT_EQ(WithoutTrailingSlash(c.Path), c.WithoutOne);
        EXPECT_EQ(WithoutTrailingSlashes(c.Path), c.WithoutAll);
        EXPECT_EQ(ExtractFilePath(c.Path), c.Folder);
    }
}

TEST(PathTextWin32Test, SystemPathsAreLongPathsInUtf16)
{
    struct Case {
        const char* Path;
        const wchar_t* System;
    };
    // Behind the "\\?\" prefix the system no longer turns "/" into "\", so the conversion has to
    // do it. A share's two leading backslashes give way to "\\?\UNC\", and a path that has the
    // prefix does not get a second one. The literal is split after \xBC because the "c" of "che"
    // would otherwise be read as one more hex digit.
    const Case cases[] = {
        {"C:\\rec\\1.wav", L"\\\\?\\C:\\rec\\1.wav"},
        {"C:/rec/1.wav", L"\\\\?\\C:\\rec\\1.wav"},
        {"\\\\srv\\share\\rec", L"\\\\?\\UNC\\srv\\share\\rec"},
        {"\\\\?\\D:\\x", L"\\\\?\\D:\\x"},
        {"C:\\K\xC3\xBC"
         "che\\\xE6\x9D\xB1\xE4\xBA\xAC",
         L"\\\\?\\C:\\K\u00FCche\\\u6771\u4EAC"},
        {"C:\\a\\..\\b", L"C:\\a\\..\\b"}, // the system resolves ".." only without the prefix
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(SystemPath(c.Path), c.System);
    }
    // A relative path is made full first.
    const std::wstring relative = SystemPath("rec\\1.wav");
    // Only the two ends are compared, since the middle is the folder the test was started in.
    EXPECT_TRUE(relative.starts_with(L"\\\\?\\")) << WideToUtf8(relative);
    EXPECT_TRUE(relative.ends_with(L"\\rec\\1.wav")) << WideToUtf8(relative);
}

TEST(PathTextWin32Test, Utf8AndUtf16RoundTrip)
{
    // Covers the empty text and characters of one, two, three and four bytes in UTF-8.
    const std::string texts[] = {"", "abc",
                                 "K\xC3\xBC"
                                 "che",
                                 "\xE6\x9D\xB1\xE4\xBA\xAC", "\xF0\x9F\x8E\xB5"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(WideToUtf8(Utf8ToWide(text)), text);
    }
    // U+1F3B5 lies above U+FFFF, so UTF-16 needs the two units D83C and DFB5 for it.
    EXPECT_EQ(Utf8ToWide("\xF0\x9F\x8E\xB5").size(), 2U); // a surrogate pair
}

} // namespace
} // namespace quenby
