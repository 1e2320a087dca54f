// The run log: every line of a run goes through Write or WriteParts, which may put the time of day
// in front of it, keep it in a buffer and append the buffer to the file in batches of ten lines,
// opening and closing the file for each batch so that other programs can read it in between. The
// file is UTF-8 with CR LF line ends. A file that cannot be opened or written turns logging off
// for the rest of the run; the run goes on, and the failure is kept for the run's report.
//
// The log file is made afresh for each run and held open for the run for its lock: a second run
// that wants the same log finds it taken and does not start. Nothing at the log's path before the
// run is ever written: it loses the name to the new log (TLogFile), unless it is a FIFO or a device.
//
// Once the run has been asked to stop, the line "***Backup cancelled***" follows the next line
// written, once; lines written as a group (TGroup) are one line for this.
#pragma once

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "file_facts.h"
#include "log_file.h"

namespace quenby {

class TRunLog {
public:
    explicit TRunLog(const std::atomic<bool>& Cancel) : FCancel(Cancel) {}
    ~TRunLog();
    TRunLog(const TRunLog&) = delete;
    TRunLog& operator=(const TRunLog&) = delete;

    enum class TStart { Started, InUse };
    // Logs to Path from now on (an empty path keeps no log): makes the file and takes its lock.
    // InUse when another run holds the log; a file that cannot be made at all turns logging off as a
    // failed batch does.
    TStart Start(std::string Path);
    // A dry run's log: the lines go to standard output, nothing to a file.
    void StartOnStandardOutput();
    // The run's stop is settled once, for its status and its log alike: a stop that came is noted
    // now where it was not yet (before the summary), and the log looks at the stop request no
    // more, so that a stop that comes later puts no note into a run that was not stopped.
    void SettleStop(bool Stopped);
    // The end of the log: lines still buffered (a run that ended early) are written with one empty
    // line after them, and the file is let go.
    void Finish();

    // Text is written as it is; a line feed in it becomes a line end.
    void Write(std::string_view Text, bool WithTime, bool Flush);
    // The parts are names and paths: a control byte in them (a line feed too) is written as "?", so
    // no file name can forge a line.
    void WriteParts(std::initializer_list<std::string_view> Parts, bool WithTime, bool Flush);

    // Lines that belong together (the levels of a new folder, an error and its reason): a stop
    // noticed while they are written puts its note after the last of them. Groups may nest.
    class TGroup {
    public:
        explicit TGroup(TRunLog& Log) : FLog(Log) { ++FLog.FGroupDepth; }
        ~TGroup();
        TGroup(const TGroup&) = delete;
        TGroup& operator=(const TGroup&) = delete;

    private:
        TRunLog& FLog;
    };

    const std::string& Path() const { return FPath; }
    // The log was meant to be written but could not be, with the system's error of the failure.
    bool Failed() const { return !FPath.empty() && !FEnabled; }
    TSysError Error() const { return FError; }

private:
    std::string& BeginLine(bool WithTime);
    void EndLine(bool Flush);
    std::string& AddLine();
    void AddCancelNote();
    void WriteBatch();
    void Fail(TSysError Error);

    const std::atomic<bool>& FCancel;
    std::string FPath;
    TLogFile FFile; // held open for its lock; or a dry run's standard output
    bool FEnabled = false;
    TSysError FError = 0;
    bool FCancelLogged = false;
    bool FStopSettled = false; // SettleStop was called: the request is read no more
    int FGroupDepth = 0;
    bool FGroupWritten = false;      // a line was written in the open group
    std::vector<std::string> FLines; // the first FCount are waiting; the rest keep their storage
    std::size_t FCount = 0;
    std::string FBatch; // the bytes of one batch, reused
};

} // namespace quenby
