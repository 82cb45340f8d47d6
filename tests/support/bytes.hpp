#pragma once

#include <string>

namespace tolmex::test {

// A config file with the "tolmex" block holding one section `label` with `body`.
std::string configWith(const std::string& label, const std::string& body);

// The bytes as stored: every 0A becomes 0D 0A. Kept apart from the program's own translation,
// so that a fault there cannot cancel itself out in the expectations.
std::string stored(const std::string& bytes);

// Bytes shown as hex pairs, so a failed comparison shows where they differ.
std::string hex(const std::string& bytes);

}  // namespace tolmex::test
