// Looks at the Windows program's window from outside, as a user or an accessibility tool would:
// finds it, reads its title, sizes, controls, tab order and menu through the Win32 API, and drives
// a run from it.
//   window_probe check QUENBY.EXE SOURCE DESTINATION LOG   start the program and check its window,
//                                                          run a backup from it; the window stays
//   window_probe stop SOURCE DESTINATION LOG               start a run in the open window, stop it
//   window_probe start SOURCE DESTINATION LOG              start a run in the open window, leave it
//   window_probe tip                                       the mouse on a disabled Start shows its tip
//   window_probe close                                     close it as the user does; wait for its end
//   window_probe help QUENBY.EXE                           start it with /? alone: the help window
//                                                          shows, and its OK button ends the program
// Exit status 0 when every check held; each failed check is one line on standard error.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

const wchar_t* const kClassName = L"QuenbyMain";
const wchar_t* const kTitle = L"Quenby  v 2.2.0";
// A hang guard only: the waits end as soon as what they wait for has happened.
constexpr DWORD kTimeoutMs = 120000;
constexpr DWORD kPollMs = 50;

int failures = 0;

std::string Narrow(const std::wstring& text)
{
    std::string narrow;
    for (wchar_t c : text) {
        narrow += c < 128 ? static_cast<char>(c) : '?';
    }
    return narrow;
}

void Check(bool condition, const std::string& what)
{
    if (!condition) {
        std::fprintf(stderr, "FAILED: %s\n", what.c_str());
        ++failures;
    }
}

void CheckText(const std::wstring& actual, const std::wstring& expected, const std::string& what)
{
    Check(actual == expected, what + ": \"" + Narrow(actual) + "\", expected \"" + Narrow(expected) + "\"");
}

// WM_GETTEXT is carried across processes; GetWindowTextW would not ask a control of another one.
std::wstring WindowText(HWND window)
{
    wchar_t text[1024] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_BLOCK, 10000, &copied);
    return text;
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

// The condition is asked at least once; the time-out counts the time spent in it too, since a
// window that does not answer makes each question wait.
template <class Condition> bool WaitFor(Condition condition)
{
    const ULONGLONG deadline = GetTickCount64() + kTimeoutMs;
    while (GetTickCount64() < deadline) {
        if (condition()) {
            return true;
        }
        Sleep(kPollMs);
    }
    return condition();
}

HWND FindMainWindow()
{
    return FindWindowW(kClassName, nullptr);
}

// The status bar's simple text lives in the program's memory: read it there.
std::wstring StatusText(HWND statusBar)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(statusBar, &processId);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (process == nullptr) {
        return L"<no access>";
    }
    constexpr SIZE_T kSize = 4096 * sizeof(wchar_t);
    void* remote = VirtualAllocEx(process, nullptr, kSize, MEM_COMMIT, PAGE_READWRITE);
    std::wstring text;
    if (remote != nullptr) {
        // The simple text is part 0 to some status bars and SB_SIMPLEID to others: whichever holds text.
        for (WPARAM part : {WPARAM{0}, WPARAM{SB_SIMPLEID}}) {
            DWORD_PTR result = 0;
            if (SendMessageTimeoutW(statusBar, SB_GETTEXTLENGTHW, part, 0, SMTO_BLOCK, 10000, &result) == 0) {
                break;
            }
            const WORD length = LOWORD(result);
            if (length == 0 || length >= 4096) {
                continue;
            }
            SendMessageTimeoutW(statusBar, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(remote), SMTO_BLOCK, 10000,
                                &result);
            std::vector<wchar_t> local(4096, L'\0');
            SIZE_T read = 0;
            ReadProcessMemory(process, remote, local.data(), (length + 1) * sizeof(wchar_t), &read);
            text.assign(local.data(), length);
            break;
        }
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return text;
}

// The control that has the keyboard focus in the window's thread.
HWND FocusOf(HWND main)
{
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    if (GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &info) == 0) {
        return nullptr;
    }
    return info.hwndFocus;
}

// Moves the focus as a click into the control would.
void FocusOn(HWND control)
{
    const DWORD theirs = GetWindowThreadProcessId(control, nullptr);
    const DWORD ours = GetCurrentThreadId();
    AttachThreadInput(ours, theirs, TRUE);
    SetFocus(control);
    AttachThreadInput(ours, theirs, FALSE);
}

// A button's click as its window gets it from the keyboard's accelerator: unlike BM_CLICK, the focus
// stays where it is.
void ClickWithoutFocus(HWND main, HWND button)
{
    PostMessageW(main, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

// The program's message box with its text, or nullptr.
HWND FindMessageBox(DWORD processId, std::wstring& text)
{
    for (HWND box = FindWindowExW(nullptr, nullptr, L"#32770", L"Quenby"); box != nullptr;
         box = FindWindowExW(nullptr, box, L"#32770", L"Quenby")) {
        DWORD owner = 0;
        GetWindowThreadProcessId(box, &owner);
        if (owner == processId && IsWindowVisible(box)) {
            text = WindowText(GetDlgItem(box, 0xFFFF));
            return box;
        }
    }
    return nullptr;
}

struct TExpectedControl {
    int Id;
    const wchar_t* ClassName;
    const wchar_t* Text; // nullptr: not checked
    RECT Place;          // left, top, width, height; width 0: only the position is checked
    bool InPanel;
};

// Identifiers as the window gives them to its controls.
enum : int {
    idSourcePath = 101,
    idSourceButton,
    idDestinationPath,
    idDestinationButton,
    idMaxAge,
    idLogFile,
    idLogFileButton,
    idStart,
    idProgressBar,
    idStatusBar,
    idDateTimePanel,
    idUseDateTime,
    idStartDate,
    idStartTime,
    idEndDate,
    idEndTime,
    idLblSource,
    idLblDestination,
    idLblMaxAge,
    idLblDays,
    idLblLogFile,
    idLblStartDate,
    idLblStartTime,
    idLblEndDate,
    idLblEndTime,
    idHelpAbout = 202,
};

const TExpectedControl kControls[] = {
    {idSourcePath, L"Edit", nullptr, {12, 23, 381, 21}, false},
    {idLblSource, L"Static", L"Source Folder", {12, 7, 0, 0}, false},
    {idDestinationPath, L"Edit", nullptr, {12, 67, 381, 21}, false},
    {idLblDestination, L"Static", L"Destination Folder", {12, 51, 0, 0}, false},
    {idMaxAge, L"Edit", nullptr, {12, 126, 36, 21}, false},
    {idLblMaxAge, L"Static", L"Maximum Age", {12, 107, 0, 0}, false},
    {idStart, L"Button", L"&Start", {12, 163, 75, 25}, false},
    {idLogFile, L"Edit", nullptr, {92, 126, 301, 21}, false},
    {idLblDays, L"Static", L"Days", {52, 130, 0, 0}, false},
    {idLblLogFile, L"Static", L"Log File", {92, 107, 0, 0}, false},
    {idProgressBar, PROGRESS_CLASSW, nullptr, {10, 209, 574, 19}, false},
    {idStatusBar, STATUSCLASSNAMEW, nullptr, {0, 0, 0, 0}, false},
    {idDateTimePanel, L"QuenbyPanel", nullptr, {405, 8, 181, 189}, false},
    {idLblStartDate, L"Static", L"Start Date", {8, 17, 0, 0}, true},
    {idLblStartTime, L"Static", L"Start Time", {9, 52, 0, 0}, true},
    {idLblEndDate, L"Static", L"End Date", {14, 87, 0, 0}, true},
    {idLblEndTime, L"Static", L"End time", {17, 122, 0, 0}, true},
    {idUseDateTime, L"Button", L"Use Date/Time fields", {32, 158, 129, 17}, true},
    {idStartDate, DATETIMEPICK_CLASSW, nullptr, {64, 13, 95, 21}, true},
    {idStartTime, DATETIMEPICK_CLASSW, nullptr, {64, 47, 95, 21}, true},
    {idEndDate, DATETIMEPICK_CLASSW, nullptr, {64, 82, 95, 21}, true},
    {idEndTime, DATETIMEPICK_CLASSW, nullptr, {64, 117, 95, 21}, true},
};

// Keys as the keyboard gives them to the window that has it: Alt chords (Alt held around the key)
// and plain keys, in order.
struct TKey {
    WORD Key;
    bool Alt = false;
};

void Press(HWND main, std::initializer_list<TKey> keys)
{
    SetForegroundWindow(main);
    std::vector<INPUT> inputs;
    const auto add = [&](WORD key, bool up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(input);
    };
    for (const TKey& key : keys) {
        if (key.Alt) {
            add(VK_MENU, false);
        }
        add(key.Key, false);
        add(key.Key, true);
        if (key.Alt) {
            add(VK_MENU, true);
        }
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// The tool tip the window made for its Start button: a top-level tip window it owns.
HWND FindStartTip(HWND main)
{
    for (HWND tip = FindWindowExW(nullptr, nullptr, TOOLTIPS_CLASSW, nullptr); tip != nullptr;
         tip = FindWindowExW(nullptr, tip, TOOLTIPS_CLASSW, nullptr)) {
        if (GetWindow(tip, GW_OWNER) == main) {
            return tip;
        }
    }
    return nullptr;
}

// What the tip says over the Start button (TTM_GETTEXT): the tool information and the text live
// in the program's memory, so they are made and read there.
std::wstring StartTipText(HWND main, HWND tip)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(main, &processId);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (process == nullptr) {
        return L"<no access>";
    }
    constexpr SIZE_T kChars = 4096;
    auto* remote = static_cast<char*>(
        VirtualAllocEx(process, nullptr, sizeof(TTTOOLINFOW) + kChars * sizeof(wchar_t), MEM_COMMIT, PAGE_READWRITE));
    std::wstring text = L"<no memory>";
    if (remote != nullptr) {
        auto* remoteText = reinterpret_cast<wchar_t*>(remote + sizeof(TTTOOLINFOW));
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof(tool);
        tool.hwnd = main;
        tool.uId = idStart;
        tool.lpszText = remoteText;
        const wchar_t none = L'\0';
        SIZE_T written = 0;
        WriteProcessMemory(process, remote, &tool, sizeof(tool), &written);
        WriteProcessMemory(process, remoteText, &none, sizeof(none), &written);
        DWORD_PTR result = 0;
        SendMessageTimeoutW(tip, TTM_GETTEXTW, kChars, reinterpret_cast<LPARAM>(remote), SMTO_BLOCK, 10000, &result);
        std::vector<wchar_t> local(kChars, L'\0');
        SIZE_T read = 0;
        ReadProcessMemory(process, remoteText, local.data(), (kChars - 1) * sizeof(wchar_t), &read);
        text = local.data();
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return text;
}

// The grey text an empty edit control shows (EM_GETCUEBANNER), read in the program's memory.
std::wstring CueBanner(HWND field)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(field, &processId);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (process == nullptr) {
        return L"<no access>";
    }
    constexpr SIZE_T kChars = 256;
    void* remote = VirtualAllocEx(process, nullptr, kChars * sizeof(wchar_t), MEM_COMMIT, PAGE_READWRITE);
    std::wstring text = L"<no memory>";
    if (remote != nullptr) {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(field, EM_GETCUEBANNER, reinterpret_cast<WPARAM>(remote), kChars, SMTO_BLOCK, 10000,
                            &result);
        std::vector<wchar_t> local(kChars, L'\0');
        SIZE_T read = 0;
        ReadProcessMemory(process, remote, local.data(), (kChars - 1) * sizeof(wchar_t), &read);
        text = result != 0 ? local.data() : L"<none>";
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return text;
}

void CheckWindow(HWND main)
{
    CheckText(WindowText(main), kTitle, "title");
    // Start-up ends by giving the window its largest width, 610 with its frame (the designed client
    // area of 594 on a frame of 8 on each side); the height stays the designed one.
    RECT outer{};
    Check(WaitFor([&] {
              GetWindowRect(main, &outer);
              return outer.right - outer.left == 610;
          }),
          "outer width " + std::to_string(outer.right - outer.left) + ", expected 610");
    RECT client;
    GetClientRect(main, &client);
    Check(client.bottom == 253, "client height " + std::to_string(client.bottom) + ", expected 253");
    const LONG_PTR style = GetWindowLongPtrW(main, GWL_STYLE);
    Check((style & WS_MINIMIZEBOX) != 0, "minimise button");
    Check((style & WS_MAXIMIZEBOX) == 0, "no maximise button");
    Check((style & WS_SYSMENU) != 0, "system menu");

    HWND panel = GetDlgItem(main, idDateTimePanel);
    for (const TExpectedControl& expected : kControls) {
        HWND parent = expected.InPanel ? panel : main;
        HWND control = GetDlgItem(parent, expected.Id);
        const std::string name = "control " + std::to_string(expected.Id);
        if (control == nullptr) {
            Check(false, name + " missing");
            continue;
        }
        Check(_wcsicmp(ClassOf(control).c_str(), expected.ClassName) == 0,
              name + " class " + Narrow(ClassOf(control)) + ", expected " + Narrow(expected.ClassName));
        if (expected.Text != nullptr) {
            CheckText(WindowText(control), expected.Text, name + " text");
        }
        if (expected.Id == idStatusBar) {
            continue;
        }
        RECT rect;
        GetWindowRect(control, &rect);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
        const RECT& place = expected.Place;
        Check(rect.left == place.left && rect.top == place.top,
              name + " at " + std::to_string(rect.left) + "," + std::to_string(rect.top) + ", expected " +
                  std::to_string(place.left) + "," + std::to_string(place.top));
        if (expected.Id == idProgressBar) {
            // Anchored on all four sides: its margins stay, whatever the frame leaves of the width.
            Check(rect.right == client.right - 10 && rect.bottom - rect.top == place.bottom,
                  name + " right edge " + std::to_string(rect.right) + ", expected " +
                      std::to_string(client.right - 10));
            continue;
        }
        if (place.right != 0) {
            Check(rect.right - rect.left == place.right && rect.bottom - rect.top == place.bottom,
                  name + " size " + std::to_string(rect.right - rect.left) + " x " +
                      std::to_string(rect.bottom - rect.top));
        }
    }
    // What an empty field shows: the log field's names a log file, not a folder.
    const std::pair<int, const wchar_t*> banners[] = {{idSourcePath, L"Tarnwell folder"},
                                                      {idDestinationPath, L"Destination Folder"},
                                                      {idLogFile, L"Log File (no log when empty)"}};
    for (const auto& [id, banner] : banners) {
        CheckText(CueBanner(GetDlgItem(main, id)), banner, "placeholder of field " + std::to_string(id));
    }
    Check(!IsWindowVisible(panel), "date/time panel hidden at first display");
    HWND useDateTime = GetDlgItem(panel, idUseDateTime);
    Check(SendMessageW(useDateTime, BM_GETCHECK, 0, 0) == BST_UNCHECKED, "date/time check box clear");
    Check((GetWindowLongPtrW(GetDlgItem(main, idMaxAge), GWL_STYLE) & ES_NUMBER) != 0, "maximum age takes digits only");
    CheckText(StatusText(GetDlgItem(main, idStatusBar)), L"", "status bar at start");
    Check(SendMessageW(GetDlgItem(main, idProgressBar), PBM_GETPOS, 0, 0) == 0, "progress bar empty");

    // Help > Help / About shows the help window modally; its OK button hides it again.
    Check(GetMenu(main) != nullptr, "menu bar");
    PostMessageW(main, WM_COMMAND, MAKEWPARAM(idHelpAbout, 0), 0);
    HWND help = nullptr;
    Check(WaitFor([&] { return (help = FindWindowW(L"QuenbyHelp", nullptr)) != nullptr && IsWindowVisible(help); }),
          "help window shown");
    if (help != nullptr) {
        CheckText(WindowText(help), L"Quenby", "help window title");
        RECT helpClient;
        GetClientRect(help, &helpClient);
        Check(helpClient.right == 532 && helpClient.bottom == 173, "help window client area 532 x 173");
        HWND memo = FindWindowExW(help, nullptr, L"Edit", nullptr);
        const std::wstring usage = WindowText(memo);
        Check(usage.rfind(L"Command Line Options\r\n\r\nQuenby <SourceFolder> <DestinationFolder> [/Maxage:xxx]  "
                          L"[/Log:LogFileName]\r\n",
                          0) == 0,
              "usage text: " + Narrow(usage));
        Check(!IsWindowEnabled(main), "main window disabled while help is shown");
        HWND ok = GetDlgItem(help, IDOK);
        CheckText(WindowText(ok), L"&OK", "help window button");
        PostMessageW(help, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
        Check(WaitFor([&] { return !IsWindowVisible(help) && IsWindowEnabled(main); }), "OK closes the help window");
    }

    // The largest size is 610 x 315, frame included.
    RECT before;
    GetWindowRect(main, &before);
    SetWindowPos(main, nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT after;
    GetWindowRect(main, &after);
    Check(after.right - after.left <= 610 && after.bottom - after.top <= 315,
          "outer size after growing " + std::to_string(after.right - after.left) + " x " +
              std::to_string(after.bottom - after.top) + ", at most 610 x 315");
    SetWindowPos(main, nullptr, 0, 0, before.right - before.left, before.bottom - before.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetField(HWND main, int id, const std::wstring& text)
{
    SendMessageW(GetDlgItem(main, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// A Start button that cannot be pressed says why in its tool tip; one that can has none. Folders
// as an unattended run stores them, relative ones too, are taken from the program's folder.
void CheckStartTip(HWND main, const std::wstring& source)
{
    HWND start = GetDlgItem(main, idStart);
    HWND tip = FindStartTip(main);
    Check(tip != nullptr, "a tool tip for Start");
    if (tip == nullptr) {
        return;
    }
    // The probe started the program, which took the probe's current folder.
    std::wstring current(GetCurrentDirectoryW(0, nullptr), L'\0');
    current.resize(GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data()));
    if (current.size() > 3 && current.back() == L'\\') {
        current.pop_back();
    }
    struct Case {
        std::wstring Source, Destination, Reason;
    };
    const Case cases[] = {
        {L"rec", L"bv", L"The source folder does not exist: rec (relative to " + current + L")"},
        {source, source, L"The source and destination folders are the same"},
        {L"", L"bv", L"No source folder"},
        {source, L"bv", L""},
    };
    for (const Case& c : cases) {
        SetField(main, idSourcePath, c.Source);
        SetField(main, idDestinationPath, c.Destination);
        std::wstring said;
        const bool saysWhy = WaitFor([&] {
            said = StartTipText(main, tip);
            return (IsWindowEnabled(start) != FALSE) == c.Reason.empty() && said == c.Reason;
        });
        Check(saysWhy, "Start's tool tip for \"" + Narrow(c.Source) + "\" and \"" + Narrow(c.Destination) + "\": \"" +
                           Narrow(said) + "\", expected \"" + Narrow(c.Reason) + "\"" +
                           (IsWindowEnabled(start) != FALSE ? " (enabled)" : " (disabled)"));
    }
}

// The mouse on a Start button that cannot be pressed shows its tip; it stays there for a screenshot.
int ShowStartTip()
{
    HWND main = FindMainWindow();
    if (main == nullptr) {
        std::fprintf(stderr, "FAILED: no window to show the tip of\n");
        return 1;
    }
    HWND start = GetDlgItem(main, idStart);
    HWND tip = FindStartTip(main);
    SetField(main, idSourcePath, L"rec");
    SetField(main, idDestinationPath, L"bv");
    Check(WaitFor([&] { return IsWindowEnabled(start) == FALSE; }), "Start disabled for a missing source");
    SetForegroundWindow(main);
    RECT rect;
    GetWindowRect(start, &rect);
    SetCursorPos(rect.left + 5, rect.top + 5);
    SetCursorPos((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    Check(tip != nullptr && WaitFor([&] { return IsWindowVisible(tip) != FALSE; }),
          "the mouse on a disabled Start shows its tip");
    return failures == 0 ? 0 : 1;
}

// The folder browser of a folder field's button: its caption above the tree, a box to type a
// folder in, and a button for a new folder only where it is asked for; then cancelled.
void CheckFolderBrowser(HWND main, int buttonId, const std::wstring& caption, bool newFolderButton)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(main, &processId);
    PostMessageW(main, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(main, buttonId)));
    HWND browser = nullptr;
    const auto findBrowser = [&] {
        for (HWND box = FindWindowExW(nullptr, nullptr, L"#32770", nullptr); box != nullptr;
             box = FindWindowExW(nullptr, box, L"#32770", nullptr)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(box, &owner);
            if (owner == processId && IsWindowVisible(box)) {
                browser = box;
                return true;
            }
        }
        return false;
    };
    Check(WaitFor(findBrowser), "folder browser for button " + std::to_string(buttonId));
    if (browser == nullptr) {
        return;
    }
    bool captionShown = false;
    bool editBox = false;
    bool newFolder = false;
    for (HWND child = FindWindowExW(browser, nullptr, nullptr, nullptr); child != nullptr;
         child = FindWindowExW(browser, child, nullptr, nullptr)) {
        if (!IsWindowVisible(child)) {
            continue;
        }
        const std::wstring className = ClassOf(child);
        const std::wstring text = WindowText(child);
        captionShown = captionShown || (_wcsicmp(className.c_str(), L"Static") == 0 && text == caption);
        editBox = editBox || _wcsicmp(className.c_str(), L"Edit") == 0;
        newFolder =
            newFolder || (_wcsicmp(className.c_str(), L"Button") == 0 && text.find(L"New") != std::wstring::npos);
    }
    Check(captionShown, "folder browser caption \"" + Narrow(caption) + "\"");
    Check(editBox, "folder browser " + Narrow(caption) + " takes a typed folder");
    Check(newFolder == newFolderButton,
          "folder browser " + Narrow(caption) + (newFolderButton ? " offers" : " offers no") + " new folder");
    PostMessageW(browser, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(browser, IDCANCEL)));
    Check(WaitFor([&] { return !IsWindow(browser) || !IsWindowVisible(browser); }), "folder browser cancelled");
}

// An Alt chord that is no shortcut types nothing into a field: a plain key after the chords shows
// they have been handled.
void CheckAltChords(HWND main, std::initializer_list<int> fields, std::initializer_list<TKey> chords)
{
    for (const int id : fields) {
        HWND field = GetDlgItem(main, id);
        const std::wstring before = WindowText(field);
        FocusOn(field);
        Check(WaitFor([&] { return FocusOf(main) == field; }), "focus in field " + std::to_string(id));
        Press(main, {{VK_END}});
        Press(main, chords);
        Press(main, {{'7'}});
        std::wstring after;
        const bool typed = WaitFor([&] {
            after = WindowText(field);
            return after.size() > before.size();
        });
        Check(typed && after == before + L"7", "Alt chords in field " + std::to_string(id) + ": \"" + Narrow(after) +
                                                   "\", expected \"" + Narrow(before) + "7\"");
        SetField(main, id, before);
    }
}

void RunFromWindow(HWND main, const std::wstring& source, const std::wstring& destination, const std::wstring& log)
{
    CheckStartTip(main, source);
    CheckFolderBrowser(main, idSourceButton, L"Select Tarnwell Folder:", false);
    CheckFolderBrowser(main, idDestinationButton, L"Select Destination Folder:", true);
    HWND start = GetDlgItem(main, idStart);
    HWND statusBar = GetDlgItem(main, idStatusBar);
    SendMessageW(GetDlgItem(main, idSourcePath), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(source.c_str()));
    SendMessageW(GetDlgItem(main, idDestinationPath), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(destination.c_str()));
    SendMessageW(GetDlgItem(main, idLogFile), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(log.c_str()));
    SendMessageW(GetDlgItem(main, idMaxAge), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"10"));
    Check(WaitFor([&] { return IsWindowEnabled(start) != FALSE; }), "Start enabled for an existing source");
    // Tab order with the panel hidden and Start enabled: the four fields, Start, and round again.
    const int order[] = {idSourcePath, idDestinationPath, idMaxAge, idLogFile, idStart, idSourcePath};
    HWND current = GetDlgItem(main, order[0]);
    for (std::size_t i = 1; i < std::size(order); ++i) {
        HWND next = GetNextDlgTabItem(main, current, FALSE);
        Check(next == GetDlgItem(main, order[i]), "tab from " + std::to_string(order[i - 1]) + " goes to " +
                                                      std::to_string(GetDlgCtrlID(next)) + ", expected " +
                                                      std::to_string(order[i]));
        current = next;
    }

    // Alt+S is Start's shortcut here; these chords are none.
    CheckAltChords(main, {idSourcePath, idDestinationPath, idMaxAge, idLogFile},
                   {{'Q', true}, {'Z', true}, {'5', true}, {VK_OEM_2, true}});

    // No destination: no run; the status bar names the reason the box gives, and Start has the focus.
    DWORD processId = 0;
    GetWindowThreadProcessId(main, &processId);
    HWND sourceField = GetDlgItem(main, idSourcePath);
    HWND destinationField = GetDlgItem(main, idDestinationPath);
    SendMessageW(destinationField, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    std::wstring boxText;
    // Return in a field presses nothing: no box comes before the key typed after it.
    FocusOn(sourceField);
    Check(WaitFor([&] { return FocusOf(main) == sourceField; }), "focus in the source field for Return");
    Press(main, {{VK_END}, {VK_RETURN}, {'7'}});
    Check(WaitFor([&] { return WindowText(sourceField) == source + L"7"; }), "a key after Return in a field");
    Check(FindMessageBox(processId, boxText) == nullptr, "Return in a field presses no button");
    SetField(main, idSourcePath, source);
    // Return on the focused Start presses it (once the source is back, it can have the focus).
    Check(WaitFor([&] { return IsWindowEnabled(start) != FALSE; }), "Start enabled again");
    FocusOn(start);
    Check(WaitFor([&] { return FocusOf(main) == start; }), "focus on Start for Return");
    Press(main, {{VK_RETURN}});
    HWND box = nullptr;
    Check(WaitFor([&] { return (box = FindMessageBox(processId, boxText)) != nullptr; }),
          "box for a run without destination");
    CheckText(boxText, L"No destination folder!", "box text without destination");
    CheckText(StatusText(statusBar), L"No run: no destination folder", "status bar without destination");
    if (box != nullptr) {
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
        Check(WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }), "box closed by OK");
    }
    // The window manager may leave no window active once the box is gone: the window's own focus
    // is what it gets back when it is active again.
    SetForegroundWindow(main);
    Check(WaitFor([&] { return FocusOf(main) == start; }), "focus on Start after a run that did not begin");

    // A destination whose parent is missing: the job refuses it, and its end brings the box.
    const std::wstring unmounted = destination + L"\\unmounted\\dst";
    SendMessageW(destinationField, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(unmounted.c_str()));
    FocusOn(sourceField);
    ClickWithoutFocus(main, start);
    box = nullptr;
    Check(WaitFor([&] { return (box = FindMessageBox(processId, boxText)) != nullptr; }),
          "box for a destination whose parent is missing");
    const std::wstring parentMissing = L"the folder that should hold the destination does not exist: ";
    CheckText(boxText.substr(0, 8 + parentMissing.size()), L"no run: " + parentMissing,
              "box text for a missing parent");
    if (box != nullptr) {
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
        Check(WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }), "box closed by OK");
    }
    std::wstring refused;
    Check(WaitFor([&] {
              refused = StatusText(statusBar);
              return refused.rfind(L"No run: " + parentMissing, 0) == 0;
          }),
          "status bar for a missing parent: \"" + Narrow(refused) + "\"");
    SetForegroundWindow(main);
    Check(WaitFor([&] { return FocusOf(main) == start; }), "focus on Start after a run the job refused");
    SendMessageW(destinationField, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(destination.c_str()));

    // The focus elsewhere first, so that its place after the run says something.
    FocusOn(sourceField);
    Check(WaitFor([&] { return FocusOf(main) == sourceField; }), "focus in the source field before the run");
    ClickWithoutFocus(main, start);
    std::wstring outcome;
    Check(WaitFor([&] {
              outcome = StatusText(statusBar);
              return outcome.rfind(L"Completed", 0) == 0 && WindowText(start) == L"&Start";
          }),
          "run ends with its outcome in the status bar: \"" + Narrow(outcome) + "\"");
    std::printf("outcome: %s\n", Narrow(outcome).c_str());
    Check(SendMessageW(GetDlgItem(main, idProgressBar), PBM_GETPOS, 0, 0) == 0, "progress bar empty after the run");
    Check(WaitFor([&] { return FocusOf(main) == start; }), "focus on Start after the run");
    // The log's path is wider than the bar: its middle gives way, the log's name stays.
    const std::wstring logName = log.substr(log.find_last_of(L'\\'));
    Check(outcome.find(L"...") != std::wstring::npos && outcome.size() >= logName.size() &&
              outcome.compare(outcome.size() - logName.size(), logName.size(), logName) == 0,
          "long log path elided in the middle: \"" + Narrow(outcome) + "\"");
}

int CheckAndRun(int argc, wchar_t** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: window_probe check QUENBY.EXE SOURCE DESTINATION LOG\n");
        return 2;
    }
    std::wstring commandLine = L"\"" + std::wstring(argv[2]) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(argv[2], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::fprintf(stderr, "FAILED: cannot start the program (%lu)\n", GetLastError());
        return 1;
    }
    CloseHandle(process.hThread);
    HWND main = nullptr;
    Check(WaitFor([&] { return (main = FindMainWindow()) != nullptr && IsWindowVisible(main); }), "window appears");
    if (main == nullptr) {
        return 1;
    }
    // Start-up has run once the Start button follows the fields.
    WaitForInputIdle(process.hProcess, kTimeoutMs);
    CheckWindow(main);
    RunFromWindow(main, argv[3], argv[4], argv[5]);
    CloseHandle(process.hProcess);
    return failures == 0 ? 0 : 1;
}

// Starts a run from the open window over the three paths; true once the button offers Stop.
bool StartFromWindow(HWND main, const std::wstring& source, const std::wstring& destination, const std::wstring& log)
{
    HWND start = GetDlgItem(main, idStart);
    SendMessageW(GetDlgItem(main, idSourcePath), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(source.c_str()));
    SendMessageW(GetDlgItem(main, idDestinationPath), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(destination.c_str()));
    SendMessageW(GetDlgItem(main, idLogFile), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(log.c_str()));
    Check(WaitFor([&] { return IsWindowEnabled(start) != FALSE && WindowText(start) == L"&Start"; }),
          "Start enabled before the run");
    ClickWithoutFocus(main, start);
    const bool running = WaitFor([&] { return WindowText(start) == L"S&top"; });
    Check(running, "the button says Stop while the run goes on");
    return running;
}

// A run stopped from the window while it copies: Stop ends it between two copies, the status bar
// says so, and Start is back with the focus. The script checks what reached the disk.
// With stop false the run is left going (for closing the window during it).
int RunInWindow(const std::wstring& source, const std::wstring& destination, const std::wstring& log, bool stop)
{
    HWND main = FindMainWindow();
    if (main == nullptr) {
        std::fprintf(stderr, "FAILED: no window to run from\n");
        return 1;
    }
    if (!StartFromWindow(main, source, destination, log) || !stop) {
        return failures == 0 ? 0 : 1;
    }
    HWND start = GetDlgItem(main, idStart);
    HWND statusBar = GetDlgItem(main, idStatusBar);
    // During a run Alt+S is no shortcut (the button reads "S&top"): it types nothing either.
    CheckAltChords(main, {idSourcePath, idLogFile}, {{'S', true}, {'Q', true}, {'Z', true}});
    Check(WindowText(start) == L"S&top", "the run goes on after the chords");
    ClickWithoutFocus(main, start);
    // It says what was done before the stop, and where the log is.
    std::wstring outcome;
    const std::wstring seeLog = L", see " + log;
    const bool saysSo = WaitFor([&] {
        outcome = StatusText(statusBar);
        return WindowText(start) == L"&Start" && IsWindowEnabled(start) != FALSE &&
               outcome.rfind(L"Stopped: ", 0) == 0 && outcome.find(L" copied, ") != std::wstring::npos &&
               outcome.size() > seeLog.size() &&
               outcome.compare(outcome.size() - seeLog.size(), seeLog.size(), seeLog) == 0;
    });
    Check(saysSo, "the stopped run says so: \"" + Narrow(outcome) + "\", the button \"" + Narrow(WindowText(start)) +
                      (IsWindowEnabled(start) != FALSE ? "\"" : "\" (disabled)"));
    std::printf("stopped: %s\n", Narrow(outcome).c_str());
    Check(WaitFor([&] { return FocusOf(main) == start; }), "focus on Start after Stop");
    return failures == 0 ? 0 : 1;
}

int Help(const std::wstring& exe)
{
    std::wstring commandLine = L"\"" + exe + L"\" /?";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::fprintf(stderr, "FAILED: cannot start the program (%lu)\n", GetLastError());
        return 1;
    }
    CloseHandle(process.hThread);
    HWND help = nullptr;
    Check(WaitFor([&] { return (help = FindWindowW(L"QuenbyHelp", nullptr)) != nullptr && IsWindowVisible(help); }),
          "help window shown for /?");
    if (help != nullptr) {
        HWND ok = GetDlgItem(help, IDOK);
        PostMessageW(help, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
    }
    Check(WaitForSingleObject(process.hProcess, kTimeoutMs) == WAIT_OBJECT_0, "program ends after the help window");
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    Check(status == 0, "exit status " + std::to_string(status) + " after the help window");
    CloseHandle(process.hProcess);
    return failures == 0 ? 0 : 1;
}

int Close()
{
    HWND main = FindMainWindow();
    if (main == nullptr) {
        std::fprintf(stderr, "FAILED: no window to close\n");
        return 1;
    }
    DWORD processId = 0;
    GetWindowThreadProcessId(main, &processId);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    PostMessageW(main, WM_CLOSE, 0, 0);
    if (process == nullptr || WaitForSingleObject(process, kTimeoutMs) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "FAILED: the program did not end after its window was closed\n");
        return 1;
    }
    DWORD status = 0;
    GetExitCodeProcess(process, &status);
    CloseHandle(process);
    Check(status == 0, "exit status " + std::to_string(status) + " after closing the window");
    return failures == 0 ? 0 : 1;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc >= 2 && std::wstring(argv[1]) == L"check") {
        return CheckAndRun(argc, argv);
    }
    if (argc == 5 && (std::wstring(argv[1]) == L"stop" || std::wstring(argv[1]) == L"start")) {
        return RunInWindow(argv[2], argv[3], argv[4], std::wstring(argv[1]) == L"stop");
    }
    if (argc == 2 && std::wstring(argv[1]) == L"close") {
        return Close();
    }
    if (argc == 2 && std::wstring(argv[1]) == L"tip") {
        return ShowStartTip();
    }
    if (argc == 3 && std::wstring(argv[1]) == L"help") {
        return Help(argv[2]);
    }
    std::fprintf(stderr, "usage: window_probe check QUENBY.EXE SOURCE DESTINATION LOG | stop|start SOURCE "
                         "DESTINATION LOG | tip | close | help QUENBY.EXE\n");
    return 2;
}
