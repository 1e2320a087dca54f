// Standard error on Windows: a console is written in UTF-16, so that every name shows as it is;
// a pipe or file gets the UTF-8 bytes. No journal here.
#include <windows.h>

#include <string>

#include "console.h"
#include "path_text.h"

namespace quenby {

namespace {

bool IsConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

} // namespace

namespace {

bool Failed(int* error)
{
    if (error != nullptr) {
        *error = static_cast<int>(GetLastError());
    }
    return false;
}

bool WriteToStandardHandle(DWORD which, std::string_view text, int* error)
{
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        if (error != nullptr) {
            *error = ERROR_INVALID_HANDLE;
        }
        return false;
    }
    if (IsConsole(handle)) {
        const std::wstring wide = Utf8ToWide(text);
        DWORD written = 0;
        return wide.empty() ||
               WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != 0 ||
               Failed(error);
    }
    while (!text.empty()) {
        DWORD written = 0;
        if (WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) == 0 || written == 0) {
            return Failed(error);
        }
        text.remove_prefix(written);
    }
    return true;
}

} // namespace

void KeepStandardStreams() {}

bool WriteToStandardError(std::string_view text, int* error)
{
    return WriteToStandardHandle(STD_ERROR_HANDLE, text, error);
}

bool WriteToStandardOutput(std::string_view text, int* error)
{
    return WriteToStandardHandle(STD_OUTPUT_HANDLE, text, error);
}

bool StandardErrorIsTerminal()
{
    return IsConsole(GetStdHandle(STD_ERROR_HANDLE));
}

int StandardErrorColumns()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) == 0) {
        return 0;
    }
    return info.srWindow.Right - info.srWindow.Left + 1;
}

bool StandardErrorIs(std::uintmax_t /*device*/, std::uintmax_t /*inode*/)
{
    return false; // no service journal reads standard error here
}

} // namespace quenby
