#include "settings_store.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "user_files.h"

namespace quenby::app {

namespace {

constexpr const char* kRootKey = "HKEY_CURRENT_USER";
// Far above any settings file; a larger file is something else and is left alone.
constexpr std::size_t kMaxFileSize = std::size_t{16} * 1024 * 1024;

std::string ConfigFolder()
{
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the base-directory rules say.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        return config;
    }
    const std::string home = UserHomeFolder();
    return home.empty() ? std::string() : home + "/.config";
}

bool IsFolderName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// "Software\Vendor\Product" (one leading backslash allowed) as its three parts.
bool SplitKeyPath(std::string keyPath, std::string& vendor, std::string& product)
{
    if (!keyPath.empty() && keyPath.front() == '\\') {
        keyPath.erase(0, 1);
    }
    const std::size_t first = keyPath.find('\\');
    const std::size_t second = first == std::string::npos ? first : keyPath.find('\\', first + 1);
    if (second == std::string::npos || keyPath.find('\\', second + 1) != std::string::npos ||
        !SameRegName(keyPath.substr(0, first), "Software")) {
        return false;
    }
    vendor = keyPath.substr(first + 1, second - first - 1);
    product = keyPath.substr(second + 1);
    return IsFolderName(vendor) && IsFolderName(product);
}

[[noreturn]] void Raise(const char* what, const std::string& name)
{
    throw ERegistryException(std::string(what) + " '" + name + "'");
}

} // namespace

std::string SettingsFilePath(const std::string& keyPath)
{
    std::string vendor;
    std::string product;
    if (!SplitKeyPath(keyPath, vendor, product)) {
        return {};
    }
    const std::string config = ConfigFolder();
    return config.empty() ? std::string() : config + "/" + vendor + "/" + product + ".reg";
}

bool TRegistry::OpenKey(const std::string& keyPath, bool canCreate)
{
    CloseKey();
    const std::string file = SettingsFilePath(keyPath);
    if (file.empty()) {
        return false;
    }
    const std::string folder = file.substr(0, file.find_last_of('/'));
    if (canCreate && !MakePrivateFolders(folder)) {
        return false;
    }
    std::string section = std::string(kRootKey) + "\\" + (keyPath.front() == '\\' ? keyPath.substr(1) : keyPath);
    TSmallFile read = ReadSmallFile(file, kMaxFileSize);
    switch (read.Result) {
    case TSmallFile::TResult::Read:
        FValues = ParseRegistryFile(read.Text, section);
        break;
    case TSmallFile::TResult::Missing:
        if (!canCreate || !ReplacePrivateFile(file, FormatRegistryFile(section, {}))) {
            return false;
        }
        FValues.clear();
        break;
    case TSmallFile::TResult::Unreadable:
        FUnreadable = file + ": " + read.Reason;
        return false;
    }
    FFolder = folder;
    FFile = file;
    FSection = std::move(section);
    FOpen = true;
    return true;
}

void TRegistry::CloseKey()
{
    FOpen = false;
    FUnreadable.clear();
    FFolder.clear();
    FFile.clear();
    FSection.clear();
    FValues.clear();
}

const TRegValue* TRegistry::Find(const std::string& name) const
{
    if (!FOpen) {
        return nullptr;
    }
    for (const TRegValue& value : FValues) {
        if (SameRegName(value.Name, name)) {
            return &value;
        }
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
    // In place, so that a large file is not held twice; what was replaced comes back on failure.
    const std::size_t countBefore = FValues.size();
    std::vector<std::pair<std::size_t, TRegValue>> replaced;
    for (TTypedData& item : items) {
        const auto same = std::find_if(FValues.begin(), FValues.end(),
                                       [&](const TRegValue& value) { return SameRegName(value.Name, item.Name); });
        if (same != FValues.end()) {
            replaced.emplace_back(static_cast<std::size_t>(same - FValues.begin()), *same);
            same->Type = item.Type;
            same->Data = std::move(item.Data);
        } else {
            FValues.push_back(TRegValue{item.Name, item.Type, std::move(item.Data)});
        }
    }
    if (!ReplacePrivateFile(FFile, FormatRegistryFile(FSection, FValues))) {
        for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
            FValues[it->first] = std::move(it->second);
        }
        FValues.resize(countBefore);
        Raise("Failed to set data for", items.front().Name);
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
