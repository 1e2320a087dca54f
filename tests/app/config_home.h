// A private settings folder per test: XDG_CONFIG_HOME points into a fresh temporary folder and is
// restored afterwards.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "temp_dir.h"

namespace quenby::test {

// Changes the environment of the whole process. Two objects for the same name must be destroyed in
// reverse order, or the wrong value stays behind.
class ScopedEnv {
public:
    // value nullptr unsets the variable.
    ScopedEnv(const char* name, const char* value) : FName(name)
    {
        if (const char* old = std::getenv(name)) {
            // Copied at once, because a later setenv may invalidate the pointer getenv returned.
            FOld = old;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv()
    {
        if (FOld) {
            ::setenv(FName.c_str(), FOld->c_str(), 1);
        } else {
            ::unsetenv(FName.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string FName;
    // Empty when the variable was unset, which differs from set to an empty string.
    std::optional<std::string> FOld;
};

class ConfigHome {
public:
    ConfigHome() : FEnv("XDG_CONFIG_HOME", (FDir / "config").c_str()) {}

    const TempDir& Dir() const { return FDir; }
    std::string ConfigFolder() const { return FDir / "config"; }
    std::string VendorFolder() const { return ConfigFolder() + "/Velquist, Inc."; }
    std::string SettingsFile() const { return VendorFolder() + "/Quenby.reg"; }

private:
    // Must stay declared before FEnv, whose constructor uses its path; destruction then restores
    // the variable first.
    TempDir FDir;
    ScopedEnv FEnv;
};

} // namespace quenby::test
