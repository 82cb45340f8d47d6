#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace tolmex {

// UTF-8 text as UTF-16, a sequence that is no UTF-8 as U+FFFD.
std::wstring wideOf(std::string_view text);

// The run has every name in UTF-8; the system's own calls take UTF-16. A full name too long for
// the old limit gets the \\?\ prefix, under which no limit applies.
std::wstring wideName(const std::string& name);

// UTF-16 from the system as UTF-8.
std::string utf8Of(const wchar_t* text, int size = -1);

}  // namespace tolmex
