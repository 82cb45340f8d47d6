#pragma once

#include <string_view>

namespace tolmex {

// How this system's users name things, for the words --help uses.
struct SystemWords {
    std::string_view tolmexVariable;   // "$TOLMEX", "%TOLMEX%"
    std::string_view moltaveVariable;
    std::string_view manual;           // where the manual is to be read
    bool slashQuestionIsHelp = false;  // "/?" asks for help, as every Windows program takes it
    std::string_view logLineEnd = "\n";  // a log's line end: DOS's own there, else as on standard error
};

SystemWords systemWords();

}  // namespace tolmex
