#pragma once

#include <string>

namespace tolmex {

// What Ctrl-C, Ctrl-Break, the console closing or a signal undoes, told by the target file as
// it goes; the process's handlers act on it.

// True once the console has asked the run to end: the target's next write fails.
bool consoleInterrupted();

// The temporary file that is removed if the run is ended now; an empty name for none.
void removeIfInterrupted(const std::wstring& temporary);

}  // namespace tolmex
