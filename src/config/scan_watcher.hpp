#pragma once

#include <cstddef>
#include <string_view>

#include "config/tokens.hpp"

namespace tolmex {

// Told what a scan reads that the sysop may not have meant, though no run stops for it. Only
// the config check watches a scan, so a program without the check carries none of this.
class ScanWatcher {
public:
    virtual ~ScanWatcher() = default;
    // Every read of the file, comments included; `counts` when a statement there would count:
    // inside the program's block or a section.
    virtual void lineRead(const ConfigLine& line, bool counts) = 0;
    // MAXBLANK with something besides a number in its argument, and what it is read as.
    virtual void numberWithJunk(std::size_t line, std::string_view argument, int value) = 0;
    // A colour statement with more words after its colour.
    virtual void colourWithMoreWords(std::size_t line, std::string_view colour, std::string_view words) = 0;
    // A START for a label that an earlier section has.
    virtual void labelRepeated(std::size_t line, std::string_view label, std::size_t firstLine) = 0;
};

// True for BEGIN, END and every statement's keyword, in any letter case.
bool isKeyword(std::string_view word);

}  // namespace tolmex
