#include "view/check_report.hpp"

namespace tolmex::view {

std::string checkReport(const Screen& screen) {
    std::string out = "screen " + std::to_string(screen.number) + ": " + std::to_string(screen.lines) + " lines" +
                      (screen.emptyAfterLastPrompt ? " (empty, after the last prompt)" : "") + "\n";
    for (const Problem& problem : screen.problems) out += "  problem: " + describe(problem) + "\n";
    return out;
}

std::string checkSummary(const DisplayStats& stats) {
    return std::to_string(stats.screens) + " screens, " + std::to_string(stats.lines) + " lines, " +
           std::to_string(stats.bytes) + " bytes, " + std::to_string(stats.avatarCodes) + " AVATAR codes in the text: " +
           (stats.problems == 0 ? std::string("no problems") : std::to_string(stats.problems) + " problems") + "\n";
}

}  // namespace tolmex::view
