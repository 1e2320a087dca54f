// Designed places in pixels at 96 dots per inch, scaled to the window's monitor.
#pragma once

#include <windows.h>

namespace quenby::win32 {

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
