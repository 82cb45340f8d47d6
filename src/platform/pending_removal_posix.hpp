#pragma once

#include <string>

namespace tolmex {

// The one named file a signal handler removes before the signal ends the process: a named
// temporary file, or an in-place backup (or its part) while it is needed. Callers hold every
// signal back (SignalsHeld) from the file's creation until it is registered here, so that no
// signal falls between the two.
void removeOnSignal(int folder, const std::string& name);
// Nothing is removed any more: the file has its final name, or is gone.
void keepOnSignal();

}  // namespace tolmex
