#include "copy_decision.h"

#include <sys/stat.h>

#include <cstdint>

namespace quenby {

namespace {

bool PackDosDateTime(time_t seconds, uint32_t& packed)
{
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr) {
        return false;
    }
    const int year = local.tm_year + 1900;
    if (year < 1980 || year > 2107) {
        return false;
    }
    packed = static_cast<uint32_t>(year - 1980) << 25 | static_cast<uint32_t>(local.tm_mon + 1) << 21 |
             static_cast<uint32_t>(local.tm_mday) << 16 | static_cast<uint32_t>(local.tm_hour) << 11 |
             static_cast<uint32_t>(local.tm_min) << 5 | static_cast<uint32_t>(local.tm_sec / 2);
    return true;
}

} // namespace

int CompareFileTimes(const timespec& a, const timespec& b)
{
    // The usual case of a run that finds its copies in place needs no time conversion.
    if (a.tv_sec == b.tv_sec) {
        return 0;
    }
    uint32_t packedA = 0;
    uint32_t packedB = 0;
    if (PackDosDateTime(a.tv_sec, packedA) && PackDosDateTime(b.tv_sec, packedB)) {
        return packedA < packedB ? -1 : (packedA > packedB ? 1 : 0);
    }
    return a.tv_sec < b.tv_sec ? -1 : 1;
}

TDecision DecideCopy(const struct stat* Source, const struct stat* Destination)
{
    TDecision decision;
    if (Source == nullptr) {
        decision.Outcome = Destination == nullptr ? TCopyOutcome::Neither : TCopyOutcome::SourceMissing;
        return decision;
    }
    if (Destination == nullptr) {
        decision.Outcome = TCopyOutcome::New;
        return decision;
    }
    const int order = CompareFileTimes(Source->st_mtim, Destination->st_mtim);
    if (order != 0) {
        decision.Outcome = order < 0 ? TCopyOutcome::DestinationNewer : TCopyOutcome::Newer;
        return decision;
    }
    decision.Outcome = TCopyOutcome::SameTime;
    decision.SourceSize = Source->st_size;
    decision.DestinationSize = Destination->st_size;
    decision.SizesDiffer = decision.SourceSize != decision.DestinationSize;
    return decision;
}

} // namespace quenby
