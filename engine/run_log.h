// The run log: every line of a run goes through Write, which may put the time of day in front of
// it, keeps it in a buffer and appends the buffer to the file in batches of ten lines, opening and
// closing the file for each batch so that other programs can read it in between. The file is UTF-8
// with CR LF line ends. A file that cannot be opened or written turns logging off for the rest of
// the run; the run goes on, and the failure is kept for the run's report.
//
// Once the run has been asked to stop, the line "***Backup cancelled***" follows the next line
// written, once. While the note is held (copies that finished before the stop are still being
// logged), it waits and follows the last of those lines instead.
#pragma once

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace quenby {

class TRunLog {
public:
    explicit TRunLog(const std::atomic<bool>& Cancel) : FCancel(Cancel) {}
    ~TRunLog();
    TRunLog(const TRunLog&) = delete;
    TRunLog& operator=(const TRunLog&) = delete;

    // Logs to Path from now on; an empty path keeps no log.
    void Start(std::string Path);

    void Write(std::string_view Text, bool WithTime, bool Flush) { WriteParts({Text}, WithTime, Flush); }
    void WriteParts(std::initializer_list<std::string_view> Parts, bool WithTime, bool Flush);

    void HoldCancelNote();
    void ReleaseCancelNote();

    const std::string& Path() const { return FPath; }
    bool Enabled() const { return FEnabled; }
    // The log was meant to be written but could not be, with the errno of the failure.
    bool Failed() const { return !FPath.empty() && !FEnabled; }
    int Error() const { return FError; }
    std::size_t Buffered() const { return FCount; }

private:
    std::string& AddLine();
    void AddCancelNote();
    void WriteBatch();

    const std::atomic<bool>& FCancel;
    std::string FPath;
    bool FEnabled = false;
    int FError = 0;
    bool FCancelLogged = false;
    bool FNoteHeld = false;
    bool FNoteDue = false;
    std::vector<std::string> FLines; // the first FCount are waiting; the rest keep their storage
    std::size_t FCount = 0;
    std::string FBatch; // the bytes of one batch, reused
};

} // namespace quenby
