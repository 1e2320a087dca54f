// The size of each copy, for the bytes a run copied.
#include "day_copy.h"

namespace quenby {

long long TDayCopy::CopiedBytes(std::string_view Name, const TDecision& Decision) const
{
    // A file without a copy is copied without a look at its source beforehand (the copy reads the
    // source's facts): its size is then the copy's.
    if (Decision.SourceSize > 0 || FOptions.DryRun) {
        return Decision.SourceSize;
    }
    TFileFacts facts;
    const std::string name(Name);
    return FDestinationDir.FactsOf(name.c_str(), facts, false) == 0 ? facts.Size : 0;
}

} // namespace quenby
