// A strict JSON reader (RFC 8259) for tests that read what the program writes: any text that is not
// one JSON value (a raw control character in a string, invalid UTF-8, a lone surrogate, a trailing
// comma, anything after the value) is refused with the place and the reason.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenby::test {

struct JsonValue {
    enum class Type { Null, Bool, Number, String, Array, Object };
    Type Kind = Type::Null;
    bool Bool = false;
    std::string Text; // a string's value (UTF-8), or a number as written
    std::vector<JsonValue> Items;
    std::vector<std::pair<std::string, JsonValue>> Members;

    bool IsNull() const { return Kind == Type::Null; }
    bool Has(std::string_view key) const;
    // The member (a null value, with a test failure, when there is none) and the item.
    const JsonValue& operator[](std::string_view key) const;
    const JsonValue& operator[](std::size_t index) const;
    std::size_t Size() const { return Kind == Type::Array ? Items.size() : Members.size(); }
    // A number without fraction or exponent (a test failure for anything else).
    long long Int() const;
    const std::string& Str() const;
};

// Nothing, with the reason in error, when text is not exactly one JSON value.
std::optional<JsonValue> ParseJson(std::string_view text, std::string* error = nullptr);

} // namespace quenby::test
