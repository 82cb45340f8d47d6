#include "config/color_statements.hpp"

#include "config/color_table.hpp"

namespace tolmex {

namespace {
// Stores the attribute `name` selects and sets `onBackground` for one of 16 or more; a refused
// name changes nothing and is reported as written in the config file.
ScanOutcome applyColor(std::string_view name, std::optional<int>& chosen, bool* onBackground, ScanProblem refused) {
    const std::optional<int> attribute = attributeForName(name);
    if (!attribute) return ScanOutcome::failure(refused, std::string(name));
    chosen = attribute;
    if (onBackground != nullptr && *attribute >= 16) *onBackground = true;
    return ScanOutcome::success();
}
}  // namespace

ScanOutcome applyTextColor(std::string_view name, DisplaySettings& settings) {
    return applyColor(name, settings.textAttribute, &settings.textOnBackground, ScanProblem::UnknownTextColor);
}

ScanOutcome applyPromptColor(std::string_view name, DisplaySettings& settings) {
    return applyColor(name, settings.promptAttribute, nullptr, ScanProblem::UnknownPromptColor);
}

ScanOutcome applyBlurbColor(std::string_view name, DisplaySettings& settings) {
    return applyColor(name, settings.blurbAttribute, &settings.blurbOnBackground, ScanProblem::UnknownBlurbColor);
}

}  // namespace tolmex
