// What the desktop learns about the program: its name, version and icon.
#pragma once

namespace quenby::app {

// Call once the application object exists. No display name is set: Qt would append it to every
// window title the window manager shows.
void SetApplicationIdentity();

} // namespace quenby::app
