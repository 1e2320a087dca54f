#include "terminal_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "copy_files_thread.h"
#include "progress_line.h"

namespace quenby::app {

TTerminalProgress::TTerminalProgress(std::function<TCopyFilesThread*()> job, int fd, QObject* parent)
    : QObject(parent), FJob(std::move(job)), FFd(fd)
{
    FTimer.setInterval(kIntervalMs);
    connect(&FTimer, &QTimer::timeout, this, &TTerminalProgress::Refresh);
    FTimer.start();
    FElapsed.start();
}

int TTerminalProgress::Width() const
{
    winsize size{};
    if (::ioctl(FFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}

void TTerminalProgress::Show(const std::string& line)
{
    const std::string text = "\r" + line + "\x1b[K";
    [[maybe_unused]] const ssize_t written = ::write(FFd, text.data(), text.size());
}

void TTerminalProgress::Refresh()
{
    TCopyFilesThread* job = FJob();
    if (job == nullptr) {
        return;
    }
    const TRunCounts counts = job->Counts();
    Show(ProgressLine(counts.FilesCopied, counts.FilesSkipped, counts.FileErrors + counts.DirErrors,
                      FElapsed.elapsed() / 1000, job->StatusText(), Width()));
}

void TTerminalProgress::Finish(int copied, int skipped, int errors)
{
    // The final figures are shown even when the run was too short for an update.
    FTimer.stop();
    Show(ProgressLine(copied, skipped, errors, FElapsed.elapsed() / 1000, {}, Width()));
    [[maybe_unused]] const ssize_t written = ::write(FFd, "\n", 1);
}

} // namespace quenby::app
