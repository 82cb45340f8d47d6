#include "config/color_statements.hpp"

#include "config/color_table.hpp"

namespace tolmex {

namespace {
// Stores the colour code of `name` in `code` and sets `onBackground` for an attribute of 16 or
// more; a refused name changes nothing and is reported as written in the config file.
ScanOutcome applyColor(std::string_view name, std::string& code, bool* onBackground, ScanProblem refused) {
    const std::optional<int> attribute = attributeForName(name);
    if (!attribute) return ScanOutcome::failure(refused, std::string(name));
    code = colorCode(*attribute);
    if (onBackground != nullptr && *attribute >= 16) *onBackground = true;
    return ScanOutcome::success();
}
}  // namespace

ScanOutcome applyTextColor(std::string_view name, DisplaySettings& settings) {
    return applyColor(name, settings.textColor, &settings.textOnBackground, ScanProblem::UnknownTextColor);
}

ScanOutcome applyPromptColor(std::string_view name, DisplaySettings& settings) {
    return applyColor(name, settings.promptColor, nullptr, ScanProblem::UnknownPromptColor);
}

ScanOutcome applyBlurbColor(std::string_view name, DisplaySettings& settings) {
    return applyColor(name, settings.blurbColor, &settings.blurbOnBackground, ScanProblem::UnknownBlurbColor);
}

}  // namespace tolmex
