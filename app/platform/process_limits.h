// What the system allows this process, where a part of the program needs more than a run does.
#pragma once

namespace quenby {

// The number of files this process may hold open at once (its soft limit); -1 when there is none
// or it cannot be told.
long OpenFileLimit();

} // namespace quenby
