#include "display/line_shaper.hpp"

namespace tolmex {

namespace {
std::string_view withoutLeadingSpaces(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}
}  // namespace

Cut cutLine(std::string_view line) {
    const std::size_t space = line.rfind(' ', kScreenWidth);
    if (space == std::string_view::npos) return {line.substr(0, kScreenWidth), withoutLeadingSpaces(line.substr(kScreenWidth))};
    return {line.substr(0, space), withoutLeadingSpaces(line.substr(space))};
}

void appendCleaned(std::string_view line, std::string& out) {
    for (const char byte : line) {
        if (byte == '\x0C') continue;
        out += byte == '\t' ? ' ' : byte;
    }
}

std::string_view joinLine(LineShaper& shaper, std::string_view line) {
    std::string& joined = shaper.joined;
    joined.assign(shaper.remainder);
    const std::size_t joint = joined.size();
    appendCleaned(line, joined);
    if (!shaper.remainder.empty()) {
        const std::size_t kept = joined.find_first_not_of(' ', joint);
        joined.erase(joint, (kept == std::string::npos ? joined.size() : kept) - joint);
        shaper.remainder.clear();
    }
    return joined;
}

}  // namespace tolmex
