#pragma once

#include <windows.h>

#include <string>

namespace tolmex {

// The run has every name in UTF-8; the system's own calls take UTF-16. A full name too long for
// the old limit gets the \\?\ prefix, under which no limit applies.
std::wstring wideName(const std::string& name);

// UTF-16 from the system as UTF-8.
std::string utf8Of(const wchar_t* text, int size = -1);

}  // namespace tolmex
