#include "event_text.h"

#include "path_text.h"

namespace quenby::win32 {

std::wstring EventText(std::string_view text)
{
    std::wstring wide = Utf8ToWide(text);
    if (wide.size() > kMaxEventTextLength) {
        std::size_t length = kMaxEventTextLength;
        // A high surrogate without its low half would be a character the log cannot show.
        if (wide[length - 1] >= 0xD800 && wide[length - 1] <= 0xDBFF) {
            --length;
        }
        wide.resize(length);
    }
    return wide;
}

} // namespace quenby::win32
