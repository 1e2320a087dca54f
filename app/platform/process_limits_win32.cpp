// What Windows allows this process: handles are limited only by memory.
#include "process_limits.h"

namespace quenby {

long OpenFileLimit()
{
    return -1;
}

} // namespace quenby
