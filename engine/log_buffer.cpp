/*
 * Hands out the next line slot, growing the vector only when none is spare.
 */
#include "log_buffer.h"

namespace quenby {

std::string& TLogBuffer::Add()
{
    if (FCount == FLines.size()) {
        FLines.emplace_back();
    }
    std::string& line = FLines[FCount++];
    line.clear();
    return line;
}

} // namespace quenby
