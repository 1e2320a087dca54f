/*
 * Shows the usage text in a modal window that is created once and reused. The constructor
 * registers the class, creates the window with its text and button, and lays them out; ShowModal
 * lays out again, centres the window and enters the modal wait. Closing only hides the window,
 * which lives until the destructor.
 */
#include "frm_help.h"

#include <initializer_list>

#include "window_layout.h"

namespace quenby::win32 {

namespace {

const wchar_t* const kClassName = L"QuenbyHelp";
constexpr int kClientWidth = 532;
constexpr int kClientHeight = 173;
constexpr int kIdOK = IDOK;
// The last two members of these places are width and height, not right and bottom: the button is
// 75 by 25 at (228, 140).
constexpr RECT kMemoPlace{25, 16, 481, 109};
constexpr RECT kOKPlace{228, 140, 75, 25};

void RegisterClassOnce(WNDPROC proc)
{
    // The class name can be registered only once per process, while several forms may be
    // constructed.
    static bool registered = false;
    if (registered) {
        return;
    }
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = proc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);
    registered = true;
}

} // namespace

const wchar_t* HelpText()
{
    return L"Command Line Options\r\n"
           L"\r\n"
           L"Quenby <SourceFolder> <DestinationFolder> [/Maxage:xxx]  [/Log:LogFileName]\r\n"
           L"         Where: xx is the number of days to backup (default 10)\r\n"
           L"                      LogFileName is the path and name of the log file. (optional)\r\n";
}

TFrmHelp::TFrmHelp(HWND owner) : FOwner(owner)
{
    RegisterClassOnce(WindowProc);
    // A dialog frame: fixed size, no minimise or maximise button.
    FWindow = MadeWindow(CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kClassName, L"Quenby",
                                         WS_POPUP | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT, CW_USEDEFAULT, kClientWidth,
                                         kClientHeight, owner, nullptr, GetModuleHandleW(nullptr), this));
    // The size passed at creation is provisional; Layout sets the real one for this DPI.
    const UINT dpi = WindowDpi(FWindow);
    FMemo = CreateChild(FWindow, L"EDIT", HelpText(), WS_VISIBLE | ES_MULTILINE | ES_READONLY, WS_EX_CLIENTEDGE, 0,
                        kMemoPlace, dpi);
    FBtnOK =
        CreateChild(FWindow, L"BUTTON", L"&OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, kIdOK, kOKPlace, dpi);
    Layout(dpi);
}

TFrmHelp::~TFrmHelp()
{
    // The window goes before the font, which its children use until they are destroyed.
    if (FWindow != nullptr) {
        DestroyWindow(FWindow);
    }
    if (FFont != nullptr) {
        DeleteObject(FFont);
    }
}

void TFrmHelp::Layout(UINT dpi)
{
    if (FFont != nullptr) {
        DeleteObject(FFont);
    }
    FFont = CreateWindowFont(dpi);
    for (HWND child : {FMemo, FBtnOK}) {
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), TRUE);
    }
    PlaceChild(FMemo, kMemoPlace, dpi);
    PlaceChild(FBtnOK, kOKPlace, dpi);
    const SIZE size = OuterSize(FWindow, kClientWidth, kClientHeight, dpi);
    SetWindowPos(FWindow, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TFrmHelp::ShowModal()
{
    // The window may have been hidden since its last layout while the DPI changed, so size and
    // font are brought up to date before centring.
    Layout(WindowDpi(FWindow));
    RECT window;
    GetWindowRect(FWindow, &window);
    RECT owner;
    // A minimised owner has no useful rectangle on the screen, so it is treated like a missing one
    // and the work area is used.
    if (FOwner == nullptr || !GetWindowRect(FOwner, &owner) || IsIconic(FOwner)) {
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &owner, 0);
    }
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    // An owner from 100 to 700 and a width of 540 give (800 - 540) / 2 = 130, which leaves 30 on
    // either side.
    SetWindowPos(FWindow, nullptr, (owner.left + owner.right - width) / 2, (owner.top + owner.bottom - height) / 2, 0,
                 0, SWP_NOSIZE | SWP_NOZORDER);
    SetFocus(FBtnOK);
    win32::ShowModal(FWindow, FOwner);
}

LRESULT CALLBACK TFrmHelp::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // lParam carries the this pointer given to CreateWindowExW. FWindow is set here because
    // HandleMessage needs it before CreateWindowExW has returned.
    if (message == WM_NCCREATE) {
        auto* form = static_cast<TFrmHelp*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
        form->FWindow = window;
    }
    auto* form = reinterpret_cast<TFrmHelp*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return form != nullptr ? form->HandleMessage(message, wParam, lParam)
                           : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT TFrmHelp::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        // Escape reaches here as IDCANCEL from the dialog manager: no button is a cancel button.
        if (LOWORD(wParam) == kIdOK) {
            ShowWindow(FWindow, SW_HIDE);
        }
        return 0;
    case WM_CLOSE:
        // Hiding instead of destroying keeps the handle and the children valid for the next
        // ShowModal.
        ShowWindow(FWindow, SW_HIDE);
        return 0;
    case WM_DPICHANGED: {
        Layout(HIWORD(wParam));
        return 0;
    }
    default:
        return DefWindowProcW(FWindow, message, wParam, lParam);
    }
}

} // namespace quenby::win32
