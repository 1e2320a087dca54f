#include "settings_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace quenby::app {

namespace {

constexpr const char* kRootKey = "HKEY_CURRENT_USER";
// Far above any settings file; a larger file is something else and is left alone.
constexpr off_t kMaxFileSize = off_t{16} * 1024 * 1024;

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return home;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return {};
}

std::string ConfigFolder()
{
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the base-directory rules say.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        return config;
    }
    const std::string home = HomeFolder();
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

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates the folder and its missing parents, each private to the user.
bool MakeFolders(const std::string& folder)
{
    if (folder.empty() || IsFolder(folder)) {
        return !folder.empty();
    }
    const std::size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash))) {
        return false;
    }
    return ::mkdir(folder.c_str(), 0700) == 0 || (errno == EEXIST && IsFolder(folder));
}

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The whole file through a temporary file beside it and a rename.
bool ReplaceFile(const std::string& folder, const std::string& file, std::string_view text)
{
    std::string temp = folder + "/." + file.substr(file.find_last_of('/') + 1) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // No fsync: closing the window after a run must not wait for the disk to write out the run's
    // copies, and the rename keeps the file whole either way.
    bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, text);
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), file.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

enum class ReadResult { Ok, Missing, Failed };

// Reads a regular file without ever blocking on a FIFO or device at its place.
ReadResult ReadSettingsFile(const std::string& file, std::string& text)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxFileSize;
    text.clear();
    char buffer[8192];
    while (ok) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        // The file may have grown since fstat.
        ok = text.size() <= static_cast<std::size_t>(kMaxFileSize);
    }
    ::close(fd);
    return ok ? ReadResult::Ok : ReadResult::Failed;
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
    if (canCreate && !MakeFolders(folder)) {
        return false;
    }
    std::string section = std::string(kRootKey) + "\\" + (keyPath.front() == '\\' ? keyPath.substr(1) : keyPath);
    std::string text;
    switch (ReadSettingsFile(file, text)) {
    case ReadResult::Ok:
        FValues = ParseRegistryFile(text, section);
        break;
    case ReadResult::Missing:
        if (!canCreate || !ReplaceFile(folder, file, FormatRegistryFile(section, {}))) {
            return false;
        }
        FValues.clear();
        break;
    case ReadResult::Failed:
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

void TRegistry::PutData(const std::string& name, uint32_t type, std::string data)
{
    if (!FOpen) {
        Raise("Failed to set data for", name);
    }
    TRegValues values = FValues;
    const auto same = std::find_if(values.begin(), values.end(),
                                   [&](const TRegValue& value) { return SameRegName(value.Name, name); });
    if (same != values.end()) {
        same->Type = type;
        same->Data = std::move(data);
    } else {
        values.push_back(TRegValue{name, type, std::move(data)});
    }
    if (!ReplaceFile(FFolder, FFile, FormatRegistryFile(FSection, values))) {
        Raise("Failed to set data for", name);
    }
    FValues = std::move(values);
}

void TRegistry::WriteString(const std::string& name, const std::string& value)
{
    std::string data = TextToUtf16Le(value);
    data.append(2, '\0');
    PutData(name, RegType::String, std::move(data));
}

void TRegistry::WriteInteger(const std::string& name, int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    std::string data;
    for (int i = 0; i < 4; ++i) {
        data.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
    }
    PutData(name, RegType::Dword, std::move(data));
}

void TRegistry::WriteDateTime(const std::string& name, DateTime value)
{
    const auto bits = std::bit_cast<uint64_t>(value);
    std::string data;
    for (int i = 0; i < 8; ++i) {
        data.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
    }
    PutData(name, RegType::Binary, std::move(data));
}

void TRegistry::WriteBool(const std::string& name, bool value)
{
    WriteInteger(name, value ? 1 : 0);
}

} // namespace quenby::app
