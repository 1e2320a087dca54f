// Run control, start-up and command line, run window, settings and path fields of the main window:
// what the user does, handed to the run control and the run object and shown back.
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <exception>
#include <optional>
#include <string>

#include "file_system.h"
#include "frm_help.h"
#include "frm_main.h"
#include "message_box.h"
#include "outcome_status.h"
#include "path_text.h"
#include "run_outcome.h"
#include "wide_text.h"
#include "window_layout.h"

namespace quenby::win32 {

namespace {

const wchar_t* const kStartCaption = L"&Start";
const wchar_t* const kStopCaption = L"S&top";
constexpr DWORD kStopPollMs = 100;
constexpr DWORD kThreadPollMs = 50;
constexpr int kMaxWidth = 610;

int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM /*lParam*/, LPARAM data)
{
    if (message == BFFM_INITIALIZED) {
        SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
    }
    return 0;
}

} // namespace

// ---- Messages ----

void TFrmMain::Message(const std::wstring& text)
{
    ShowMessage(FWindow, text);
}

void TFrmMain::ReportException(const std::wstring& text)
{
    ShowException(FWindow, text);
}

// ---- Run control ----

void TFrmMain::ProcessMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam)); // for the outer loop
            return;
        }
        if (!IsDialogMessageW(FWindow, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

void TFrmMain::UpdateRunState()
{
    if (FClosed) {
        return;
    }
    const std::string reason = app::StartDisabledReason(PathText(BEdtSourcePath), PathText(BEdtDestinationPath));
    EnableWindow(BtnStart, reason.empty());
    SetStartReason(Widen(reason));
    if (FCopyThread != nullptr) {
        SetText(BtnStart, kStopCaption);
        if (!FMarquee) {
            FMarquee = true;
            SetWindowLongPtrW(ProgressBar1, GWL_STYLE, GetWindowLongPtrW(ProgressBar1, GWL_STYLE) | PBS_MARQUEE);
            SendMessageW(ProgressBar1, PBM_SETMARQUEE, TRUE, 0);
        }
    } else {
        SetText(BtnStart, kStartCaption);
        if (FMarquee) {
            FMarquee = false;
            SendMessageW(ProgressBar1, PBM_SETMARQUEE, FALSE, 0);
            SetWindowLongPtrW(ProgressBar1, GWL_STYLE, GetWindowLongPtrW(ProgressBar1, GWL_STYLE) & ~PBS_MARQUEE);
            SendMessageW(ProgressBar1, PBM_SETPOS, 0, 0);
            InvalidateRect(ProgressBar1, nullptr, TRUE); // no marquee block left behind
        }
        // The last run's outcome, or nothing.
        SetStatus(Widen(FRunControl.RunOutcome()));
    }
}

void TFrmMain::ApplicationEventsIdle()
{
    UpdateRunState();
}

void TFrmMain::ClearRunOutcome()
{
    FRunControl.ClearRunOutcome();
}

void TFrmMain::ClearStatus()
{
    SetStatus(L"");
}

void TFrmMain::WaitWhileRunActive(DWORD pollMs)
{
    ++FWaits;
    while (FCopyThread != nullptr) {
        // Ends at any message (the end notification among them), or after pollMs for a refresh.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, pollMs, QS_ALLINPUT);
        ProcessMessages();
        UpdateRunState();
    }
    --FWaits;
}

void TFrmMain::WaitForJobThreads()
{
    while (FJobHost.LiveThreads() > 0) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, kThreadPollMs, QS_ALLINPUT);
        MSG message;
        // Only what the jobs hand over and their news; the window may be gone already.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(message.wParam));
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (FJobHost.LiveThreads() > 0) {
            // Sent messages are served by the peek above; a quit posted again must not spin.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, kThreadPollMs, QS_SENDMESSAGE | QS_POSTMESSAGE);
        }
    }
}

void TFrmMain::BtnStartClick()
{
    if (Text(BtnStart) == kStartCaption) {
        StartBackup();
    } else {
        FRunControl.Stop();
        EnableWindow(BtnStart, FALSE);
        ProcessMessages();
        WaitWhileRunActive(kStopPollMs);
        EnableWindow(BtnStart, TRUE);
        FocusOnStart();
    }
    if (FWaits == 0 && FCloseAfterWait) {
        FCloseAfterWait = false;
        PostMessageW(FWindow, WM_CLOSE, 0, 0);
    }
}

void TFrmMain::StartBackup()
{
    FRunControl.StartBackup();
}

void TFrmMain::ProcessPendingEvents()
{
    ProcessMessages();
}

void TFrmMain::FocusOnStart()
{
    FLastFocus = BtnStart;
    SetFocus(BtnStart);
}

// As a dialog box does: the focus leaves with the window and comes back to the same control, where
// the default would give it to the window itself, out of reach of the keyboard.
void TFrmMain::Activated(WPARAM state)
{
    HWND focus = GetFocus();
    const bool focusInside = focus != nullptr && IsChild(FWindow, focus);
    if (LOWORD(state) == WA_INACTIVE) {
        if (focusInside) {
            FLastFocus = focus;
        }
        return;
    }
    if (HIWORD(state) != 0 || focusInside) {
        return; // minimized, or the focus is already where it was set
    }
    if (FLastFocus != nullptr && IsWindow(FLastFocus) && IsWindowVisible(FLastFocus) && IsWindowEnabled(FLastFocus)) {
        SetFocus(FLastFocus);
    } else if (HWND first = GetNextDlgTabItem(FWindow, nullptr, FALSE); first != nullptr) {
        SetFocus(first);
    }
}

void TFrmMain::NoRunInWindow()
{
    SetStatus(Widen(FRunControl.RunOutcome()));
    FocusOnStart();
}

void TFrmMain::ShowRunMessage(const std::string& text, const std::string& /*about*/)
{
    // The window writes nothing on standard error: an unattended run on Windows shows none.
    Message(Widen(text));
}

void TFrmMain::ShowEndOfRunMessage(const std::string& text)
{
    // A box waits for the user: not while the job waits for this hand-over.
    FEndOfRunMessage = text;
    PostMessageW(FWindow, WM_JOB_ENDED, 0, 0);
}

void TFrmMain::ShowRunError(const std::string& text)
{
    ReportException(Widen(text));
}

void TFrmMain::JobEnded()
{
    FRunControl.JobEnded(FJobHost.LastOutcome());
}

bool TFrmMain::FormCloseQuery()
{
    FRunControl.CloseQuery();
    // A handler still waiting for the run closes the window once its wait is over.
    if (FWaits > 0) {
        FCloseAfterWait = true;
        return false;
    }
    return true;
}

void TFrmMain::Exit1Click()
{
    PostMessageW(FWindow, WM_CLOSE, 0, 0);
}

void TFrmMain::HelpAbout1Click()
{
    FHelp->ShowModal();
}

// ---- Start-up and command line ----

void TFrmMain::WMStartup()
{
    LoadSettings();
    ProcessParams();
    CbxUseDateTimeClick();
    UpdateRunState();
}

void TFrmMain::ProcessParams()
{
    // The window opens with one parameter at most: a switch that names what it shows. With the
    // date/time panel's, the box keeps what the settings gave it.
    if (FSwitches.Help) {
        FHelp->ShowModal();
        PostMessageW(FWindow, WM_CLOSE, 0, 0);
    }
    if (FSwitches.DateTimePanel) {
        ShowPanel(true);
    } else {
        SetChecked(CbxUseDateTime, false);
    }
    CbxUseDateTimeClick();
    ComputeRunWindow();
    // The window takes its largest width, 610 with its frame.
    RECT window;
    GetWindowRect(FWindow, &window);
    SetWindowPos(FWindow, nullptr, 0, 0, Scale(kMaxWidth, FDpi), window.bottom - window.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- Run window ----

void TFrmMain::ComputeRunWindow()
{
    TakeFieldsIntoRun();
    const app::TRunWindowPickers before = FRun.Settings().Pickers;
    const auto apply = [&] {
        // Only the pickers whose value changed are set, so a failed computation leaves the others.
        const app::TRunWindowPickers& after = FRun.Settings().Pickers;
        if (after.EndDate != before.EndDate) {
            SetPickerValue(DtpEndDate, after.EndDate);
        }
        if (after.StartDate != before.StartDate) {
            SetPickerValue(DtpStartDate, after.StartDate);
        }
        if (after.StartTime != before.StartTime) {
            SetPickerValue(DtpStartTime, after.StartTime);
        }
        if (after.EndTime != before.EndTime) {
            SetPickerValue(DtpEndTime, after.EndTime);
        }
    };
    try {
        FRun.ComputeRunWindow();
    } catch (...) {
        apply();
        throw;
    }
    apply();
}

void TFrmMain::CbxUseDateTimeClick()
{
    const bool useDateTime = Checked(CbxUseDateTime);
    for (HWND picker : {DtpStartDate, DtpEndDate, DtpStartTime, DtpEndTime}) {
        EnableWindow(picker, useDateTime);
    }
    EnableWindow(EdtMaxAge, !useDateTime);
    ComputeRunWindow();
}

void TFrmMain::EdtMaxAgeExit()
{
    ComputeRunWindow();
}

// ---- Settings ----

void TFrmMain::ShowRunSettings()
{
    const app::TRunSettings& settings = FRun.Settings();
    SetText(BEdtSourcePath, Widen(settings.SourcePath));
    SetText(BEdtDestinationPath, Widen(settings.DestinationPath));
    SetText(EdtMaxAge, Widen(settings.MaxAge));
    SetText(BEdtLogFile, Widen(settings.LogFile));
    SetPickerValue(DtpStartDate, settings.Pickers.StartDate);
    SetPickerValue(DtpStartTime, settings.Pickers.StartTime);
    SetPickerValue(DtpEndDate, settings.Pickers.EndDate);
    SetPickerValue(DtpEndTime, settings.Pickers.EndTime);
    SetChecked(CbxUseDateTime, settings.UseDateTime);
}

void TFrmMain::TakeFieldsIntoRun()
{
    app::TRunSettings& settings = FRun.Settings();
    settings.SourcePath = PathText(BEdtSourcePath);
    settings.DestinationPath = PathText(BEdtDestinationPath);
    settings.MaxAge = Narrow(Text(EdtMaxAge));
    settings.LogFile = PathText(BEdtLogFile);
    settings.Pickers = {PickerValue(DtpStartDate), PickerValue(DtpStartTime), PickerValue(DtpEndDate),
                        PickerValue(DtpEndTime)};
    settings.UseDateTime = Checked(CbxUseDateTime);
}

void TFrmMain::LoadSettings()
{
    // What the store does not hold keeps what the fields show.
    TakeFieldsIntoRun();
    const std::optional<std::string> error = FRun.LoadSettings();
    ShowRunSettings();
    CbxUseDateTimeClick();
    UpdateRunState();
    if (error) {
        ReportException(Widen(*error));
    }
    ComputeRunWindow();
}

void TFrmMain::SaveSettings()
{
    FRunControl.SaveSettings();
}

// ---- Path fields ----

void TFrmMain::ChooseFolder(HWND field, const wchar_t* caption, bool newFolderButton)
{
    // The browser opens at the root of the system's drive; the field's text is not used.
    wchar_t windows[MAX_PATH] = {};
    std::wstring root = L"C:\\";
    if (GetWindowsDirectoryW(windows, MAX_PATH) >= 3) {
        root.assign(windows, 3);
    }
    BROWSEINFOW browse{};
    browse.hwndOwner = FWindow;
    browse.lpszTitle = caption;
    // A folder's path may be typed, too (BIF_EDITBOX).
    browse.ulFlags =
        BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_EDITBOX | (newFolderButton ? 0 : BIF_NONEWFOLDERBUTTON);
    browse.lpfn = BrowseCallback;
    browse.lParam = reinterpret_cast<LPARAM>(root.c_str());
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
    if (chosen == nullptr) {
        return;
    }
    std::wstring folder(32768, L'\0');
    const bool got = SHGetPathFromIDListEx(chosen, folder.data(), static_cast<DWORD>(folder.size()), GPFIDL_DEFAULT);
    CoTaskMemFree(chosen);
    folder.resize(got ? std::wcslen(folder.c_str()) : 0);
    // A path of one character or none is no choice.
    if (folder.size() > 1) {
        SetText(field, folder);
    }
}

void TFrmMain::BEdtLogFileExit()
{
    const std::string folder(ExtractFilePath(PathText(BEdtLogFile)));
    if (folder.empty() || DirectoryExists(folder)) {
        return;
    }
    if (!ForceDirectories(folder)) {
        Message(L"Could not create directory " + Widen(folder));
    }
}

} // namespace quenby::win32
