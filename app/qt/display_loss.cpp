#include "display_loss.h"

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "frm_main.h"
#include "monitoring.h"
#include "qt_job_host.h"
#include "run_outcome.h"
#include "standard_error.h"

namespace quenby::app {

namespace {

TFrmMain* gWindow = nullptr;
pthread_t gMainThread;

void OnExit()
{
    TFrmMain* window = std::exchange(gWindow, nullptr);
    if (window == nullptr || pthread_equal(pthread_self(), gMainThread) == 0) {
        return;
    }
    TQtJobHost& host = window->JobHost();
    const bool began = host.JobsStarted() > 0;
    if (window->RunningJob() != nullptr) {
        WriteWarningLine("the display went away during the run; the run goes on to its end without it");
    } else if (!began) {
        WriteErrorLine("the display went away before the run began; no run took place");
    }
    // The job's end notification runs here; its problem lines are written as after any run.
    host.WaitForThreads();
    // Nothing more of the window: it went with its display (and its settings are not saved). The
    // exit handlers and destructors left would tear down what is still half in use.
    ::_exit(Monitoring().End(began ? window->ExitStatus() : esNoRun));
}

// Xlib's handler of a broken connection, by its C type (Display* taken as void*).
using TXIOErrorHandler = int (*)(void*);
using TSetXIOErrorHandler = TXIOErrorHandler (*)(TXIOErrorHandler);

[[noreturn]] int OnXlibConnectionBroken(void* /*display*/)
{
    std::exit(1);
}

// Xlib, which the toolkit's X platform opens beside its own connection, may find the broken
// connection first: it writes its own lines ("XIO: fatal IO error ...") and exits. The same exit
// without those lines, which are no business of a scheduler's mail. Looked up where the toolkit
// loaded Xlib; without it there is nothing to quiet.
void QuietXlibOnBrokenConnection()
{
    if (void* set = ::dlsym(RTLD_DEFAULT, "XSetIOErrorHandler"); set != nullptr) {
        reinterpret_cast<TSetXIOErrorHandler>(set)(&OnXlibConnectionBroken);
    }
}

} // namespace

void GuardRunAgainstDisplayLoss(TFrmMain& window)
{
    static const bool registered = std::atexit(OnExit) == 0;
    if (registered) {
        gMainThread = pthread_self();
        gWindow = &window;
        QuietXlibOnBrokenConnection();
    }
}

void EndDisplayLossGuard()
{
    gWindow = nullptr;
}

} // namespace quenby::app
