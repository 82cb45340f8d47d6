#include "driver/command_line.hpp"

#include <cstdlib>

namespace tolmex {

std::string configPathFromEnvironment(const char* moltave, const char* tolmex) {
    std::string name;
    if (moltave != nullptr) name = moltave;
    if (tolmex != nullptr) name = tolmex;
    if (name.empty()) name = "tolmex.cfg";
    return name;
}

bool applyArguments(const std::vector<std::string>& arguments, RunSettings& settings) {
    const std::size_t count = arguments.size();
    if (count < 1 || count > 4) return false;
    const bool withFiles = count >= 3;
    const std::size_t labelAt = withFiles ? 2 : 0;
    if (withFiles) {
        settings.sourcePath = arguments[0];
        settings.targetPath = arguments[1];
    }
    settings.filesFromCommandLine = withFiles;
    settings.label = arguments[labelAt];
    settings.configPath = count == labelAt + 2 ? arguments[labelAt + 1]
                                               : configPathFromEnvironment(std::getenv("MOLTAVE"), std::getenv("TOLMEX"));
    return true;
}

}  // namespace tolmex
