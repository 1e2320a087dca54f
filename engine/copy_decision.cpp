/*
 * Decides from the facts of a source and its copy whether to copy, with the write times alone
 * choosing between two existing files. DecideCopy settles missing files first, then takes the sign
 * of CompareFileTimes, which packs both times into integers that can be compared directly.
 */
#include "copy_decision.h"

#include <cstdint>

#include "date_time.h"

namespace quenby {

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;

// Whole seconds, rounded down (a time before 1970 has a negative second and a positive fraction).
std::int64_t Seconds(std::int64_t ns)
{
    // Division truncates toward zero, so -1 ns would give second 0; the negative remainder moves
    // it to -1.
    return ns / kSecond - (ns % kSecond < 0 ? 1 : 0);
}

bool PackDosDateTime(std::int64_t seconds, uint32_t& packed)
{
    DateParts date;
    TimeParts time;
    if (!LocalDateAndTime(seconds, date, time)) {
        return false;
    }
    if (date.Year < 1980 || date.Year > 2107) {
        return false;
    }
    // The year sits highest and the halved seconds lowest, so integer order is time order. Seconds
    // 58 and 59 both store 29. The year has seven bits, hence 1980 + 127 = 2107 as the last.
    packed = static_cast<uint32_t>(date.Year - 1980) << 25 | static_cast<uint32_t>(date.Month) << 21 |
             static_cast<uint32_t>(date.Day) << 16 | static_cast<uint32_t>(time.Hour) << 11 |
             static_cast<uint32_t>(time.Minute) << 5 | static_cast<uint32_t>(time.Second / 2);
    return true;
}

} // namespace

int CompareFileTimes(std::int64_t a, std::int64_t b)
{
    const std::int64_t secondsA = Seconds(a);
    const std::int64_t secondsB = Seconds(b);
    // The usual case of a run that finds its copies in place needs no time conversion.
    if (secondsA == secondsB) {
        return 0;
    }
    uint32_t packedA = 0;
    uint32_t packedB = 0;
    if (PackDosDateTime(secondsA, packedA) && PackDosDateTime(secondsB, packedB)) {
        return packedA < packedB ? -1 : (packedA > packedB ? 1 : 0);
    }
    // Equal seconds have already returned 0, so only earlier or later remains.
    return secondsA < secondsB ? -1 : 1;
}

TDecision DecideCopy(const TFileFacts* Source, const TFileFacts* Destination)
{
    TDecision decision;
    if (Source == nullptr) {
        decision.Outcome = Destination == nullptr ? TCopyOutcome::Neither : TCopyOutcome::SourceMissing;
        return decision;
    }
    decision.SourceSize = Source->Size;
    if (Destination == nullptr) {
        decision.Outcome = TCopyOutcome::New;
        return decision;
    }
    const int order = CompareFileTimes(Source->LastWriteNs, Destination->LastWriteNs);
    if (order != 0) {
        decision.Outcome = order < 0 ? TCopyOutcome::DestinationNewer : TCopyOutcome::Newer;
        return decision;
    }
    decision.Outcome = TCopyOutcome::SameTime;
    decision.DestinationSize = Destination->Size;
    // A size difference is only recorded; the outcome stays SameTime, which IsCopy does not count
    // as a copy.
    decision.SizesDiffer = decision.SourceSize != decision.DestinationSize;
    return decision;
}

} // namespace quenby
