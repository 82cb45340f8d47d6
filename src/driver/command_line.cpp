/*
 * Sorts the program's words into a Command. Leading options come off first; the count of the words
 * left then tells whether files are named, and only with one or two words can the first be a
 * command such as --all. A result of kind Usage stands for whatever fits no form. A config name
 * missing from the words is taken from the environment.
 */
#include "driver/command_line.hpp"

#include <cstdlib>

#include "platform/process.hpp"
#include "platform/system_words.hpp"

namespace tolmex {

std::string configPathFromEnvironment(const char* moltave, const char* tolmex) {
    std::string name;
    if (moltave != nullptr) name = moltave;
    // A present TOLMEX replaces even a filled MOLTAVE: with MOLTAVE=a.cfg and TOLMEX empty, the
    // name ends as tolmex.cfg.
    if (tolmex != nullptr) name = tolmex;
    if (name.empty()) name = "tolmex.cfg";
    return name;
}

Command parseCommandLine(const std::vector<std::string>& given) {
    Command command;
    // -q (--quiet) and --log FILE standing first, in either order, are options, whatever
    // follows them.
    std::size_t first = 0;
    // Each pass takes one option, and each option is taken once: in `-q -q', the second -q is left
    // over and becomes the label.
    for (bool more = true; more;) {
        more = false;
        if (!command.quiet && first < given.size() && (given[first] == "-q" || given[first] == "--quiet")) {
            command.quiet = more = true;
            ++first;
        } else if (command.logPath.empty() && first + 1 < given.size() && given[first] == "--log" && !given[first + 1].empty()) {
            command.logPath = given[first + 1];
            more = true;
            first += 2;
        }
    }
    const std::vector<std::string> arguments(given.begin() + static_cast<std::ptrdiff_t>(first), given.end());
    const std::size_t count = arguments.size();
    // The kind is still Usage here, while quiet and logPath keep what was read.
    if (count < 1 || count > 4) return command;
    RunSettings& settings = command.settings;
    const std::string& word = arguments[0];
    // The words below are options only where a label would stand alone (or before a config).
    if (count == 1 && (word == "--help" || word == "-h" || (word == "/?" && systemWords().slashQuestionIsHelp))) {
        command.kind = CommandKind::ShowHelp;
        return command;
    }
    if (count == 1 && word == "--version") {
        command.kind = CommandKind::ShowVersion;
        return command;
    }
    const bool withFiles = count >= 3;
    const std::size_t labelAt = withFiles ? 2 : 0;
    command.kind = CommandKind::ConvertOne;
    if (!withFiles && word == "--all") command.kind = CommandKind::ConvertAll;
    if (!withFiles && (word == "--check" || word == "--check-config")) command.kind = CommandKind::CheckConfig;
    if (withFiles) {
        settings.sourcePath = arguments[0];
        settings.targetPath = arguments[1];
    }
    settings.filesFromCommandLine = withFiles;
    if (command.kind == CommandKind::ConvertOne) settings.label = arguments[labelAt];
    // A config stands right after the label: word 1 of two, or word 3 of four.
    settings.configPath = count == labelAt + 2 ? arguments[labelAt + 1]
                                               : configPathFromEnvironment(environmentValue("MOLTAVE"), environmentValue("TOLMEX"));
    return command;
}

}  // namespace tolmex
