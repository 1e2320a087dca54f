/*
 * Builds JSON text by appending to one string. The writer keeps a stack with one flag per open
 * object or array, telling whether it is still empty, and the value methods consult it through
 * BeforeValue to place commas, line breaks and indentation. Calls must nest properly: each End
 * matches its Begin, and inside an object a Key comes before each value. Nothing here checks that
 * order.
 */
#include "json_text.h"

#include "utf8_text.h"

namespace quenby::app {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendEscape(std::string& out, unsigned code)
{
    out.append("\\u");
    // Takes four bits at a time from the top, so there are four digits with leading zeros: 0x1F
    // gives "001f".
    for (int shift = 12; shift >= 0; shift -= 4) {
        out.push_back(kHex[(code >> shift) & 0xF]);
    }
}

} // namespace

void AppendJsonString(std::string& out, std::string_view text)
{
    out.push_back('"');
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, pos);
        if (length == 0) {
            AppendEscape(out, 0xFFFD);
            // Steps over one byte only, so that a valid sequence starting right after the bad byte
            // is still kept.
            ++pos;
            continue;
        }
        const auto c = static_cast<unsigned char>(text[pos]);
        if (length == 1) {
            switch (c) {
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\r':
                out.append("\\r");
                break;
            case '\t':
                out.append("\\t");
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    AppendEscape(out, c);
                } else {
                    out.push_back(static_cast<char>(c));
                }
            }
        } else if (length == 3 && c == 0xE2 && static_cast<unsigned char>(text[pos + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[pos + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[pos + 2]) == 0xA9)) {
            // The last byte carries the low six bits: 0xA8 - 0x80 = 0x28, which gives 0x2028.
            AppendEscape(out, 0x2000U | (static_cast<unsigned char>(text[pos + 2]) - 0x80U));
        } else {
            out.append(text.substr(pos, length));
        }
        pos += length;
    }
    out.push_back('"');
}

void TJsonWriter::NewLine()
{
    FText.push_back('\n');
    FText.append(2 * FEmpty.size(), ' ');
}

void TJsonWriter::BeforeValue()
{
    // Key has already placed the comma and the indentation, so its value stays on the same line.
    if (FAfterKey) {
        FAfterKey = false;
        return;
    }
    if (!FEmpty.empty()) {
        if (!FEmpty.back()) {
            FText.push_back(',');
        }
        FEmpty.back() = false;
        NewLine();
    }
}

void TJsonWriter::BeginObject()
{
    BeforeValue();
    FText.push_back('{');
    FEmpty.push_back(true);
}

void TJsonWriter::EndObject()
{
    const bool empty = FEmpty.back();
    // Popped before NewLine, so that the closing brace is indented like the line that opened the
    // object.
    FEmpty.pop_back();
    if (!empty) {
        NewLine();
    }
    FText.push_back('}');
    // Only the outermost object ends the text with a line break.
    if (FEmpty.empty()) {
        FText.push_back('\n');
    }
}

void TJsonWriter::BeginArray()
{
    BeforeValue();
    FText.push_back('[');
    FEmpty.push_back(true);
}

void TJsonWriter::EndArray()
{
    const bool empty = FEmpty.back();
    FEmpty.pop_back();
    if (!empty) {
        NewLine();
    }
    FText.push_back(']');
}

void TJsonWriter::Key(std::string_view name)
{
    BeforeValue();
    AppendJsonString(FText, name);
    FText.append(": ");
    FAfterKey = true;
}

void TJsonWriter::String(std::string_view text)
{
    BeforeValue();
    AppendJsonString(FText, text);
}

void TJsonWriter::Number(long long value)
{
    BeforeValue();
    FText.append(std::to_string(value));
}

void TJsonWriter::Bool(bool value)
{
    BeforeValue();
    FText.append(value ? "true" : "false");
}

void TJsonWriter::Null()
{
    BeforeValue();
    FText.append("null");
}

std::size_t TJsonWriter::StringSlot()
{
    BeforeValue();
    FText.push_back('"');
    // An offset into Text(), which later appends don't shift. What is inserted there gets no
    // escaping from the writer.
    const std::size_t slot = FText.size();
    FText.push_back('"');
    return slot;
}

} // namespace quenby::app
