// The main window's construction, layout, message handling and the message loop.
#include "frm_main.h"

#include <commctrl.h>

#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>

#include "path_elision.h"
#include "run_outcome.h"

#include "frm_help.h"
#include "version.h"
#include "wide_text.h"
#include "window_layout.h"

namespace quenby::win32 {

namespace {

const wchar_t* const kClassName = L"QuenbyMain";
const wchar_t* const kPanelClassName = L"QuenbyPanel";

// The designed client area and the largest outer size.
constexpr int kClientWidth = 594;
constexpr int kClientHeight = 253;
// Both limits are for 96 DPI and cover the frame; WM_GETMINMAXINFO scales them.
constexpr int kMaxWidth = 610;
constexpr int kMaxHeight = 315;
constexpr int kPathButtonWidth = 20;
// The progress bar keeps its designed margins to the right and above the status bar.
constexpr RECT kProgressPlace{10, 209, 574, 19};
// The margins come to 594 - 584 = 10 on the right and 253 - 228 = 25 at the bottom, the latter
// including the status bar.
constexpr int kProgressRightMargin = kClientWidth - (10 + 574);
constexpr int kProgressBottomMargin = kClientHeight - (209 + 19);
constexpr RECT kPanelPlace{405, 8, 181, 189};

// One row of the table in Layout. The member pointer lets the table be static and constant while
// the handle is read from the form at each layout. Place holds left, top, width and height, not
// right and bottom.
struct TPlace {
    HWND TFrmMain::*Control;
    RECT Place;
};

// The panel forwards its children's notifications to the main window and draws a raised edge.
LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // These messages go to the direct parent, which is the panel for the check box, pickers and
    // their labels. Without forwarding, the main window would miss their clicks and date changes.
    // The result is passed back because the colour messages return a brush.
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        return SendMessageW(GetParent(window), message, wParam, lParam);
    case WM_PAINT: {
        // BeginPaint also marks the area as painted; without it Windows would keep sending
        // WM_PAINT.
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT rect;
        GetClientRect(window, &rect);
        DrawEdge(dc, &rect, BDR_RAISEDINNER, BF_RECT);
        EndPaint(window, &paint);
        return 0;
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Registers the window classes before the constructor creates anything. The results are not
// checked here: a class that is missing makes the CreateWindowExW call that names it fail.
void RegisterClasses(WNDPROC mainProc)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW main{};
    main.cbSize = sizeof(main);
    main.lpfnWndProc = mainProc;
    main.hInstance = instance;
    main.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    // Loaded at the small icon's own size, so that Windows need not shrink the large one for the
    // caption.
    main.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    main.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    main.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    main.lpszClassName = kClassName;
    RegisterClassExW(&main);

    WNDCLASSEXW panel{};
    panel.cbSize = sizeof(panel);
    panel.lpfnWndProc = PanelProc;
    panel.hInstance = instance;
    panel.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    panel.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    panel.lpszClassName = kPanelClassName;
    RegisterClassExW(&panel);
}

// A yellow file folder, drawn at any size on the path fields' buttons.
void DrawFolder(const DRAWITEMSTRUCT& item)
{
    HDC dc = item.hDC;
    const RECT& rect = item.rcItem;
    FillRect(dc, &rect, GetSysColorBrush(COLOR_WINDOW));
    // A button of 20 by 17 gives size 13, left 3 and top 2. The folder's tab then starts at top +
    // 2, its body at top + 4, and it ends at top + 10. A pressed button shifts the whole shape by
    // one pixel.
    const int size = std::min(rect.right - rect.left, rect.bottom - rect.top) - 4;
    const int left = rect.left + (rect.right - rect.left - size) / 2;
    const int top = rect.top + (rect.bottom - rect.top - size) / 2;
    const int pressed = (item.itemState & ODS_SELECTED) != 0 ? 1 : 0;
    const POINT shape[] = {
        {left + pressed, top + size / 6 + pressed},
        {left + size * 2 / 5 + pressed, top + size / 6 + pressed},
        {left + size / 2 + pressed, top + size / 3 + pressed},
        {left + size + pressed, top + size / 3 + pressed},
        {left + size + pressed, top + size * 5 / 6 + pressed},
        {left + pressed, top + size * 5 / 6 + pressed},
    };
    HBRUSH fill = CreateSolidBrush(RGB(0xF0, 0xC8, 0x50));
    HPEN outline = CreatePen(PS_SOLID, 1, RGB(0xB0, 0x80, 0x20));
    HGDIOBJ oldBrush = SelectObject(dc, fill);
    HGDIOBJ oldPen = SelectObject(dc, outline);
    Polygon(dc, shape, static_cast<int>(std::size(shape)));
    // The old objects go back first, since a brush or pen must not be deleted while it is selected
    // into a device context.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(fill);
    DeleteObject(outline);
}

} // namespace

TFrmMain::TFrmMain()
{
    RegisterClasses(WindowProc);
    // Minimise, no maximise; a sizing frame, since the window may be made smaller.
    FWindow = MadeWindow(CreateWindowExW(
        WS_EX_CONTROLPARENT, kClassName, L"",
        WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_THICKFRAME | WS_CLIPCHILDREN, CW_USEDEFAULT,
        CW_USEDEFAULT, kClientWidth, kClientHeight, nullptr, nullptr, GetModuleHandleW(nullptr), this));
    // The host gets the window handle before WM_STARTUP is posted, so it is in place when startup
    // work is handled.
    FJobHost.SetWindow(FWindow);
    CreateControls();
    FCopyThread = nullptr;
    SetWindowTextW(FWindow, L"Quenby  v " QUENBY_VERSION);
    // Posted, not sent: WMStartup runs from the message loop, after this constructor has finished
    // the layout and created FHelp.
    PostMessageW(FWindow, WM_STARTUP, 0, 0);
    ShowPanel(false);
    SetChecked(CbxUseDateTime, false);
    Layout(WindowDpi(FWindow));
    // Centred on the screen's work area.
    RECT window;
    // Read after Layout, which sets the final size. On a work area 1920 wide that starts at 0, a
    // window of 610 is placed at (1920 - 610) / 2 = 655.
    GetWindowRect(FWindow, &window);
    RECT area;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    SetWindowPos(FWindow, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // Created last, because the help window needs this window as its owner.
    FHelp = std::make_unique<TFrmHelp>(FWindow);
}

TFrmMain::~TFrmMain()
{
    // Destroying an owner also destroys the windows it owns. The help form therefore goes first,
    // while its own handle is still valid.
    FHelp.reset();
    // WM_CLOSE may have destroyed the window long before the form goes, and FWindow is not reset
    // then, so the handle itself is tested.
    if (FWindow != nullptr && IsWindow(FWindow)) {
        DestroyWindow(FWindow);
    }
    if (FFont != nullptr) {
        DeleteObject(FFont);
    }
}

void TFrmMain::CreateControls()
{
    const UINT dpi = WindowDpi(FWindow);
    // Controls start with an empty rectangle and get their place from Layout, or from LayoutBottom
    // for the two bars. Without a parent argument the control belongs to the main window; those of
    // the date panel name PnlDateTime.
    const auto child = [&](const wchar_t* className, const wchar_t* text, DWORD style, DWORD exStyle, int id,
                           HWND parent = nullptr) {
        return CreateChild(parent != nullptr ? parent : FWindow, className, text, style, exStyle, id, RECT{0, 0, 0, 0},
                           dpi);
    };
    // WS_CLIPSIBLINGS keeps a field from painting over the folder button that lies on top of it.
    constexpr DWORD kField = WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS | ES_AUTOHSCROLL;
    constexpr DWORD kLabel = WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX;
    constexpr DWORD kFolderButton = WS_VISIBLE | BS_OWNERDRAW;
    // Creation order is the tab order. A path field's button lies on top of its field, so it comes
    // first; it is no tab stop, as the field's own button.
    FSourceButton = child(L"BUTTON", L"", kFolderButton, 0, idSourceButton);
    BEdtSourcePath = child(L"EDIT", L"", kField, WS_EX_CLIENTEDGE, idSourcePath);
    FDestinationButton = child(L"BUTTON", L"", kFolderButton, 0, idDestinationButton);
    BEdtDestinationPath = child(L"EDIT", L"", kField, WS_EX_CLIENTEDGE, idDestinationPath);
    EdtMaxAge = child(L"EDIT", L"", kField | ES_NUMBER, WS_EX_CLIENTEDGE, idMaxAge);
    FLogFileButton = child(L"BUTTON", L"", kFolderButton, 0, idLogFileButton);
    BEdtLogFile = child(L"EDIT", L"C:\\Logs\\Quenby.log", kField, WS_EX_CLIENTEDGE, idLogFile);
    // It tells when it has the keyboard (BS_NOTIFY), so that it is the default button then.
    BtnStart = child(L"BUTTON", L"&Start", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_NOTIFY, 0, idStart);
    // WS_EX_CONTROLPARENT lets Tab move into the panel's children; WS_CLIPCHILDREN keeps the
    // panel's own painting off them.
    PnlDateTime = child(kPanelClassName, L"", WS_VISIBLE | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, idDateTimePanel);
    CbxUseDateTime = child(L"BUTTON", L"Use Date/Time fields", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0,
                           idUseDateTime, PnlDateTime);
    constexpr DWORD kPicker = WS_VISIBLE | WS_TABSTOP;
    DtpStartDate = child(DATETIMEPICK_CLASSW, L"", kPicker | DTS_SHORTDATEFORMAT, 0, idStartDate, PnlDateTime);
    DtpStartTime = child(DATETIMEPICK_CLASSW, L"", kPicker | DTS_TIMEFORMAT, 0, idStartTime, PnlDateTime);
    DtpEndDate = child(DATETIMEPICK_CLASSW, L"", kPicker | DTS_SHORTDATEFORMAT, 0, idEndDate, PnlDateTime);
    DtpEndTime = child(DATETIMEPICK_CLASSW, L"", kPicker | DTS_TIMEFORMAT, 0, idEndTime, PnlDateTime);
    for (HWND picker : {DtpStartTime, DtpEndTime}) {
        // Fixes the display to 24 hours with seconds, whatever the user's regional format is.
        SendMessageW(picker, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(L"HH:mm:ss"));
    }
    LblStartDate = child(L"STATIC", L"Start Date", kLabel, 0, idLblStartDate, PnlDateTime);
    LblStartTime = child(L"STATIC", L"Start Time", kLabel, 0, idLblStartTime, PnlDateTime);
    LblEndDate = child(L"STATIC", L"End Date", kLabel, 0, idLblEndDate, PnlDateTime);
    LblEndTime = child(L"STATIC", L"End time", kLabel, 0, idLblEndTime, PnlDateTime);
    LblSource = child(L"STATIC", L"Source Folder", kLabel, 0, idLblSource);
    LblDestination = child(L"STATIC", L"Destination Folder", kLabel, 0, idLblDestination);
    LblMaxAge = child(L"STATIC", L"Maximum Age", kLabel, 0, idLblMaxAge);
    LblDays = child(L"STATIC", L"Days", kLabel, 0, idLblDays);
    LblLogFile = child(L"STATIC", L"Log File", kLabel, 0, idLblLogFile);
    ProgressBar1 = child(PROGRESS_CLASSW, L"", WS_VISIBLE | PBS_SMOOTH | PBS_SMOOTHREVERSE, 0, idProgressBar);
    SendMessageW(ProgressBar1, PBM_SETRANGE32, 0, 100);
    SendMessageW(ProgressBar1, PBM_SETSTEP, 1, 0);
    StatusBar = child(STATUSCLASSNAMEW, L"", WS_VISIBLE, 0, idStatusBar);
    // Simple mode shows a single text without parts; ShowStatus writes to it through SB_SIMPLEID.
    SendMessageW(StatusBar, SB_SIMPLE, TRUE, 0);
    SendMessageW(BEdtSourcePath, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(L"Tarnwell folder"));
    SendMessageW(BEdtDestinationPath, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(L"Destination Folder"));
    SendMessageW(BEdtLogFile, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(L"Log File (no log when empty)"));
    CreateStartTip();

    MainMenu1 = CreateMenu();
    HMENU file1 = CreatePopupMenu();
    AppendMenuW(file1, MF_STRING, idExit, L"E&xit");
    AppendMenuW(MainMenu1, MF_POPUP, reinterpret_cast<UINT_PTR>(file1), L"&File");
    AppendMenuW(MainMenu1, MF_SEPARATOR, 0, nullptr);
    HMENU help1 = CreatePopupMenu();
    AppendMenuW(help1, MF_STRING, idHelpAbout, L"Help / &About");
    AppendMenuW(MainMenu1, MF_POPUP, reinterpret_cast<UINT_PTR>(help1), L"&Help");
    // A menu attached to a window is destroyed with it, submenus included, so the destructor does
    // not free MainMenu1.
    SetMenu(FWindow, MainMenu1);
}

void TFrmMain::Layout(UINT dpi)
{
    FDpi = dpi;
    // The new font is kept apart from FFont until each control has received it. Deleting the old
    // one sooner would leave controls holding a dead handle.
    HFONT font = CreateWindowFont(dpi);
    static const TPlace kPlaces[] = {
        {&TFrmMain::BEdtSourcePath, {12, 23, 381, 21}},
        {&TFrmMain::LblSource, {12, 7, 120, 13}},
        {&TFrmMain::BEdtDestinationPath, {12, 67, 381, 21}},
        {&TFrmMain::LblDestination, {12, 51, 120, 13}},
        {&TFrmMain::EdtMaxAge, {12, 126, 36, 21}},
        {&TFrmMain::LblMaxAge, {12, 107, 75, 13}},
        {&TFrmMain::BtnStart, {12, 163, 75, 25}},
        {&TFrmMain::BEdtLogFile, {92, 126, 301, 21}},
        {&TFrmMain::LblDays, {52, 130, 36, 13}},
        {&TFrmMain::LblLogFile, {92, 107, 120, 13}},
        {&TFrmMain::PnlDateTime, kPanelPlace},
        {&TFrmMain::LblStartDate, {8, 17, 54, 13}},
        {&TFrmMain::LblStartTime, {9, 52, 54, 13}},
        {&TFrmMain::LblEndDate, {14, 87, 48, 13}},
        {&TFrmMain::LblEndTime, {17, 122, 45, 13}},
        {&TFrmMain::CbxUseDateTime, {32, 158, 129, 17}},
        {&TFrmMain::DtpStartDate, {64, 13, 95, 21}},
        {&TFrmMain::DtpStartTime, {64, 47, 95, 21}},
        {&TFrmMain::DtpEndDate, {64, 82, 95, 21}},
        {&TFrmMain::DtpEndTime, {64, 117, 95, 21}},
    };
    // The progress bar and status bar are not in the table, as their places depend on the current
    // client area; LayoutBottom sets them.
    for (const TPlace& place : kPlaces) {
        PlaceChild(this->*place.Control, place.Place, dpi);
    }
    // Labels take the size of their text, as the designed ones do.
    HDC dc = GetDC(FWindow);
    HGDIOBJ oldFont = SelectObject(dc, font);
    for (HWND label : {LblSource, LblDestination, LblMaxAge, LblDays, LblLogFile, LblStartDate, LblStartTime,
                       LblEndDate, LblEndTime}) {
        // The measured extent replaces the label's width and height from the table; its position
        // stays. The new font is selected above, so the measurement matches what the label will
        // draw.
        const std::wstring text = Text(label);
        SIZE extent{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
        SetWindowPos(label, nullptr, 0, 0, extent.cx + 1, extent.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    SelectObject(dc, oldFont);
    ReleaseDC(FWindow, dc);
    // A path field's button sits inside its right end; the text stops short of it.
    const std::pair<HWND, HWND> buttons[] = {
        {BEdtSourcePath, FSourceButton}, {BEdtDestinationPath, FDestinationButton}, {BEdtLogFile, FLogFileButton}};
    for (const auto& [field, button] : buttons) {
        RECT rect;
        GetWindowRect(field, &rect);
        // A RECT is laid out as two points, so a count of 2 converts both corners from screen to
        // client coordinates.
        MapWindowPoints(nullptr, FWindow, reinterpret_cast<POINT*>(&rect), 2);
        const int edge = GetSystemMetrics(SM_CXEDGE);
        const int width = Scale(kPathButtonWidth, dpi);
        // At 96 DPI, with an edge of 2, the source field ends at 12 + 381 = 393. Its button gets
        // left 393 - 2 - 20 = 371 and height 21 - 4 = 17. HWND_TOP keeps it above the field.
        SetWindowPos(button, HWND_TOP, rect.right - edge - width, rect.top + edge, width,
                     rect.bottom - rect.top - 2 * edge, SWP_NOACTIVATE);
        SendMessageW(field, EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, width));
    }
    for (HWND control = GetWindow(FWindow, GW_CHILD); control != nullptr; control = GetWindow(control, GW_HWNDNEXT)) {
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    // GW_HWNDNEXT visits siblings only, so the loop above reaches the panel but not the controls
    // inside it.
    for (HWND control = GetWindow(PnlDateTime, GW_CHILD); control != nullptr;
         control = GetWindow(control, GW_HWNDNEXT)) {
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    if (FFont != nullptr) {
        DeleteObject(FFont);
    }
    FFont = font;
    // Layout always returns to the designed client size, so a window the user made smaller grows
    // back when the DPI changes.
    const SIZE size = OuterSize(FWindow, kClientWidth, kClientHeight, dpi);
    SetWindowPos(FWindow, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // SetWindowPos brings a WM_SIZE only when the size really changes. The direct call places the
    // bars in the other case as well.
    LayoutBottom();
    PlaceStartTip();
}

void TFrmMain::CreateStartTip()
{
    // The tip is a popup owned by the main window and is destroyed with it, so the destructor has
    // nothing to do for it.
    FStartTip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, FWindow, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    // A disabled button gets no mouse messages; its window does, so the tool is the button's place
    // there (TTF_SUBCLASS: the tip watches the window's mouse messages itself).
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = FWindow;
    // The window and this number together identify the tool. PlaceStartTip and SetStartReason must
    // pass the same pair, or their messages find no tool.
    tool.uId = idStart;
    tool.lpszText = FStartReason.data();
    SendMessageW(FStartTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TFrmMain::PlaceStartTip()
{
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = FWindow;
    tool.uId = idStart;
    // The tool is a fixed rectangle in client coordinates and does not follow the button by
    // itself, so Layout ends with this method.
    GetWindowRect(BtnStart, &tool.rect);
    MapWindowPoints(nullptr, FWindow, reinterpret_cast<POINT*>(&tool.rect), 2);
    SendMessageW(FStartTip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
    // A long path breaks the tip into lines no wider than the window, at its spaces.
    SendMessageW(FStartTip, TTM_SETMAXTIPWIDTH, 0, Scale(kClientWidth, FDpi));
}

void TFrmMain::SetStartReason(const std::wstring& reason)
{
    if (reason == FStartReason) {
        return;
    }
    // Stored before the message is sent, because the tool structure points at the member's own
    // text.
    FStartReason = reason;
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = FWindow;
    tool.uId = idStart;
    tool.lpszText = FStartReason.data();
    SendMessageW(FStartTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TFrmMain::LayoutBottom()
{
    // The status bar works out its own place and width from its parent when it gets WM_SIZE; the
    // parameters are not needed.
    SendMessageW(StatusBar, WM_SIZE, 0, 0);
    // The progress bar is anchored on all four sides: its designed margins stay as they are.
    RECT client;
    GetClientRect(FWindow, &client);
    const int left = Scale(kProgressPlace.left, FDpi);
    const int top = Scale(kProgressPlace.top, FDpi);
    // The designed client area gives 594 - 10 - 10 = 574 by 253 - 25 - 209 = 19 at 96 DPI. A
    // client height of 200 would give -34, which is why both values are held at 0 or more below.
    const int width = client.right - left - Scale(kProgressRightMargin, FDpi);
    const int height = client.bottom - Scale(kProgressBottomMargin, FDpi) - top;
    SetWindowPos(ProgressBar1, nullptr, left, top, std::max(width, 0), std::max(height, 0),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void TFrmMain::Show(int showCommand)
{
    ShowWindow(FWindow, showCommand);
    UpdateWindow(FWindow);
}

int TFrmMain::Run()
{
    MSG message;
    for (;;) {
        // Peeking instead of waiting shows when the queue has run empty, which is the moment for
        // the idle refresh.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // WM_DESTROY posted the quit message. The wait comes before the return, since the
                // caller may destroy the form, and with it FJobHost, right afterwards.
                WaitForJobThreads();
                return 0;
            }
            // This gives an ordinary window a dialog's Tab, arrow and Return handling. A message
            // it has processed must not be dispatched a second time.
            if (!IsDialogMessageW(FWindow, &message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        // The idle refresh: whenever the loop has run out of messages.
        ApplicationEventsIdle();
        WaitMessage();
    }
}

LRESULT CALLBACK TFrmMain::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // FWindow is set from the creation parameter already here, because messages sent before
    // CreateWindowExW returns reach HandleMessage, which passes FWindow on to DefWindowProcW.
    if (message == WM_NCCREATE) {
        auto* form = static_cast<TFrmMain*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
        form->FWindow = window;
    }
    auto* form = reinterpret_cast<TFrmMain*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Windows sends a few messages before WM_NCCREATE, when no form is attached yet; they get the
    // default handling.
    return form != nullptr ? form->HandleMessage(message, wParam, lParam)
                           : DefWindowProcW(window, message, wParam, lParam);
}

// Runs a handler and turns whatever it throws into a report. An exception must not leave the
// window procedure, as its caller is Windows code. Anything not derived from std::exception
// carries no readable text and is reported with an empty one.
template <class F> void TFrmMain::Guarded(F&& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        ReportException(Widen(error.what()));
    } catch (...) {
        ReportException(L"");
    }
}

LRESULT TFrmMain::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        Guarded([&] { Command(LOWORD(wParam), HIWORD(wParam)); });
        return 0;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // The pickers' notifications arrive by way of PanelProc. A changed date or time is treated
        // like EN_CHANGE of the fields in Command.
        if (header->code == DTN_DATETIMECHANGE) {
            ClearRunOutcome();
        }
        return 0;
    }
    case WM_DRAWITEM:
        // The three folder buttons are the only owner-drawn controls and look alike, so the
        // control's id is not examined.
        DrawFolder(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_GETMINMAXINFO: {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMaxTrackSize = POINT{Scale(kMaxWidth, FDpi), Scale(kMaxHeight, FDpi)};
        limits->ptMaxSize = limits->ptMaxTrackSize;
        return 0;
    }
    case WM_SIZE:
        // WM_SIZE also arrives while the window is being created, before CreateControls has made
        // the bars. Later on, the status text is fitted again because the room for it has changed.
        if (StatusBar != nullptr) {
            LayoutBottom();
            ShowStatus();
        }
        return 0;
    case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        Layout(HIWORD(wParam));
        // Only the suggested position is used; Layout has already set the size for the new DPI.
        SetWindowPos(FWindow, nullptr, suggested->left, suggested->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        return 0;
    }
    case WM_STARTUP:
        Guarded([&] { WMStartup(); });
        return 0;
    case WM_JOB_STATUS:
        // The message is posted, so the job may have ended before it is handled.
        if (FCopyThread != nullptr) {
            SetStatus(Widen(FCopyThread->TakeStatusText()));
        }
        return 0;
    case WM_JOB_SYNCHRONIZE:
        // The work handed over by the job runs inside this call. It may mark the job as ended, so
        // that is looked at only after the hand-over is complete.
        TWin32JobHost::RunHandOver(lParam);
        if (FJobHost.HasEnded()) {
            // Cleared before JobEnded runs, so that another hand-over handled in the meantime does
            // not end the same job twice.
            FJobHost.ClearEnded();
            JobEnded();
        }
        return 0;
    case WM_JOB_ENDED:
        Guarded([&] {
            // The text is taken out before it is shown, so a further WM_JOB_ENDED handled in the
            // meantime finds nothing to show.
            if (const std::string text = std::exchange(FEndOfRunMessage, {}); !text.empty()) {
                Message(Widen(text));
                FocusOnStart();
            }
        });
        return 0;
    case WM_ACTIVATE:
        Activated(wParam);
        return 0;
    case WM_JOB_THREAD_FINISHED:
        return 0; // wakes a wait for the job threads
    case WM_CLOSE:
        Guarded([&] {
            // When the query refuses, returning 0 without the default handling keeps the window
            // open, as DefWindowProcW would destroy it.
            if (FormCloseQuery()) {
                DestroyWindow(FWindow);
            }
        });
        return 0;
    case WM_DESTROY:
        // Only the window ends here; the form object stays until its owner destroys it. The quit
        // message then ends the loop in Run.
        FClosed = true;
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(FWindow, message, wParam, lParam);
    }
}

void TFrmMain::Command(int id, int code)
{
    switch (id) {
    case idStart:
        if (code == BN_CLICKED) {
            BtnStartClick();
        } else if (code == BN_SETFOCUS || code == BN_KILLFOCUS) {
            // A dialog makes the push button that has the keyboard its default, so that Return
            // presses it (IsDialogMessage); Return in a field presses nothing, as there is no
            // default button otherwise.
            SendMessageW(BtnStart, BM_SETSTYLE, code == BN_SETFOCUS ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
        }
        break;
    case idSourceButton:
        if (code == BN_CLICKED) {
            ChooseFolder(BEdtSourcePath, L"Select Tarnwell Folder:", false);
        }
        break;
    case idDestinationButton:
        if (code == BN_CLICKED) {
            ChooseFolder(BEdtDestinationPath, L"Select Destination Folder:", true);
        }
        break;
    case idUseDateTime:
        if (code == BN_CLICKED) {
            ClearRunOutcome();
            CbxUseDateTimeClick();
        }
        break;
    case idMaxAge:
        if (code == EN_KILLFOCUS) {
            EdtMaxAgeExit();
        } else if (code == EN_CHANGE) {
            // A single-line field sends EN_CHANGE for text set by the program too, so SetText on
            // it also leads here.
            ClearRunOutcome();
        }
        break;
    case idLogFile:
        if (code == EN_KILLFOCUS) {
            BEdtLogFileExit();
        } else if (code == EN_CHANGE) {
            ClearRunOutcome();
        }
        break;
    case idSourcePath:
    case idDestinationPath:
        if (code == EN_CHANGE) {
            ClearRunOutcome();
        }
        break;
    case idExit:
        Exit1Click();
        break;
    case idHelpAbout:
        HelpAbout1Click();
        break;
    default:
        break;
    }
}

std::wstring TFrmMain::Text(HWND control) const
{
    // One unit more than the length makes room for the terminating null, and the second resize
    // drops it: a text of 5 gets a buffer of 6 and ends at 5. The reported length may also exceed
    // the real one, so the count from GetWindowTextW decides.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::string TFrmMain::PathText(HWND control) const
{
    return Narrow(Text(control));
}

void TFrmMain::SetText(HWND control, const std::wstring& text)
{
    SetWindowTextW(control, text.c_str());
}

void TFrmMain::SetStatus(const std::wstring& text)
{
    if (text != FStatusText) {
        // The full text is kept, not the shortened one, so that ShowStatus can fit it again when
        // the window's width changes.
        FStatusText = text;
        ShowStatus();
    }
}

void TFrmMain::ShowStatus()
{
    // A text wider than the bar loses the middle of its path, so that the file's or the log's
    // name at its end stays in view.
    RECT area{};
    GetClientRect(StatusBar, &area);
    int borders[3] = {};
    SendMessageW(StatusBar, SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(borders));
    // Elements 0 and 2 are the side border and the gap between parts. With borders of 0 and 2 and
    // a scroll bar 17 wide, a bar of 594 leaves 594 - 4 - 17 = 573 for the text.
    area.right -= 2 * (borders[0] + borders[2]) + GetSystemMetrics(SM_CXVSCROLL); // the size grip
    std::wstring shown = FStatusText;
    if (area.right > 0 && !shown.empty()) {
        // Our own choice of what gives way, measured in the bar's font: the system's path ellipsis
        // has been seen to cut such a line short at its drive letter.
        HDC screen = GetDC(StatusBar);
        HDC dc = CreateCompatibleDC(screen);
        // A new device context starts with the system font, so the bar's own font must be selected
        // for the widths to be right.
        HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(StatusBar, WM_GETFONT, 0, 0)));
        const auto fits = [&](const std::string& text) {
            const std::wstring wide = Widen(text);
            SIZE size{};
            // A failed measurement counts as a text that does not fit.
            return GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size) != 0 &&
                   size.cx <= area.right;
        };
        shown = Widen(app::ElidePathInMiddle(Narrow(FStatusText), fits));
        SelectObject(dc, oldFont);
        DeleteDC(dc);
        ReleaseDC(StatusBar, screen);
    }
    SendMessageW(StatusBar, SB_SETTEXTW, SB_SIMPLEID, reinterpret_cast<LPARAM>(shown.c_str()));
}

bool TFrmMain::Checked(HWND control) const
{
    return SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TFrmMain::SetChecked(HWND control, bool checked)
{
    // BM_SETCHECK sends no BN_CLICKED, so CbxUseDateTimeClick does not run for a change made here.
    SendMessageW(control, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

DateTime TFrmMain::PickerValue(HWND picker) const
{
    SYSTEMTIME time{};
    SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time));
    // A picker holds a full date and time whichever half it displays. Only the displayed half is
    // returned, and milliseconds are dropped.
    if (picker == DtpStartTime || picker == DtpEndTime) {
        return EncodeTime(time.wHour, time.wMinute, time.wSecond);
    }
    return EncodeDate(time.wYear, time.wMonth, time.wDay);
}

void TFrmMain::SetPickerValue(HWND picker, DateTime value)
{
    SYSTEMTIME time{};
    const bool isTime = picker == DtpStartTime || picker == DtpEndTime;
    // A time picker keeps the day it shows; only its time of day is set.
    if (isTime) {
        // Reading the current value first fills in the date. A structure with year, month and day
        // at zero is no valid time, and the picker would refuse it.
        SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time));
        const TimeParts parts = DecodeTime(value);
        time.wHour = static_cast<WORD>(parts.Hour);
        time.wMinute = static_cast<WORD>(parts.Minute);
        time.wSecond = static_cast<WORD>(parts.Second);
        time.wMilliseconds = 0;
    } else {
        // The time fields stay zero, so a date picker is set to midnight of the given day.
        const DateParts parts = DecodeDate(value);
        time.wYear = static_cast<WORD>(parts.Year);
        time.wMonth = static_cast<WORD>(parts.Month);
        time.wDay = static_cast<WORD>(parts.Day);
    }
    SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));
}

void TFrmMain::ShowPanel(bool show)
{
    // The check box, pickers and labels are children of the panel, so they disappear and return
    // with it and keep their values while hidden.
    ShowWindow(PnlDateTime, show ? SW_SHOW : SW_HIDE);
}

} // namespace quenby::win32
