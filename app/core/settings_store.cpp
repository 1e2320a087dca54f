/*
 * Keeps the values of one registry-style key in a text file under the user's configuration folder.
 * OpenKey turns the key path into a file path, reads the whole file and holds its values in
 * FValues; Find then searches that memory and does not go back to the file. PutAll changes the
 * values in memory, writes them all out again and undoes the change if the write fails. Lookups
 * and writes work only between a successful OpenKey and CloseKey.
 */
#include "settings_store.h"

#include <algorithm>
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

// The folder of the user's settings, or empty with why in unfit: nothing is made outside a home
// folder fit for it unless XDG_CONFIG_HOME names the place.
std::string ConfigFolder(std::string& unfit)
{
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the base-directory rules say.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // An empty value fails this test as well, since its first character is the terminator.
    if (config != nullptr && config[0] == '/') {
        return config;
    }
    const THomeFolder home = UserHomeFolder();
    if (!home.Unfit.empty()) {
        // The reason is added only when there is a path for it to be about.
        unfit = "no usable home folder (" + home.Named + (home.Path.empty() ? "" : ": " + home.Unfit) + ")";
        return {};
    }
    return home.Path + "/.config";
}

// Both names become parts of a file path: a slash or ".." would lead out of the intended folder,
// and a NUL would cut the path short in system calls.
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
    // A missing first separator is passed on as npos, because npos + 1 wraps to 0 and would start
    // the search again. In "Software\Vendor\Product" first is 8 and second is 15, so the vendor is
    // the 6 characters from 9 and the product starts at 16.
    const std::size_t second = first == std::string::npos ? first : keyPath.find('\\', first + 1);
    if (second == std::string::npos || keyPath.find('\\', second + 1) != std::string::npos ||
        !SameRegName(keyPath.substr(0, first), "Software")) {
        return false;
    }
    vendor = keyPath.substr(first + 1, second - first - 1);
    product = keyPath.substr(second + 1);
    return IsFolderName(vendor) && IsFolderName(product);
}

} // namespace

std::string SettingsFilePath(const std::string& keyPath, std::string* unfit)
{
    std::string vendor;
    std::string product;
    // A malformed key path returns before unfit is touched, so the caller's string keeps what it
    // held.
    if (!SplitKeyPath(keyPath, vendor, product)) {
        return {};
    }
    std::string why;
    const std::string config = ConfigFolder(why);
    if (unfit != nullptr) {
        *unfit = why;
    }
    return config.empty() ? std::string() : config + "/" + vendor + "/" + product + ".reg";
}

bool TRegistry::OpenKey(const std::string& keyPath, bool canCreate)
{
    // Has to come first: it empties FNoPlace, which SettingsFilePath leaves alone for a malformed
    // path, so that no reason from an earlier call survives.
    CloseKey();
    const std::string file = SettingsFilePath(keyPath, &FNoPlace);
    if (file.empty()) {
        return false;
    }
    const std::string folder = file.substr(0, file.find_last_of('/'));
    if (canCreate && !MakePrivateFolders(folder)) {
        return false;
    }
    // front() needs a non-empty path; an empty one has already returned above, as SplitKeyPath
    // rejects it.
    std::string section = std::string(kRootKey) + "\\" + (keyPath.front() == '\\' ? keyPath.substr(1) : keyPath);
    TSmallFile read = ReadSmallFile(file, kMaxFileSize);
    switch (read.Result) {
    case TSmallFile::TResult::Read:
        FValues = ParseRegistryFile(read.Text, section);
        break;
    case TSmallFile::TResult::Missing:
        // The empty file is written at once, so a place that cannot be written to fails here and
        // not at the first value.
        if (!canCreate || !ReplacePrivateFile(file, FormatRegistryFile(section, {}))) {
            return false;
        }
        FValues.clear();
        break;
    case TSmallFile::TResult::Unreadable:
        FUnreadable = file + ": " + read.Reason;
        return false;
    }
    // Set only after every failure has returned, so a failed call leaves the key closed.
    FFolder = folder;
    FFile = file;
    FSection = std::move(section);
    FOpen = true;
    return true;
}

// Nothing is saved here, as PutAll has already written each change. The two reason texts go too,
// so they must be read before closing.
void TRegistry::CloseKey()
{
    FOpen = false;
    FUnreadable.clear();
    FNoPlace.clear();
    FFolder.clear();
    FFile.clear();
    FSection.clear();
    FValues.clear();
}

// The pointer leads into FValues and must not be kept across PutAll, OpenKey or CloseKey.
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
    // Holds positions and not iterators, because push_back below may move the values.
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
        // Backwards, so that the oldest value wins when one name was given twice: "1" replaced by
        // "2" and then "3" saved "1" and "2", and is put back as "2", then "1".
        for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
            FValues[it->first] = std::move(it->second);
        }
        // Only after the loop, since a saved position may belong to a value this call appended.
        FValues.resize(countBefore);
        Raise("Failed to set data for", items.front().Name);
    }
}

} // namespace quenby::app
