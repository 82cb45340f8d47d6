#pragma once

#include <optional>
#include <string>

namespace tolmex {

// A failure carries the whole message the driver prints before it exits with status 1.
struct Error {
    std::string message;
};

// No value means success.
using Outcome = std::optional<Error>;

}  // namespace tolmex
