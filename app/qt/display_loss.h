// The display going away under an unattended run. Qt's X11 platform ends the program with exit(1)
// from inside the event loop when its connection to the X server breaks (and so does Xlib beside
// it, whose own lines about it the guard keeps off standard error); the run would end on the
// spot, without its summary, its exit status or a word on standard error. The guard, an exit
// handler registered once the window exists, takes over on the main thread inside that exit: the
// job runs on to its summary, its end is handed over there instead of in the event loop, its
// thread is awaited, and the program ends with the run's own exit status and a line on standard
// error. Nothing is waited for that could wait for the event loop, so this cannot deadlock.
#pragma once

namespace quenby::app {

class TFrmMain;

// Main thread, before the event loop runs.
void GuardRunAgainstDisplayLoss(TFrmMain& window);
// The event loop has returned: the program ends the usual way.
void EndDisplayLossGuard();

} // namespace quenby::app
