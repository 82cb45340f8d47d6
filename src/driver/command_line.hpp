#pragma once

#include <string>
#include <vector>

#include "driver/run_settings.hpp"

namespace tolmex {

// The config file's name when the command line gives none: MOLTAVE's value, replaced by
// TOLMEX's whenever TOLMEX is present (even empty), else "tolmex.cfg". Null means not present.
std::string configPathFromEnvironment(const char* moltave, const char* tolmex);

enum class CommandKind {
    ConvertOne,   // one of the four forms: label; label config; source target label; ... config
    ConvertAll,   // --all [config]: every section of the config file
    CheckConfig,  // --check [config] (or --check-config): the config file read and reported on
    ShowHelp,     // --help or -h alone
    ShowVersion,  // --version alone
    Usage,        // anything else
};

struct Command {
    CommandKind kind = CommandKind::Usage;
    RunSettings settings;  // the names, for the two conversions
    bool quiet = false;    // -q or --quiet first: only failures are shown
    std::string logPath;   // --log FILE first: what goes to standard error is appended to FILE too
};

Command parseCommandLine(const std::vector<std::string>& arguments);

}  // namespace tolmex
