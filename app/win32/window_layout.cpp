/*
 * Turns places designed at 96 dots per inch into real pixels, creates and measures windows with
 * them, and runs a nested message loop for modal ones. No window's dpi is remembered here: the
 * caller passes it each time, and the font, the children and the outer size fit together only if
 * they get the same value.
 */
#include "window_layout.h"

#include <string>

#include "file_facts.h"

namespace quenby::win32 {

HWND MadeWindow(HWND window)
{
    if (window == nullptr) {
        // This is the thread's last error, so the creating call must come directly before, with no
        // other system call between them.
        const DWORD error = GetLastError();
        throw ENoWindow("cannot open the window: " + (error != 0
                                                          ? SysErrorMessage(static_cast<TSysError>(error))
                                                          : std::string("the system made none (no display driver)")));
    }
    return window;
}

int Scale(int pixels, UINT dpi)
{
    // MulDiv rounds to the nearest pixel: 11 at 144 dpi is 16.5 and gives 17.
    return MulDiv(pixels, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

UINT WindowDpi(HWND window)
{
    // GetDpiForWindow came with Windows 10; older systems run the window unscaled at 96.
    using TGetDpiForWindow = UINT(WINAPI*)(HWND);
    static const auto getDpi = reinterpret_cast<TGetDpiForWindow>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    // GetDpiForWindow returns 0 for an invalid handle, which ends at 96 just as a null window
    // does.
    const UINT dpi = getDpi != nullptr && window != nullptr ? getDpi(window) : 0;
    return dpi != 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

HFONT CreateWindowFont(UINT dpi)
{
    // A negative height sets the height of the characters; a positive one would include the
    // internal leading and give smaller letters. The caller owns the font.
    return CreateFontW(-Scale(11, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
}

HWND CreateChild(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, DWORD exStyle, int id,
                 const RECT& place, UINT dpi)
{
    // The right and bottom of place hold width and height, not edges. WS_VISIBLE is not added, so
    // a child meant to show needs it in style.
    return CreateWindowExW(exStyle, className, text, WS_CHILD | style, Scale(place.left, dpi), Scale(place.top, dpi),
                           Scale(place.right, dpi), Scale(place.bottom, dpi), parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

void PlaceChild(HWND child, const RECT& place, UINT dpi)
{
    SetWindowPos(child, nullptr, Scale(place.left, dpi), Scale(place.top, dpi), Scale(place.right, dpi),
                 Scale(place.bottom, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
}

SIZE OuterSize(HWND window, int width, int height, UINT dpi)
{
    RECT rect{0, 0, Scale(width, dpi), Scale(height, dpi)};
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    AdjustWindowRectEx(&rect, style, GetMenu(window) != nullptr, exStyle);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

void ShowModal(HWND window, HWND owner)
{
    if (owner != nullptr) {
        EnableWindow(owner, FALSE);
    }
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    MSG message;
    // Visibility is tested between messages; a destroyed window counts as not visible and ends the
    // loop too.
    while (IsWindowVisible(window)) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(static_cast<int>(message.wParam)); // for the outer loop
            break;
        }
        if (got < 0) {
            break;
        }
        // A key that IsDialogMessageW has used, such as Tab, must not be dispatched a second time.
        if (!IsDialogMessageW(window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    if (owner != nullptr) {
        EnableWindow(owner, TRUE);
        SetForegroundWindow(owner);
    }
}

} // namespace quenby::win32
