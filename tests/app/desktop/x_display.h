// A private X server (Xvfb) with a window manager (openbox) for window tests, and the X tools that
// read back what the window system was told. Every wait has a generous upper bound.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace quenby::test {

class XDisplay {
public:
    XDisplay() = default;
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    // Starts the server on a display number it picks itself, then the window manager, and waits
    // until the manager has taken over. False, with the reason, when a program is missing or fails.
    bool Start();
    const std::string& Name() const { return FName; } // ":N"
    const std::string& FailureReason() const { return FReason; }

private:
    enum class ServerStart { Started, Taken, Failed };
    bool StartOnce();
    ServerStart StartServer(int number);
    std::string LogText(const std::string& name) const;

    // Above the numbers desktops and other tools usually take.
    static constexpr int kFirstDisplay = 50;
    static constexpr int kDisplaysTried = 400;

    int FNextDisplay = kFirstDisplay;
    TempDir FLogs; // the server's and the manager's output
    pid_t FServer = -1;
    pid_t FManager = -1;
    std::string FName;
    std::string FReason;
};

// The programs the display and the tests need, searched on PATH; empty when all are there.
std::string MissingDesktopPrograms();

// Upper bound of every wait for the window system.
constexpr int kDesktopWaitMs = 60'000;

// Runs an X tool (xprop, xwininfo, xdotool) on the display named by DISPLAY and returns its
// standard output; nullopt when it fails (a window that has gone away, for example).
std::optional<std::string> XTool(const std::vector<std::string>& args);

// Reads a window's property as xprop prints its value (after " = " or ":"); nullopt when unset.
std::optional<std::string> XProperty(unsigned long window, const std::string& name);

// _NET_WM_NAME as UTF-8, nullopt when unset.
std::optional<std::string> WindowTitle(unsigned long window);

struct FrameExtents {
    int Left = 0, Right = 0, Top = 0, Bottom = 0;
};
// _NET_FRAME_EXTENTS, set by the window manager once it has framed the window.
std::optional<FrameExtents> WindowFrame(unsigned long window);

struct WindowSize {
    int Width = 0, Height = 0;
};
// The window's own size as the server has it (xwininfo).
std::optional<WindowSize> ClientSize(unsigned long window);

// The managed top-level windows (_NET_CLIENT_LIST).
std::vector<unsigned long> ManagedWindows();
// The managed windows whose _NET_WM_PID is pid.
std::vector<unsigned long> WindowsOfProcess(pid_t pid);

// _NET_WM_ICON: each image's width, height and ARGB pixels, row by row.
struct IconImage {
    int Width = 0, Height = 0;
    std::vector<unsigned long> Pixels;
};
std::vector<IconImage> WindowIcons(unsigned long window);

// Polls condition until it holds or timeoutMs has passed; serves the Qt event loop meanwhile
// unless told not to (to look at a window before any of its timers can fire).
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = kDesktopWaitMs, bool serveEvents = true);

} // namespace quenby::test
