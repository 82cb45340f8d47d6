#include "config/color_statements.hpp"

#include "config/color_table.hpp"
#include "driver/messages.hpp"

namespace tolmex {

namespace {
// Stores the name's code in `code`; returns the attribute, or nothing for a refused name.
std::optional<int> resolveInto(std::string_view name, std::string& code) {
    const std::optional<int> attribute = attributeForName(name);
    if (attribute) code = colorCode(*attribute);
    return attribute;
}

// The message shows the name exactly as the config file wrote it.
Error refused(std::string_view format, std::string_view name) { return Error{formatMessage(format, {name})}; }
}  // namespace

Outcome applyTextColor(std::string_view name, RunSettings& settings) {
    const std::optional<int> attribute = resolveInto(name, settings.textColor);
    if (!attribute) return refused("Unknown TextColor: `%s'\n", name);
    if (*attribute >= 16) settings.textOnBackground = true;
    return std::nullopt;
}

Outcome applyPromptColor(std::string_view name, RunSettings& settings) {
    if (!resolveInto(name, settings.promptColor)) return refused("Unknown PromptColor: `%s'\n", name);
    return std::nullopt;
}

Outcome applyBlurbColor(std::string_view name, RunSettings& settings) {
    const std::optional<int> attribute = resolveInto(name, settings.blurbColor);
    if (!attribute) return refused("Unknown BlurbColor: `%s'\n", name);
    if (*attribute >= 16) settings.blurbOnBackground = true;
    return std::nullopt;
}

}  // namespace tolmex
