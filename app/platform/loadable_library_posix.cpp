/*
 * Finds the program's folder through /proc and resolves a symbol from a shared library.
 */
#include "loadable_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>

namespace quenby {

std::string ProgramFolder()
{
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    // readlink cuts a long path silently, so a result that fills the buffer counts as a failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
        return {};
    }
    path.resize(static_cast<std::size_t>(length));
    // "/opt/bin/prog" gives "/opt/bin".
    return path.substr(0, path.find_last_of('/'));
}

void* LoadLibrarySymbol(const std::vector<std::string>& files, const char* symbol, std::string& error)
{
    // This text remains in error after a success too: judge by the returned pointer.
    error = "no library file found";
    for (const std::string& file : files) {
        if (::access(file.c_str(), F_OK) != 0) {
            continue;
        }
        void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            // dlerror clears its message when read, so it is called once and kept.
            const char* text = ::dlerror();
            error = text != nullptr ? text : file + ": cannot be loaded";
            return nullptr;
        }
        void* address = ::dlsym(library, symbol);
        if (address == nullptr) {
            const char* text = ::dlerror();
            error = text != nullptr ? text : file + ": no " + symbol;
        }
        return address;
    }
    return nullptr;
}

} // namespace quenby
