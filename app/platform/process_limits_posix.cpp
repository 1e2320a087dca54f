/*
 * Reads the soft limit on open files, with -1 for failure or no limit.
 */
#include "process_limits.h"

#include <sys/resource.h>

namespace quenby {

long OpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return -1;
    }
    return static_cast<long>(limit.rlim_cur);
}

} // namespace quenby
