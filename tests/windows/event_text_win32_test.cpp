// An event's text as the log takes it: UTF-16, cut to the log's limit for one string, never
// inside a character.
#include <gtest/gtest.h>

#include <string>

#include "event_text.h"

namespace quenby::win32 {
namespace {

// U+1F4BE: four bytes in UTF-8, a surrogate pair in UTF-16.
const std::string kDisk = "\xF0\x9F\x92\xBE";
const std::wstring kWideDisk = L"\xD83D\xDCBE";

struct TCase {
    const char* Name;
    std::string Text;
    std::wstring Expected;
};

TEST(EventText, IsUtf16CutAtTheLimitBetweenCharacters)
{
    const std::size_t limit = kMaxEventTextLength;
    const TCase cases[] = {
        {"empty", "", L""},
        {"plain", "Completed: see C:\\logs\\run.log", L"Completed: see C:\\logs\\run.log"},
        {"outside ASCII", "Z\xC3\xBCrich " + kDisk, L"Z\x00FCrich " + kWideDisk},
        {"at the limit", std::string(limit, 'a'), std::wstring(limit, L'a')},
        {"one over", std::string(limit + 1, 'a'), std::wstring(limit, L'a')},
        {"a pair ending at the limit", std::string(limit - 2, 'a') + kDisk, std::wstring(limit - 2, L'a') + kWideDisk},
        {"a pair across the limit", std::string(limit - 1, 'a') + kDisk, std::wstring(limit - 1, L'a')},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::wstring text = EventText(c.Text);
        EXPECT_EQ(text.size(), c.Expected.size());
        EXPECT_TRUE(text == c.Expected);
    }
}

} // namespace
} // namespace quenby::win32
