// The help window: the command-line usage, shown modally.
#pragma once

#include <windows.h>

namespace quenby::win32 {

class TFrmHelp {
public:
    explicit TFrmHelp(HWND owner);
    ~TFrmHelp();
    TFrmHelp(const TFrmHelp&) = delete;
    TFrmHelp& operator=(const TFrmHelp&) = delete;

    // Centred on the owner; returns once the user closed it.
    void ShowModal();
    HWND Handle() const { return FWindow; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Layout(UINT dpi);

    HWND FOwner;
    HWND FWindow = nullptr;
    HWND FMemo = nullptr;
    HWND FBtnOK = nullptr;
    HFONT FFont = nullptr;
};

// The six lines of the usage text, joined with CR LF.
const wchar_t* HelpText();

} // namespace quenby::win32
