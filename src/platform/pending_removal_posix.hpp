#pragma once

#include <string>

namespace tolmex {

// The named files a signal handler removes before the signal ends the process: the run's lock
// file, and one other (a named temporary file, or an in-place backup or its part) while it is
// needed. Callers hold every signal back (SignalsHeld) from a file's creation until it is
// registered here, so that no signal falls between the two.
enum class Pending { Lock, File };
void removeOnSignal(Pending which, int folder, const std::string& name);
// Nothing of that kind is removed any more: the file has its final name, or is gone.
void keepOnSignal(Pending which);

}  // namespace tolmex
