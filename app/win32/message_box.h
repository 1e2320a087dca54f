// The window's message boxes: the plain one (ShowMessage) and the report of an error.
#pragma once

#include <windows.h>

#include <string>

namespace quenby::win32 {

// The application's title as caption, the text, an OK button; waits for the user.
void ShowMessage(HWND owner, const std::wstring& text);

// An error's message with a full stop added unless it ends in one or in a character below it.
void ShowException(HWND owner, const std::wstring& message);

} // namespace quenby::win32
