#include "run_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "date_time.h"
#include "file_system.h"
#include "format_date_time.h"
#include "utf8_text.h"

namespace quenby {

namespace {

constexpr std::size_t kBatchLines = 10;
constexpr std::string_view kCancelNote = "***Backup cancelled***";

} // namespace

TRunLog::~TRunLog()
{
    // A run that ended early still gets the lines it had buffered, and one empty line.
    if (FCount > 0) {
        Write("", false, true);
    }
}

void TRunLog::Start(std::string Path)
{
    FPath = std::move(Path);
    FEnabled = !FPath.empty();
    FError = 0;
    FCancelLogged = false;
    FNoteHeld = false;
    FNoteDue = false;
    FCount = 0;
}

std::string& TRunLog::AddLine()
{
    if (FCount == FLines.size()) {
        FLines.emplace_back();
    }
    std::string& line = FLines[FCount++];
    line.clear();
    return line;
}

void TRunLog::AddCancelNote()
{
    FCancelLogged = true;
    FNoteDue = false;
    AddLine().assign(kCancelNote);
}

void TRunLog::WriteParts(std::initializer_list<std::string_view> Parts, bool WithTime, bool Flush)
{
    if (!FEnabled) {
        return;
    }
    std::string& line = AddLine();
    if (WithTime) {
        // The time the line was handed over, not the time it reaches the file.
        AppendDateTime(line, "hh:nn:ss ", Now());
    }
    for (const std::string_view part : Parts) {
        line.append(part);
    }
    if (FCancel.load(std::memory_order_relaxed) && !FCancelLogged) {
        if (FNoteHeld) {
            FNoteDue = true;
        } else {
            AddCancelNote();
        }
    }
    if (FCount >= kBatchLines || Flush) {
        WriteBatch();
    }
}

void TRunLog::HoldCancelNote()
{
    FNoteHeld = true;
}

void TRunLog::ReleaseCancelNote()
{
    FNoteHeld = false;
    if (FNoteDue && FEnabled) {
        AddCancelNote();
        if (FCount >= kBatchLines) {
            WriteBatch();
        }
    }
}

void TRunLog::WriteBatch()
{
    // Without blocking: a FIFO nobody reads must not hold the run for ever; one that is read is
    // written to as usual.
    const int fd = OpenPath(FPath, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Logging stops for the rest of the run; the buffered lines are never written.
        FError = errno;
        FEnabled = false;
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FBatch.clear();
    for (std::size_t i = 0; i < FCount; ++i) {
        AppendLogText(FBatch, FLines[i]);
        FBatch.append("\r\n");
    }
    int error = WriteAll(fd, FBatch.data(), FBatch.size());
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        // A full or failing disk: stop logging rather than leave gaps in the middle of the log.
        FError = error;
        FEnabled = false;
    }
    FCount = 0;
}

} // namespace quenby
