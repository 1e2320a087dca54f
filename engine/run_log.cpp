#include "run_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
// Without blocking: a FIFO nobody reads must not hold the run for ever. Never through a link.
constexpr int kOpenFlags = O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;

} // namespace

TRunLog::~TRunLog()
{
    // A run that ended early still gets the lines it had buffered, and one empty line.
    if (FCount > 0) {
        Write("", false, true);
    }
}

TRunLog::TStart TRunLog::Start(std::string Path)
{
    FPath = std::move(Path);
    FSinkFd = -1;
    FLockFd.Reset();
    FRegularFile = false;
    FEnabled = !FPath.empty();
    FError = 0;
    FCancelLogged = false;
    FNoteHeld = false;
    FNoteDue = false;
    FCount = 0;
    if (!FEnabled) {
        return TStart::Started;
    }
    int fd = OpenPath(FPath, kOpenFlags, 0666);
    if (fd < 0 && errno == ELOOP) {
        // A link at the log's path is replaced by the log, as an earlier log is: the file it
        // points to is left alone.
        UnlinkPath(FPath);
        fd = OpenPath(FPath, kOpenFlags, 0666);
    }
    if (fd < 0) {
        Fail(errno);
        return TStart::Started;
    }
    FLockFd.Reset(fd);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        FLockFd.Reset();
        FEnabled = false;
        return TStart::InUse;
    }
    // Each run's log holds that run alone.
    struct stat facts {};
    FRegularFile = ::fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode);
    if (FRegularFile && ::ftruncate(fd, 0) != 0) {
        Fail(errno);
    }
    return TStart::Started;
}

void TRunLog::StartOn(int Fd)
{
    Start("");
    FSinkFd = Fd;
    FEnabled = true;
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

std::string& TRunLog::BeginLine(bool WithTime)
{
    std::string& line = AddLine();
    if (WithTime) {
        // The time the line was handed over, not the time it reaches the file.
        AppendDateTime(line, "hh:nn:ss ", Now());
    }
    return line;
}

void TRunLog::EndLine(bool Flush)
{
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

void TRunLog::Write(std::string_view Text, bool WithTime, bool Flush)
{
    if (!FEnabled) {
        return;
    }
    BeginLine(WithTime).append(Text);
    EndLine(Flush);
}

void TRunLog::WriteParts(std::initializer_list<std::string_view> Parts, bool WithTime, bool Flush)
{
    if (!FEnabled) {
        return;
    }
    std::string& line = BeginLine(WithTime);
    for (const std::string_view part : Parts) {
        AppendWithoutControlBytes(line, part);
    }
    EndLine(Flush);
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

void TRunLog::Fail(int Error)
{
    // Logging stops for the rest of the run; the buffered lines are never written.
    FError = Error;
    FEnabled = false;
}

void TRunLog::WriteBatch()
{
    FBatch.clear();
    for (std::size_t i = 0; i < FCount; ++i) {
        AppendLogText(FBatch, FLines[i]);
        FBatch.append("\r\n");
    }
    FCount = 0;
    if (FSinkFd >= 0) {
        if (const int error = WriteAll(FSinkFd, FBatch.data(), FBatch.size()); error != 0) {
            Fail(error);
        }
        return;
    }
    const int fd = OpenPath(FPath, kOpenFlags | O_APPEND, 0666);
    if (fd < 0) {
        Fail(errno);
        return;
    }
    if (!FRegularFile) {
        // A FIFO that is read is written to as usual, waiting for its reader.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    int error = WriteAll(fd, FBatch.data(), FBatch.size());
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        // A full or failing disk: stop logging rather than leave gaps in the middle of the log.
        Fail(error);
    }
}

} // namespace quenby
