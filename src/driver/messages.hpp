#pragma once

#include <string>
#include <initializer_list>
#include <string_view>

namespace tolmex {

// Messages show file names and the label with ASCII a-z upper-cased; no other byte changes.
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
