// Designed places in pixels at 96 dots per inch, scaled to the window's monitor.
#pragma once

#include <windows.h>

#include <stdexcept>

namespace quenby::win32 {

// A top-level window the system would not make (no display driver: a service session, a remote
// session without a desktop). Nothing could ever end its message loop, so the program ends.
class ENoWindow : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// CreateWindowExW's top-level window, or ENoWindow with the system's reason.
HWND MadeWindow(HWND window);

int Scale(int pixels, UINT dpi);
UINT WindowDpi(HWND window);

// Tahoma, 8 points (11 pixels at 96 dots per inch).
HFONT CreateWindowFont(UINT dpi);

// A child window at its designed place (left, top, width × height) on a parent scaled to dpi.
HWND CreateChild(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, DWORD exStyle, int id,
                 const RECT& place, UINT dpi);
void PlaceChild(HWND child, const RECT& place, UINT dpi);

// The outer size of a window whose client area is width × height, with its style and menu.
SIZE OuterSize(HWND window, int width, int height, UINT dpi);

// Modal showing of a top-level window: its owner is disabled until the window is hidden; returns
// when it is. Messages of other windows (a job's hand-overs included) go on meanwhile.
void ShowModal(HWND window, HWND owner);

} // namespace quenby::win32
