// The per-user settings store: the key "Software\<Vendor>\<Product>" is the file
// $XDG_CONFIG_HOME/<Vendor>/<Product>.reg (or $HOME/.config/...), in the registry-export syntax of
// registry_file.h. Every write rewrites the whole file through a temporary file in the same folder
// and a rename, so a crash never leaves a torn file. No Qt.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "date_time.h"
#include "registry_file.h"

namespace quenby::app {

// "Invalid data type for '<name>'", "Failed to get data for '<name>'", "Failed to set data for '<name>'".
class ERegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The settings file of a key path; empty when the path is not of the form above, or when
// XDG_CONFIG_HOME is not set to an absolute path and no home folder fit for the user's files is
// known (user_files.h), which *unfit then says ("no usable home folder (HOME=/: it is the root
// folder)"). On Windows: "HKEY_CURRENT_USER\\" and the key path.
std::string SettingsFilePath(const std::string& keyPath, std::string* unfit = nullptr);

// One value to write: a text (REG_SZ), a number (REG_DWORD), a date and time (REG_BINARY) or a
// truth value (REG_DWORD 0 or 1).
struct TRegistryWrite {
    std::string Name;
    std::variant<std::string, int32_t, DateTime, bool> Value;
};

class TRegistry {
public:
    TRegistry() = default;
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;
    ~TRegistry() { CloseKey(); }

    // True when the key's file could be read. With canCreate a missing folder (mode 0700) and file
    // (mode 0600) are created first. A file that is not a regular file, cannot be read or is larger
    // than 16 MiB cannot be opened; its contents are never replaced.
    bool OpenKey(const std::string& keyPath, bool canCreate);
    void CloseKey();
    bool Opened() const { return FOpen; }
    // After an OpenKey that found a file it could not read: the file and why ("PATH: a folder");
    // else empty.
    const std::string& UnreadableText() const { return FUnreadable; }
    // After an OpenKey that found no place for the file at all: why, as SettingsFilePath says it;
    // else empty.
    const std::string& NoPlaceText() const { return FNoPlace; }

    bool ValueExists(const std::string& name) const;

    // REG_SZ or REG_EXPAND_SZ, up to its first NUL, as bytes; empty when missing. Any other type:
    // "Invalid data type".
    std::string ReadString(const std::string& name) const;
    // REG_DWORD of up to 4 bytes, read as signed. Missing or longer: "Failed to get data"; another
    // type: "Invalid data type".
    int32_t ReadInteger(const std::string& name) const;
    // REG_BINARY of exactly 8 bytes, a little-endian double. Missing or longer: "Failed to get data";
    // another type or shorter: "Invalid data type".
    DateTime ReadDateTime(const std::string& name) const;
    bool ReadBool(const std::string& name) const;

    // Each write saves the file; failure: "Failed to set data" (the file keeps its previous contents).
    void WriteString(const std::string& name, const std::string& value);
    void WriteInteger(const std::string& name, int32_t value);
    void WriteDateTime(const std::string& name, DateTime value);
    void WriteBool(const std::string& name, bool value);
    // Several values with one save of the file; failure names the first of them.
    void WriteValues(std::initializer_list<TRegistryWrite> writes);

private:
    struct TTypedData {
        std::string Name;
        uint32_t Type;
        std::string Data;
    };
    void PutAll(std::vector<TTypedData> items);
    const TRegValue* Find(const std::string& name) const;
    std::string GetData(const std::string& name, uint32_t type, std::size_t size) const;
    void PutData(const std::string& name, uint32_t type, std::string data);
    [[noreturn]] static void Raise(const char* what, const std::string& name);

    bool FOpen = false;
#ifdef _WIN32
    void* FKey = nullptr;     // the open HKEY
    mutable TRegValue FFound; // the value Find read last
#endif
    std::string FFolder;
    std::string FFile;
    std::string FSection;
    TRegValues FValues;
    std::string FUnreadable;
    std::string FNoPlace;
};

} // namespace quenby::app
