#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "copy_files_thread.h"
#include "file_system.h"
#include "format_date_time.h"
#include "utf8_text.h"

namespace quenby {

namespace {

constexpr std::size_t kBatchLines = 10;

} // namespace

void TCopyFilesThread::WriteLog(std::string_view Text, bool WithTime, bool Flush)
{
    WriteLogParts({Text}, WithTime, Flush);
}

void TCopyFilesThread::WriteLogParts(std::initializer_list<std::string_view> Parts, bool WithTime, bool Flush)
{
    if (!FLogEnabled) {
        return;
    }
    std::string& line = FLogLines.Add();
    if (WithTime) {
        // The time the line was handed over, not the time it reaches the file.
        AppendDateTime(line, "hh:nn:ss ", Now());
    }
    for (const std::string_view part : Parts) {
        line.append(part);
    }
    if (FCancel.load(std::memory_order_relaxed) && !FCancelLogged) {
        FCancelLogged = true;
        FLogLines.Add("***Backup cancelled***");
    }
    if (FLogLines.Count() >= kBatchLines || Flush) {
        WriteLogBatch();
    }
}

void TCopyFilesThread::WriteLogBatch()
{
    // Opened and closed per batch, so other programs can read the log between batches. Without
    // blocking: a FIFO nobody reads must not hold the run for ever; one that is read is written
    // to as usual.
    const int fd = OpenPath(FLogFile, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    if (fd < 0) {
        // Logging stops for the rest of the run; the buffered lines are never written.
        FLogErrno = errno;
        FLogEnabled = false;
        return;
    }
    FLogBatch.clear();
    for (std::size_t i = 0; i < FLogLines.Count(); ++i) {
        AppendLogText(FLogBatch, FLogLines[i]);
        FLogBatch.append("\r\n");
    }
    int error = WriteAll(fd, FLogBatch.data(), FLogBatch.size());
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        // A full or failing disk: stop logging rather than leave gaps in the middle of the log.
        FLogErrno = error;
        FLogEnabled = false;
    }
    FLogLines.Clear();
}

} // namespace quenby
