// The settings store on Windows: the registry key itself, under HKEY_CURRENT_USER. Each value is
// read with its type and size as the registry holds them, so the checks are the same as for the
// settings file of other systems.
#include <windows.h>

#include <cstring>
#include <vector>

#include "path_text.h"
#include "settings_store.h"

namespace quenby::app {

namespace {

std::wstring KeyName(const std::string& keyPath)
{
    return Utf8ToWide(!keyPath.empty() && keyPath.front() == '\\' ? keyPath.substr(1) : keyPath);
}

HKEY KeyOf(void* key)
{
    return static_cast<HKEY>(key);
}

} // namespace

std::string SettingsFilePath(const std::string& keyPath, std::string* /*unfit*/)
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

} // namespace quenby::app
