/*
 * Parses strict JSON by recursive descent into a tree of JsonValue, and gives tests accessors that
 * record a GoogleTest failure on a wrong lookup instead of throwing. One reader walks the text
 * with a single cursor, FPos: each parsing method starts at the first byte of its construct and,
 * on success, leaves the cursor just behind the last. A false result passes straight up to
 * Document, which turns it into a message with a byte position. Numbers are checked but kept as
 * text until Int converts them.
 */
#include "json_value.h"

#include <gtest/gtest.h>

#include <charconv>

namespace quenby::test {

namespace {

// What the lookups return by reference when they find nothing. It has static storage, so the
// reference stays valid and a chained lookup goes on to record further failures.
const JsonValue kNull;

class TReader {
public:
    explicit TReader(std::string_view text) : FText(text) {}

    // The whole text must be one value with nothing but blanks around it. For "1 2" the value ends
    // at byte 1, Blank moves to byte 2, and the error is "at byte 2: text after the value".
    std::optional<JsonValue> Document(std::string* error)
    {
        JsonValue value;
        const bool ok = Value(value, 0) && (Blank(), FPos == FText.size() || Fail("text after the value"));
        if (!ok) {
            if (error != nullptr) {
                *error = "at byte " + std::to_string(FPos) + ": " + FError;
            }
            return std::nullopt;
        }
        return value;
    }

private:
    // Keeps the first reason only, which is the innermost one. When a key holds a bad escape,
    // String fails first and the "no member name" that Object then reports is dropped.
    bool Fail(const std::string& why)
    {
        if (FError.empty()) {
            FError = why;
        }
        return false;
    }

    void Blank()
    {
        while (FPos < FText.size() &&
               (FText[FPos] == ' ' || FText[FPos] == '\t' || FText[FPos] == '\n' || FText[FPos] == '\r')) {
            ++FPos;
        }
    }

    bool Word(std::string_view word)
    {
        // substr shortens itself at the end of the text, so a cut "tru" simply compares unequal.
        // What follows the word is left to the caller: "truex" passes here and fails on the x.
        if (FText.substr(FPos, word.size()) != word) {
            return Fail("no value");
        }
        FPos += word.size();
        return true;
    }

    bool Value(JsonValue& value, int depth)
    {
        // Bounds the recursion, and with it the stack. The outermost value has depth 0, so 65
        // arrays may nest and anything inside the 65th is refused.
        if (depth > 64) {
            return Fail("nested too deep");
        }
        Blank();
        if (FPos >= FText.size()) {
            return Fail("no value");
        }
        const char c = FText[FPos];
        if (c == '{') {
            return Object(value, depth);
        }
        if (c == '[') {
            return Array(value, depth);
        }
        if (c == '"') {
            value.Kind = JsonValue::Type::String;
            return String(value.Text);
        }
        if (c == 't' || c == 'f') {
            value.Kind = JsonValue::Type::Bool;
            value.Bool = c == 't';
            return Word(c == 't' ? "true" : "false");
        }
        if (c == 'n') {
            // Sets no Kind, so a null is a JsonValue left as it was constructed; callers therefore
            // pass a fresh one.
            return Word("null");
        }
        // Every other byte ends up here, stray punctuation too: in "[1,]" the value after the
        // comma starts at ']' and fails with "no number".
        return Number(value);
    }

    // Members are kept in the order of the text, and a repeated name is stored again rather than
    // refused. After a comma the loop demands another name, so a trailing comma fails.
    bool Object(JsonValue& value, int depth)
    {
        value.Kind = JsonValue::Type::Object;
        ++FPos;
        Blank();
        // The empty object is settled before the loop, which accepts '}' only after a member.
        if (FPos < FText.size() && FText[FPos] == '}') {
            ++FPos;
            return true;
        }
        while (true) {
            Blank();
            std::string key;
            if (FPos >= FText.size() || FText[FPos] != '"' || !String(key)) {
                return Fail("no member name");
            }
            Blank();
            // The test itself steps over the ':', so on another byte the reported position is one
            // past it.
            if (FPos >= FText.size() || FText[FPos++] != ':') {
                return Fail("no ':' after a member name");
            }
            JsonValue member;
            if (!Value(member, depth + 1)) {
                return false;
            }
            value.Members.emplace_back(std::move(key), std::move(member));
            Blank();
            if (FPos < FText.size() && FText[FPos] == ',') {
                ++FPos;
                continue;
            }
            if (FPos < FText.size() && FText[FPos] == '}') {
                ++FPos;
                return true;
            }
            return Fail("no ',' or '}' in an object");
        }
    }

    bool Array(JsonValue& value, int depth)
    {
        value.Kind = JsonValue::Type::Array;
        ++FPos;
        Blank();
        if (FPos < FText.size() && FText[FPos] == ']') {
            ++FPos;
            return true;
        }
        while (true) {
            JsonValue item;
            if (!Value(item, depth + 1)) {
                return false;
            }
            value.Items.push_back(std::move(item));
            Blank();
            if (FPos < FText.size() && FText[FPos] == ',') {
                ++FPos;
                continue;
            }
            if (FPos < FText.size() && FText[FPos] == ']') {
                ++FPos;
                return true;
            }
            return Fail("no ',' or ']' in an array");
        }
    }

    // Reads exactly four digits, most significant first: 00e9 gives 0, 0, 14 and then 14 * 16 + 9
    // = 233.
    bool Hex4(unsigned& code)
    {
        code = 0;
        for (int i = 0; i < 4; ++i) {
            if (FPos >= FText.size()) {
                return Fail("a cut \\u escape");
            }
            const char c = FText[FPos++];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) {
                return Fail("no hexadecimal digit in a \\u escape");
            }
            code = code * 16 + static_cast<unsigned>(digit);
        }
        return true;
    }

    // Splits the code into groups of six bits, the highest in the lead byte: 0x20AC becomes E2 82
    // AC. The caller has already joined surrogate pairs, so no surrogate arrives here.
    static void PutUtf8(std::string& out, unsigned code)
    {
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }

    // One UTF-8 sequence of the raw text, checked as strictly as RFC 3629 says.
    bool RawCharacter(std::string& out)
    {
        const auto byte = [this](std::size_t i) { return static_cast<unsigned char>(FText[i]); };
        const unsigned char lead = byte(FPos);
        std::size_t length = 0;
        unsigned code = 0;
        // The lead byte fixes the length. C0 and C1 could only begin overlong forms, and F5
        // upwards only codes above 0x10FFFF, so they are refused along with stray continuation
        // bytes.
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1FU;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0FU;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07U;
        } else {
            return Fail("invalid UTF-8");
        }
        // Must come before the loop, since byte() does no bounds check.
        if (FPos + length > FText.size()) {
            return Fail("cut UTF-8");
        }
        for (std::size_t i = 1; i < length; ++i) {
            if ((byte(FPos + i) & 0xC0) != 0x80) {
                return Fail("invalid UTF-8");
            }
            code = (code << 6) | (byte(FPos + i) & 0x3FU);
        }
        // The smallest code that needs each length, indexed by length. E0 80 80 decodes to 0,
        // below 0x800, and is refused as overlong; ED A0 80 decodes to 0xD800 and is refused as a
        // surrogate.
        const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return Fail("invalid UTF-8");
        }
        out.append(FText.substr(FPos, length));
        FPos += length;
        return true;
    }

    // Expects the cursor on the opening quote, which both callers have checked. Text is appended
    // to out piece by piece, so after a failure out holds what was read so far.
    bool String(std::string& out)
    {
        ++FPos; // the opening quote
        while (true) {
            if (FPos >= FText.size()) {
                return Fail("a string without its end");
            }
            const auto c = static_cast<unsigned char>(FText[FPos]);
            if (c == '"') {
                ++FPos;
                return true;
            }
            if (c < 0x20) {
                return Fail("a control character in a string");
            }
            // Takes a whole sequence at once, so the tests above only ever see the first byte of a
            // character.
            if (c != '\\') {
                if (!RawCharacter(out)) {
                    return false;
                }
                continue;
            }
            ++FPos;
            if (FPos >= FText.size()) {
                return Fail("a cut escape");
            }
            const char escaped = FText[FPos++];
            switch (escaped) {
            case '"':
            case '\\':
            case '/':
                out.push_back(escaped);
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'u': {
                unsigned code = 0;
                if (!Hex4(code)) {
                    return false;
                }
                // A low surrogate is valid only behind a high one, where the next branch consumes
                // it.
                if (code >= 0xDC00 && code <= 0xDFFF) {
                    return Fail("a lone low surrogate");
                }
                if (code >= 0xD800 && code <= 0xDBFF) {
                    unsigned low = 0;
                    if (FText.substr(FPos, 2) != "\\u" || (FPos += 2, !Hex4(low)) || low < 0xDC00 || low > 0xDFFF) {
                        return Fail("a lone high surrogate");
                    }
                    // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
                    // 0x1F600.
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                PutUtf8(out, code);
                break;
            }
            default:
                return Fail("an unknown escape");
            }
        }
    }

    // Checks the grammar without computing a value, so large or fractional numbers keep every
    // digit in Text.
    bool Number(JsonValue& value)
    {
        value.Kind = JsonValue::Type::Number;
        const std::size_t start = FPos;
        const auto digits = [this] {
            const std::size_t from = FPos;
            while (FPos < FText.size() && FText[FPos] >= '0' && FText[FPos] <= '9') {
                ++FPos;
            }
            return FPos - from;
        };
        if (FPos < FText.size() && FText[FPos] == '-') {
            ++FPos;
        }
        // Taken after the sign, so that "-01" is refused for its leading zero just as "01" is,
        // while "0" and "-0" pass.
        const std::size_t first = FPos;
        const std::size_t whole = digits();
        if (whole == 0 || (whole > 1 && FText[first] == '0')) {
            return Fail("no number");
        }
        if (FPos < FText.size() && FText[FPos] == '.') {
            ++FPos;
            if (digits() == 0) {
                return Fail("no digits after a decimal point");
            }
        }
        if (FPos < FText.size() && (FText[FPos] == 'e' || FText[FPos] == 'E')) {
            ++FPos;
            if (FPos < FText.size() && (FText[FPos] == '+' || FText[FPos] == '-')) {
                ++FPos;
            }
            if (digits() == 0) {
                return Fail("no digits in an exponent");
            }
        }
        value.Text.assign(FText.substr(start, FPos - start));
        return true;
    }

    // A view only, so the text must outlive the reader. The tree copies what it keeps into its own
    // strings.
    std::string_view FText;
    std::size_t FPos = 0;
    std::string FError;
};

} // namespace

// Records no failure, which makes it the way to ask for an optional member. A value that is not an
// object has no members and answers false.
bool JsonValue::Has(std::string_view key) const
{
    for (const auto& [name, value] : Members) {
        if (name == key) {
            return true;
        }
    }
    return false;
}

// Searches from the front, so the first of several members with the same name wins.
const JsonValue& JsonValue::operator[](std::string_view key) const
{
    for (const auto& [name, value] : Members) {
        if (name == key) {
            return value;
        }
    }
    ADD_FAILURE() << "no member \"" << key << "\"";
    return kNull;
}

const JsonValue& JsonValue::operator[](std::size_t index) const
{
    if (Kind != Type::Array || index >= Items.size()) {
        ADD_FAILURE() << "no item " << index;
        return kNull;
    }
    return Items[index];
}

// The conversion must use up the whole text: "1.5" stops at the point and "1e3" at the e, and both
// are failures, as is a number too big for long long. The -1 returned then can also be a real
// value; the recorded failure tells them apart.
long long JsonValue::Int() const
{
    long long value = 0;
    const auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
    if (Kind != Type::Number || error != std::errc() || end != Text.data() + Text.size()) {
        ADD_FAILURE() << "not a whole number: " << (Kind == Type::Number ? Text : "(no number)");
        return -1;
    }
    return value;
}

// Returns Text even after recording the failure, so for a number the caller gets its digits.
const std::string& JsonValue::Str() const
{
    if (Kind != Type::String) {
        ADD_FAILURE() << "not a string";
    }
    return Text;
}

// error may be null, and is written only when parsing fails.
std::optional<JsonValue> ParseJson(std::string_view text, std::string* error)
{
    return TReader(text).Document(error);
}

} // namespace quenby::test
