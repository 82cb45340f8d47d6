#pragma once

#include <string>

namespace tolmex {

// The new display file beside the target: unnamed where the file system allows, else in one of
// a few numbered names, each locked by the run that holds it.

// The start of every temporary name for the target named `name`.
std::string temporaryStem(const std::string& name);
// Creates a named temporary file in the first free slot and locks it; what killed runs left in
// any slot is removed on the way.
int claimSlot(int folder, const std::string& stem, std::string& name);
// Gives the unnamed file `fd` the first free slot's name; it is locked first, so it is never
// taken for a leftover.
bool linkIntoSlot(int fd, int folder, const std::string& stem, std::string& name);
// Gives the unnamed file `fd` the name `name` in `folder`, where nothing stands yet.
bool linkAs(int fd, int folder, const std::string& name);

}  // namespace tolmex
