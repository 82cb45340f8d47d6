#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolmex {

// The host's page prompts. The 0F groups are the host's own embedded commands.
inline constexpr std::string_view kMorePrompt{"More [Y,n]? \x0FR|YN= \x0FUN\x0FQ\n\x0C", 26};
inline constexpr std::string_view kEnterText{"Press ENTER to continue...\x0FR| ", 30};
inline constexpr std::string_view kEnterPrompt{"Press ENTER to continue...\x0FR| \x0C", 31};

// Everything one run decides: file names from the command line, the statements of the
// selected config section, and the fixed prompts. Text fields are byte strings.
struct RunSettings {
    std::string configPath;
    std::string sourcePath;
    std::string targetPath;
    std::string label;
    bool filesFromCommandLine = false;

    std::string textColor;
    std::string promptColor;
    std::string blurbColor;
    bool textOnBackground = false;
    bool blurbOnBackground = false;
    bool noColor = false;
    std::string blinkCode;
    std::string pagePrompt{kMorePrompt};
    char forceByte = '\0';

    std::string blurb;
    bool blurbRepeat = false;
    bool blurbDefer = false;

    std::string exitFileCommand;
    std::string logFileCommand;
    std::int16_t maxBlank = 0;
};

}  // namespace tolmex
