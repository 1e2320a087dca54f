/*
 * Wraps MessageBoxW under one fixed caption, blocking until the user answers; the error variant
 * adds an icon and closing punctuation.
 */
#include "message_box.h"

namespace quenby::win32 {

namespace {

const wchar_t* const kTitle = L"Quenby";

} // namespace

void ShowMessage(HWND owner, const std::wstring& text)
{
    MessageBoxW(owner, text.c_str(), kTitle, MB_OK | MB_TASKMODAL);
}

void ShowException(HWND owner, const std::wstring& message)
{
    std::wstring text = message;
    // "Failed" gains a stop; "Failed!" stays.
    if (text.empty() || text.back() > L'.') {
        text += L'.';
    }
    MessageBoxW(owner, text.c_str(), kTitle, MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

} // namespace quenby::win32
