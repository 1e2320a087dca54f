#include "run_log.h"

#include "date_time.h"
#include "format_date_time.h"
#include "utf8_text.h"

namespace quenby {

namespace {

constexpr std::size_t kBatchLines = 10;
constexpr std::string_view kCancelNote = "***Backup cancelled***";

} // namespace

TRunLog::~TRunLog()
{
    Finish();
}

void TRunLog::Finish()
{
    // A run that ended early still gets the lines it had buffered, and one empty line.
    if (FCount > 0) {
        Write("", false, true);
    }
    FFile.Close();
}

TRunLog::TStart TRunLog::Start(std::string Path)
{
    FPath = std::move(Path);
    FFile.Close();
    FEnabled = !FPath.empty();
    FError = 0;
    FCancelLogged = false;
    FStopSettled = false;
    FCount = 0;
    if (!FEnabled) {
        return TStart::Started;
    }
    // Each run's log holds that run alone: a file of its own, made afresh.
    if (const TSysError error = FFile.Open(FPath); IsInUse(error)) {
        FEnabled = false;
        return TStart::InUse;
    } else if (error != 0) {
        Fail(error);
    }
    return TStart::Started;
}

void TRunLog::StartOnStandardOutput()
{
    Start("");
    FFile.OpenStandardOutput();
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

TRunLog::TGroup::~TGroup()
{
    if (--FLog.FGroupDepth > 0 || !FLog.FGroupWritten) {
        return;
    }
    FLog.FGroupWritten = false;
    if (!FLog.FStopSettled && FLog.FCancel.load(std::memory_order_relaxed) && !FLog.FCancelLogged) {
        try {
            FLog.AddCancelNote();
        } catch (...) { // out of memory: the run's end still says that it was stopped
        }
    }
}

void TRunLog::EndLine(bool Flush)
{
    if (FGroupDepth > 0) {
        FGroupWritten = true;
    } else if (!FStopSettled && FCancel.load(std::memory_order_relaxed) && !FCancelLogged) {
        AddCancelNote();
    }
    if (FCount >= kBatchLines || Flush) {
        WriteBatch();
    }
}

void TRunLog::SettleStop(bool Stopped)
{
    FStopSettled = true;
    if (Stopped && !FCancelLogged && FEnabled) {
        AddCancelNote();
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

void TRunLog::Fail(TSysError Error)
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
    // A full or failing disk: stop logging rather than leave gaps in the middle of the log.
    if (const TSysError error = FFile.Append(FBatch); error != 0) {
        Fail(error);
    }
}

} // namespace quenby
