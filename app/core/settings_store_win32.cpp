// The settings store on Windows: the registry key itself, under HKEY_CURRENT_USER. Each value is
// read with its type and size as the registry holds them, so the checks are the same as for the
// settings file of other systems.
#include <windows.h>

#include <bit>
#include <cstring>
#include <variant>
#include <vector>

#include "path_text.h"
#include "settings_store.h"

namespace quenby::app {

namespace {

[[noreturn]] void Raise(const char* what, const std::string& name)
{
    throw ERegistryException(std::string(what) + " '" + name + "'");
}

std::wstring KeyName(const std::string& keyPath)
{
    return Utf8ToWide(!keyPath.empty() && keyPath.front() == '\\' ? keyPath.substr(1) : keyPath);
}

HKEY KeyOf(void* key)
{
    return static_cast<HKEY>(key);
}

} // namespace

std::string SettingsFilePath(const std::string& keyPath)
{
    if (keyPath.empty()) {
        return {};
    }
    return "HKEY_CURRENT_USER\\" + (keyPath.front() == '\\' ? keyPath.substr(1) : keyPath);
}

bool TRegistry::OpenKey(const std::string& keyPath, bool canCreate)
{
    CloseKey();
    if (keyPath.empty()) {
        return false;
    }
    const std::wstring name = KeyName(keyPath);
    HKEY key = nullptr;
    LONG result = RegOpenKeyExW(HKEY_CURRENT_USER, name.c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key);
    if (result == ERROR_FILE_NOT_FOUND && canCreate) {
        result = RegCreateKeyExW(HKEY_CURRENT_USER, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr);
    }
    if (result != ERROR_SUCCESS) {
        return false;
    }
    FKey = key;
    FOpen = true;
    return true;
}

void TRegistry::CloseKey()
{
    FUnreadable.clear();
    if (FKey != nullptr) {
        RegCloseKey(KeyOf(FKey));
    }
    FKey = nullptr;
    FOpen = false;
}

const TRegValue* TRegistry::Find(const std::string& name) const
{
    if (!FOpen) {
        return nullptr;
    }
    const std::wstring wideName = Utf8ToWide(name);
    // The value may change between asking its size and reading it: ask again until it fits.
    for (int attempt = 0; attempt < 8; ++attempt) {
        DWORD type = 0;
        DWORD size = 0;
        LONG result = RegQueryValueExW(KeyOf(FKey), wideName.c_str(), nullptr, &type, nullptr, &size);
        if (result != ERROR_SUCCESS) {
            return nullptr;
        }
        std::string data(size, '\0');
        result = RegQueryValueExW(KeyOf(FKey), wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                                  &size);
        if (result == ERROR_MORE_DATA) {
            continue;
        }
        if (result != ERROR_SUCCESS) {
            return nullptr;
        }
        data.resize(size);
        FFound = TRegValue{name, static_cast<uint32_t>(type), std::move(data)};
        return &FFound;
    }
    return nullptr;
}

bool TRegistry::ValueExists(const std::string& name) const
{
    return Find(name) != nullptr;
}

std::string TRegistry::GetData(const std::string& name, uint32_t type, std::size_t size) const
{
    const TRegValue* value = Find(name);
    if (value == nullptr || value->Data.size() > size) {
        Raise("Failed to get data for", name);
    }
    if (value->Type != type) {
        Raise("Invalid data type for", name);
    }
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
    for (std::size_t i = data.size(); i > 0; --i) {
        number = (number << 8) | static_cast<unsigned char>(data[i - 1]);
    }
    return static_cast<int32_t>(number);
}

DateTime TRegistry::ReadDateTime(const std::string& name) const
{
    const std::string data = GetData(name, RegType::Binary, 8);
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
    return ReadInteger(name) != 0;
}

namespace {

std::string StringData(const std::string& value)
{
    std::string data = TextToUtf16Le(value);
    data.append(2, '\0');
    return data;
}

std::string IntegerData(int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    std::string data;
    for (int i = 0; i < 4; ++i) {
        data.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
    }
    return data;
}

std::string DateTimeData(DateTime value)
{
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

void TRegistry::PutAll(std::vector<TTypedData> items)
{
    if (items.empty()) {
        return;
    }
    if (!FOpen) {
        Raise("Failed to set data for", items.front().Name);
    }
    // One value at a time, as the registry takes them; the first that fails is named.
    for (const TTypedData& item : items) {
        const std::wstring wideName = Utf8ToWide(item.Name);
        if (RegSetValueExW(KeyOf(FKey), wideName.c_str(), 0, item.Type, reinterpret_cast<const BYTE*>(item.Data.data()),
                           static_cast<DWORD>(item.Data.size())) != ERROR_SUCCESS) {
            Raise("Failed to set data for", item.Name);
        }
    }
}

void TRegistry::WriteValues(std::initializer_list<TRegistryWrite> writes)
{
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
