#include "driver/command_line.hpp"

#include <cstdlib>

#include "platform/process.hpp"
#include "platform/system_words.hpp"

namespace tolmex {

std::string configPathFromEnvironment(const char* moltave, const char* tolmex) {
    std::string name;
    if (moltave != nullptr) name = moltave;
    if (tolmex != nullptr) name = tolmex;
    if (name.empty()) name = "tolmex.cfg";
    return name;
}

Command parseCommandLine(const std::vector<std::string>& given) {
    Command command;
    // -q or --quiet standing first is an option, whatever follows it.
    const bool quiet = !given.empty() && (given[0] == "-q" || given[0] == "--quiet");
    const std::vector<std::string> arguments(given.begin() + (quiet ? 1 : 0), given.end());
    command.quiet = quiet;
    const std::size_t count = arguments.size();
    if (count < 1 || count > 4) return command;
    RunSettings& settings = command.settings;
    const std::string& first = arguments[0];
    // The words below are options only where a label would stand alone (or before a config).
    if (count == 1 && (first == "--help" || first == "-h" || (first == "/?" && systemWords().slashQuestionIsHelp))) {
        command.kind = CommandKind::ShowHelp;
        return command;
    }
    if (count == 1 && first == "--version") {
        command.kind = CommandKind::ShowVersion;
        return command;
    }
    const bool withFiles = count >= 3;
    const std::size_t labelAt = withFiles ? 2 : 0;
    command.kind = CommandKind::ConvertOne;
    if (!withFiles && first == "--all") command.kind = CommandKind::ConvertAll;
    if (!withFiles && (first == "--check" || first == "--check-config")) command.kind = CommandKind::CheckConfig;
    if (withFiles) {
        settings.sourcePath = arguments[0];
        settings.targetPath = arguments[1];
    }
    settings.filesFromCommandLine = withFiles;
    if (command.kind == CommandKind::ConvertOne) settings.label = arguments[labelAt];
    settings.configPath = count == labelAt + 2 ? arguments[labelAt + 1]
                                               : configPathFromEnvironment(environmentValue("MOLTAVE"), environmentValue("TOLMEX"));
    return command;
}

}  // namespace tolmex
