#pragma once

#include <string>

namespace tolmex {

// What the command line decides for a run. The config section adds the rest (config/section.hpp).
struct RunSettings {
    std::string configPath;
    std::string sourcePath;
    std::string targetPath;
    std::string label;
    bool filesFromCommandLine = false;
};

}  // namespace tolmex
