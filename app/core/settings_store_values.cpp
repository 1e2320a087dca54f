// The typed values of the settings store, the same on every system: each system's file gives
// Find (one value with its type and bytes) and PutAll (values written together).
#include <bit>
#include <variant>
#include <vector>

#include "settings_store.h"

namespace quenby::app {

void TRegistry::Raise(const char* what, const std::string& name)
{
    // For "Failed to get data for" and a value named Width the text becomes "Failed to get data
    // for 'Width'"; callers pass the words without the closing quote or space.
    throw ERegistryException(std::string(what) + " '" + name + "'");
}

// Looks at the name alone, so a value of the wrong type exists too, and reading it can still
// throw.
bool TRegistry::ValueExists(const std::string& name) const
{
    return Find(name) != nullptr;
}

// The size is an upper limit, not an exact length, and it is tested before the type. With a limit
// of 4, a REG_BINARY value of 6 bytes fails with "Failed to get data", one of 3 bytes with
// "Invalid data type".
std::string TRegistry::GetData(const std::string& name, uint32_t type, std::size_t size) const
{
    const TRegValue* value = Find(name);
    if (value == nullptr || value->Data.size() > size) {
        Raise("Failed to get data for", name);
    }
    if (value->Type != type) {
        Raise("Invalid data type for", name);
    }
    // Handed out as a copy, since a later Find may overwrite the value it points to, as on
    // Windows.
    return value->Data;
}

std::string TRegistry::ReadString(const std::string& name) const
{
    const TRegValue* value = Find(name);
    if (value == nullptr) {
        return {};
    }
    // REG_EXPAND_SZ is read as it stands: "%TEMP%" is a folder of that name.
    if (value->Type != RegType::String && value->Type != RegType::ExpandString) {
        Raise("Invalid data type for", name);
    }
    return Utf16LeToText(value->Data, true);
}

int32_t TRegistry::ReadInteger(const std::string& name) const
{
    const std::string data = GetData(name, RegType::Dword, 4);
    uint32_t number = 0;
    // Runs from the last byte to the first, because the lowest byte is stored first: 2C 01 00 00
    // gives 300. Missing high bytes count as zero, so FF FF is 65535 and not -1, and empty data is
    // 0.
    for (std::size_t i = data.size(); i > 0; --i) {
        number = (number << 8) | static_cast<unsigned char>(data[i - 1]);
    }
    return static_cast<int32_t>(number);
}

DateTime TRegistry::ReadDateTime(const std::string& name) const
{
    const std::string data = GetData(name, RegType::Binary, 8);
    // GetData refuses only data that is too long; without this test the loop below would index
    // past the end of shorter data.
    if (data.size() != 8) {
        Raise("Invalid data type for", name);
    }
    uint64_t bits = 0;
    for (std::size_t i = 8; i > 0; --i) {
        bits = (bits << 8) | static_cast<unsigned char>(data[i - 1]);
    }
    return std::bit_cast<double>(bits);
}

bool TRegistry::ReadBool(const std::string& name) const
{
    // Any number but 0 is true, not just the 1 that WriteBool stores; a missing value throws as in
    // ReadInteger.
    return ReadInteger(name) != 0;
}

namespace {

std::string StringData(const std::string& value)
{
    std::string data = TextToUtf16Le(value);
    // The closing NUL of UTF-16 text takes two bytes.
    data.append(2, '\0');
    return data;
}

std::string IntegerData(int32_t value)
{
    // Unsigned, so that the shifts move plain bits: -2 becomes FFFFFFFE and is stored as FE FF FF
    // FF.
    const auto bits = static_cast<uint32_t>(value);
    std::string data;
    for (int i = 0; i < 4; ++i) {
        data.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
    }
    return data;
}

std::string DateTimeData(DateTime value)
{
    // Keeps the exact bits of the double, so a moment reads back unchanged: 1.5 is stored as 00 00
    // 00 00 00 00 F8 3F.
    const auto bits = std::bit_cast<uint64_t>(value);
    std::string data;
    for (int i = 0; i < 8; ++i) {
        data.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
    }
    return data;
}

} // namespace

void TRegistry::PutData(const std::string& name, uint32_t type, std::string data)
{
    PutAll({TTypedData{name, type, std::move(data)}});
}

void TRegistry::WriteValues(std::initializer_list<TRegistryWrite> writes)
{
    // The whole list is converted before PutAll is called once, in the order given.
    std::vector<TTypedData> items;
    items.reserve(writes.size());
    for (const TRegistryWrite& write : writes) {
        if (const auto* text = std::get_if<std::string>(&write.Value)) {
            items.push_back({write.Name, RegType::String, StringData(*text)});
        } else if (const auto* number = std::get_if<int32_t>(&write.Value)) {
            items.push_back({write.Name, RegType::Dword, IntegerData(*number)});
        } else if (const auto* time = std::get_if<DateTime>(&write.Value)) {
            items.push_back({write.Name, RegType::Binary, DateTimeData(*time)});
        } else {
            // The remaining alternative is bool. A type newly added to the variant needs its own
            // branch above, or std::get throws here.
            items.push_back({write.Name, RegType::Dword, IntegerData(std::get<bool>(write.Value) ? 1 : 0)});
        }
    }
    PutAll(std::move(items));
}

void TRegistry::WriteString(const std::string& name, const std::string& value)
{
    PutData(name, RegType::String, StringData(value));
}

void TRegistry::WriteInteger(const std::string& name, int32_t value)
{
    PutData(name, RegType::Dword, IntegerData(value));
}

void TRegistry::WriteDateTime(const std::string& name, DateTime value)
{
    PutData(name, RegType::Binary, DateTimeData(value));
}

void TRegistry::WriteBool(const std::string& name, bool value)
{
    WriteInteger(name, value ? 1 : 0);
}

} // namespace quenby::app
