#pragma once

#include <string>
#include <initializer_list>
#include <string_view>

namespace tolmex {

// ASCII a-z become A-Z; no other byte changes.
constexpr char upperAscii(char byte) { return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte; }

// Messages show file names and the label upper-cased.
std::string upperCased(std::string_view text);

// Fills each %s of `format` with the next of `values`, in order.
std::string formatMessage(std::string_view format, std::initializer_list<std::string_view> values);

// Convenience for "... `%s' ..." messages that show a name upper-cased.
std::string messageNaming(std::string_view format, std::string_view name);

std::string bannerText();

inline constexpr std::string_view kUsageMessage = "Usage:\nTOLMEX [<source> <target>] <label> [config file]\n";
inline constexpr std::string_view kBufferWarning = "Can't malloc() I/O buffers\n\n";
inline constexpr std::string_view kCompletionMessage = "Processing complete - Thanks for using Tolmex!\n";

}  // namespace tolmex
