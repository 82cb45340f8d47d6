/*
 * Words the results of decoding as plain text, one function for a single screen and one for the
 * totals, both returning whole lines ended by LF.
 */
#include "view/check_report.hpp"

namespace tolmex::view {

namespace {
// "1 screen", "2 screens".
std::string counted(std::uint64_t count, const std::string& one) {
    // Only 1 is singular, so 0 gives "0 lines"; the plural just adds s, so pass nouns that allow
    // it.
    return std::to_string(count) + " " + one + (count == 1 ? "" : "s");
}
}  // namespace

std::string checkReport(const Screen& screen) {
    std::string out = "screen " + std::to_string(screen.number) + ": " + counted(screen.lines, "line") +
                      (screen.emptyAfterLastPrompt ? " (empty, after the last prompt)" : "") + "\n";
    // The decoder lists at most 40 problems per screen and then one closing note, so these lines
    // can be fewer than the total in checkSummary.
    for (const Problem& problem : screen.problems) out += "  problem: " + describe(problem) + "\n";
    return out;
}

std::string checkSummary(const DisplayStats& stats) {
    return counted(stats.screens, "screen") + ", " + counted(stats.lines, "line") + ", " + counted(stats.bytes, "byte") + ", " +
           counted(stats.avatarCodes, "AVATAR code") + " in the text: " +
           (stats.problems == 0 ? std::string("no problems") : counted(stats.problems, "problem")) + "\n";
}

}  // namespace tolmex::view
