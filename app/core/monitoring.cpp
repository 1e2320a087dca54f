#include "monitoring.h"

#include <utility>

#include "console.h"
#include "moment_text.h"
#include "outcome_files.h"
#include "outcome_metrics.h"
#include "outcome_record.h"
#include "standard_error.h"
#include "stop_signals.h"

namespace quenby::app {

namespace {

// More than any metrics file of ours: a larger one is no file of ours.
constexpr std::size_t kMetricsFileLimit = std::size_t{4} << 20;

std::optional<TPreviousMetrics> PreviousMetrics(const std::string& path)
{
    if (const std::optional<std::string> text = ReadWholeSmallFile(path, kMetricsFileLimit)) {
        return ParsePreviousMetrics(*text);
    }
    return std::nullopt;
}

std::string TwoDigits(int value)
{
    return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

TChannelFact ChannelFactOf(const TChannelRecordings& channel)
{
    TChannelFact fact;
    fact.Channel = channel.Channel;
    fact.Walked = channel.Walked;
    fact.Silent = channel.Silent;
    const TNewestRecording& newest = channel.Newest;
    fact.Found = newest.Found;
    if (newest.Found) {
        fact.Name = newest.Name;
        fact.Day = newest.Day;
        fact.Time = TwoDigits(newest.Time.Hour) + TwoDigits(newest.Time.Minute) + TwoDigits(newest.Time.Second);
        if (long long seconds = 0; UnixSecondsOfLocal(newest.Date, newest.Time, seconds)) {
            fact.Timestamp = seconds;
        }
    }
    return fact;
}

// The text after which the stop's moment goes, and the text after it.
void Split(const std::string& text, std::size_t slot, std::string& before, std::string& after)
{
    before = text.substr(0, slot);
    after = text.substr(slot);
}

void WriteFile(const std::string& path, std::string_view text, std::string_view what)
{
    if (path.empty()) {
        return;
    }
    if (const TSysError error = ReplaceFileWhole(path, ReplacementPath(path), &text, 1); error != 0) {
        WriteErrorLine("cannot write the " + std::string(what) + " " + path + ": " + SysErrorMessage(error));
    }
}

} // namespace

TMonitoring& Monitoring()
{
    static TMonitoring monitoring;
    return monitoring;
}

void TMonitoring::Begin(const TCommandLine& CommandLine, TEventSink Sink)
{
    const bool run = CommandLine.Unattended && !CommandLine.Check;
    if ((!run || CommandLine.Options.DryRun) && !CommandLine.Check) {
        return;
    }
    {
        std::lock_guard lock(FMutex);
        FActive = true;
        FCommandLine = CommandLine;
        FSink = std::move(Sink);
        const TRunOptions& options = CommandLine.Options;
        FFacts.Kind = run ? TOutcomeFacts::TKind::Run : TOutcomeFacts::TKind::Check;
        FFacts.StartedMs = UtcMillisecondsNow();
        FFacts.Source = run ? options.SourcePath : std::string();
        FFacts.Destination = run ? options.DestinationPath : *CommandLine.Check;
        FFacts.LogFile = options.LogFile;
        FFacts.Verify = options.Verify;
        FFacts.Repair = options.Repair;
        FFacts.SilentDays = options.SilentDays;
    }
    SetStandardErrorListener(&OnStandardErrorLine);
    PrepareStopFiles();
}

void TMonitoring::PrepareStopFiles()
{
    if (FCommandLine.RecordFile.empty() && FCommandLine.MetricsFile.empty()) {
        return;
    }
    // The record of a run that a stop ends before it began, but for the moment of the stop.
    TOutcomeFacts facts = Facts(esNoRun, FFacts.StartedMs);
    facts.Reason = NoRunText(TNoRun::StoppedBefore);
    facts.Messages.push_back({TSeverity::Warning, facts.Reason});
    ++facts.MessageCount;
    if (!FCommandLine.RecordFile.empty()) {
        std::size_t slot = 0;
        const std::string text = OutcomeRecordJson(facts, &slot);
        Split(text, slot, FStopRecord.Before, FStopRecord.After);
        FStopRecord.Path = FCommandLine.RecordFile;
        FStopRecord.Temporary = ReplacementPath(FStopRecord.Path);
    }
    if (!FCommandLine.MetricsFile.empty()) {
        std::size_t slot = 0;
        const std::string text = OutcomeMetricsText(facts, PreviousMetrics(FCommandLine.MetricsFile), &slot);
        Split(text, slot, FStopMetrics.Before, FStopMetrics.After);
        FStopMetrics.Path = FCommandLine.MetricsFile;
        FStopMetrics.Temporary = ReplacementPath(FStopMetrics.Path);
    }
    // Last: the handler may read all of the above from here on.
    SetLastWordsOnStop(&WriteStopFiles);
}

void TMonitoring::WriteStopFiles()
{
    // In a signal handler: the texts were made at Begin, and only the moment is written here.
    const TMonitoring& self = Monitoring();
    const long long now = UtcMillisecondsNow();
    char moment[kMomentTextSize];
    if (!self.FStopRecord.Path.empty()) {
        const std::string_view parts[] = {
            self.FStopRecord.Before, {moment, FormatIsoUtc(now, moment)}, self.FStopRecord.After};
        ReplaceFileWhole(self.FStopRecord.Path, self.FStopRecord.Temporary, parts, 3);
    }
    if (!self.FStopMetrics.Path.empty()) {
        const std::string_view parts[] = {self.FStopMetrics.Before,
                                          {moment, FormatSeconds(now - self.FFacts.StartedMs, moment)},
                                          self.FStopMetrics.After};
        ReplaceFileWhole(self.FStopMetrics.Path, self.FStopMetrics.Temporary, parts, 3);
    }
}

void TMonitoring::OnStandardErrorLine(TSeverity Severity, std::string_view Text)
{
    TMonitoring& self = Monitoring();
    std::lock_guard lock(self.FMutex);
    if (!self.FActive || self.FEnded) {
        return;
    }
    if (self.FFacts.MessageCount++ < TOutcomeFacts::kMessagesKept) {
        self.FFacts.Messages.push_back({Severity, std::string(Text)});
    }
}

void TMonitoring::NoteRun(const TRunOutcome& Outcome, const TRunWindowTexts& Window)
{
    std::lock_guard lock(FMutex);
    if (FActive && !FEnded) {
        FRun = Outcome;
        FWindow = Window;
    }
}

void TMonitoring::NoteCheck(const TCheckCounts& Counts)
{
    std::lock_guard lock(FMutex);
    if (FActive && !FEnded) {
        FCheck = Counts;
    }
}

void TMonitoring::NoteNoRun(std::string Reason)
{
    std::lock_guard lock(FMutex);
    if (FActive && !FEnded && FReason.empty()) {
        FReason = std::move(Reason);
    }
}

TOutcomeFacts TMonitoring::Facts(int ExitStatus, long long EndedMs) const
{
    TOutcomeFacts facts = FFacts;
    facts.EndedMs = EndedMs;
    facts.ExitStatus = ExitStatus;
    facts.Run = FRun;
    facts.Check = FCheck;
    facts.Window = FWindow;
    if (FRun) {
        for (const TChannelRecordings& channel : FRun->Channels) {
            facts.Channels.push_back(ChannelFactOf(channel));
        }
    }
    if (ExitStatus != esNoRun) {
        return facts;
    }
    if (!FReason.empty()) {
        facts.Reason = FReason;
    } else if (FRun && !FRun->Ran) {
        facts.Reason = FRun->NoRun == TNoRun::None ? "no run: the source folder does not exist: " + facts.Source
                                                   : NoRunText(*FRun);
    } else {
        // Where the program said why on standard error: its last error, else its last warning.
        for (const TSeverity severity : {TSeverity::Error, TSeverity::Warning}) {
            for (auto line = facts.Messages.rbegin(); line != facts.Messages.rend() && facts.Reason.empty(); ++line) {
                if (line->Severity == severity) {
                    facts.Reason = line->Text;
                }
            }
        }
    }
    if (facts.Reason.empty()) {
        facts.Reason = facts.Kind == TOutcomeFacts::TKind::Check ? "no check took place" : "no run took place";
    }
    return facts;
}

int TMonitoring::End(int ExitStatus)
{
    // First: a stop from here on is no stop before a run, and its handler writes nothing.
    SetLastWordsOnStop(nullptr);
    KeepProgramOnStop();
    TOutcomeFacts facts;
    {
        std::lock_guard lock(FMutex);
        if (!FActive || FEnded) {
            return ExitStatus;
        }
        FEnded = true;
        facts = Facts(ExitStatus, UtcMillisecondsNow());
    }
    // Lines from here on are no part of the record (and none reaches this object once it is gone).
    SetStandardErrorListener(nullptr);
    // Only where a run or a check reached the destination: one that is not there might not answer.
    // A run asked its destination at its end, unless that had stopped answering.
    if (facts.Run && facts.Run->Ran) {
        if (facts.Run->DestinationFree >= 0) {
            facts.FreeBytes = facts.Run->DestinationFree;
        }
    } else if (facts.Check && !facts.Check->RootUnreadable) {
        facts.FreeBytes = FreeBytesAt(facts.Destination);
    }
    WriteFile(FCommandLine.RecordFile, OutcomeRecordJson(facts), "record");
    if (!FCommandLine.MetricsFile.empty()) {
        WriteFile(FCommandLine.MetricsFile, OutcomeMetricsText(facts, PreviousMetrics(FCommandLine.MetricsFile)),
                  "metrics file");
    }
    if (FSink) {
        FSink(OutcomeEventOf(facts));
    }
    return ExitStatus;
}

} // namespace quenby::app
