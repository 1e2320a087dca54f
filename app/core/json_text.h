// JSON as RFC 8259 writes it, for the run's record: objects of named members, one member a line.
// Every text becomes a valid JSON string whatever its bytes: quotes, backslashes and control
// characters escaped, U+2028 and U+2029 escaped too (older JavaScript readers end a line at them),
// and each byte that is not part of valid UTF-8 (a Linux file name may hold any) written as
// "\ufffd", the replacement character. Other text is kept as it is, in UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quenby::app {

// Appends text as a JSON string, with its quotes.
void AppendJsonString(std::string& out, std::string_view text);

class TJsonWriter {
public:
    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // The name of the next member of the object being written.
    void Key(std::string_view name);

    void String(std::string_view text);
    void Number(long long value);
    void Bool(bool value);
    void Null();
    // An empty string whose place between its quotes is returned, for a text known only later.
    std::size_t StringSlot();

    // The text so far; whole once every object and array begun has ended.
    const std::string& Text() const { return FText; }

private:
    void BeforeValue();
    void NewLine();

    std::string FText;
    std::vector<bool> FEmpty; // per open object or array: nothing in it yet
    bool FAfterKey = false;
};

} // namespace quenby::app
