/*
 * Draws a one-line progress display on a terminal descriptor. On each timer tick Refresh asks FJob
 * for the current job, has ProgressLine format its counts and status to the terminal's width, and
 * Show rewrites the line in place. Finish stops the timer, draws the final figures and ends the
 * line.
 */
#include "terminal_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

#include "copy_files_thread.h"
#include "format_date_time.h"
#include "utf8_text.h"

namespace quenby::app {

namespace {

// Text fit for one terminal line: control characters and broken UTF-8 become "?".
std::string Printable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, pos);
        const auto c = static_cast<unsigned char>(text[pos]);
        // Only one byte is replaced before decoding resumes, so a broken sequence can give several
        // question marks.
        if (length == 0 || (length == 1 && (c < 0x20 || c == 0x7F))) {
            out.push_back('?');
            ++pos;
        } else {
            out.append(text.substr(pos, length));
            pos += length;
        }
    }
    return out;
}

} // namespace

std::string ProgressLine(int copied, int skipped, int errors, long long elapsedSeconds, std::string_view status,
                         int width)
{
    // 3725 seconds give 01:02:05. Hours do not wrap at a day: 100 hours show as 100:00:00.
    const long long hours = elapsedSeconds / 3600;
    const long long minutes = elapsedSeconds / 60 % 60;
    const long long seconds = elapsedSeconds % 60;
    char clock[32];
    std::snprintf(clock, sizeof clock, "%02lld:%02lld:%02lld", hours, minutes, seconds);
    std::string line = "copied " + std::to_string(copied) + ", skipped " + std::to_string(skipped) + ", errors " +
                       std::to_string(errors) + ", " + clock;
    if (width <= 0 || Utf8Length(line) >= static_cast<std::size_t>(width)) {
        return std::string(Utf8Prefix(line, width > 0 ? static_cast<std::size_t>(width - 1) : 0));
    }
    const std::string file = Printable(status);
    if (file.empty()) {
        return line;
    }
    // The end of a path tells the most, so a long one loses its beginning. One column stays
    // free: a line that fills the width makes some terminals wrap.
    const std::size_t room = static_cast<std::size_t>(width) - 1 - Utf8Length(line) - 2;
    const std::size_t length = Utf8Length(file);
    line += "  ";
    if (length <= room) {
        line += file;
    } else if (room > 3) {
        // With a 39-character count line and a width of 80, room is 38. A 50-character status then
        // skips 50 - 35 = 15 characters and shows "..." and its last 35.
        const std::size_t skip = length - (room - 3);
        line += "...";
        line += file.substr(Utf8Prefix(file, skip).size());
    }
    return line;
}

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
    // The carriage return goes back to column one, and the escape sequence erases what a longer
    // previous line left behind the new text.
    const std::string text = "\r" + line + "\x1b[K";
    [[maybe_unused]] const ssize_t written = ::write(FFd, text.data(), text.size());
}

void TTerminalProgress::Refresh()
{
    // The job is fetched anew on each tick, so no pointer outlives a job between ticks. Without a
    // job the last line stays on screen.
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
