// Whether the display the environment names can be reached, tested before the toolkit starts, and
// the toolkit platforms to try accordingly. A stale DISPLAY (a timer that imported it and runs
// after logout, sudo -E, a tmux session that outlived its X session) must not keep an unattended
// run from happening. No Qt.
#pragma once

#include <string>
#include <string_view>

namespace quenby::app {

// True when the X server named by display ("[protocol/]host:number[.screen]") answers the start
// of a connection: the local socket (the abstract one, then the file in socketFolder) when host is
// empty or "unix", else TCP port 6000 + number; each step is given timeoutMs. No authorisation is
// offered: a server that refuses it has answered all the same, and the toolkit falls back when it
// is refused. A server that accepts the connection and then says nothing, or less than its
// whole reply within timeoutMs, does not answer; nor does any server once a stop signal came.
bool XServerAnswers(std::string_view display, std::string_view socketFolder = "/tmp/.X11-unix", int timeoutMs = 3000);

// Shuts down, both ways, every connection of this process to the X server that display names
// (where XServerAnswers looks for it): whoever waits on one, the toolkit too, finds it closed.
// Returns how many.
int ShutDownXConnections(std::string_view display, std::string_view socketFolder = "/tmp/.X11-unix");

// True when the Wayland compositor's socket accepts a connection: display is a socket name in
// runtimeFolder ($XDG_RUNTIME_DIR), or an absolute path.
bool WaylandAnswers(std::string_view display, std::string_view runtimeFolder);

struct TDisplays {
    std::string QtPlatform; // QT_QPA_PLATFORM, empty when unset
    bool XSet = false;      // DISPLAY is set and not empty
    bool XAnswers = false;
    bool WaylandSet = false; // WAYLAND_DISPLAY is set and not empty
    bool WaylandAnswers = false;
};

// The platforms to try, in order, as QT_QPA_PLATFORM spells a list ("wayland;xcb"): the given
// list, or else Wayland and X as the environment names them, without those whose display does not
// answer; for an unattended run "offscreen" comes last, so that a display that refuses us (no
// authorisation) still leaves a run. Empty when nothing is left to show the window on.
std::string PlatformsToTry(const TDisplays& displays, bool unattended);

// The same, with the displays tested as the environment names them.
TDisplays DisplaysOfEnvironment();

} // namespace quenby::app
