#pragma once

namespace tolmex {

// True when standard descriptor `fd` (0, 1 or 2) was closed when the program started, before
// it was opened on the null device.
bool closedAtStart(int fd);

}  // namespace tolmex
