#include "display/color_codes.hpp"

#include "display/avatar.hpp"

namespace tolmex {

namespace {
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::string avatarColor(int attribute) {
    std::string code = colorCode(attribute & 0x7F);
    if ((attribute & kBlinkAttribute) != 0) code += kBlinkCode;
    return code;
}

std::size_t avatarCodeSize(std::string_view text) {
    if (text.size() < 2 || text[0] != '\x16') return 0;
    if (text[1] == '\x02') return 2;
    if (text[1] != '\x01' || text.size() < 3) return 0;
    if (text[2] != '\x10') return 3;
    return text.size() < 4 ? 0 : 4;
}

std::size_t visibleColumns(std::string_view text) {
    std::size_t columns = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t code = text[at] == '\x16' ? avatarCodeSize(text.substr(at)) : 0;
        at += code > 0 ? code : 1;
        columns += code == 0;
    }
    return columns;
}

std::size_t bytesBeforeColumn(std::string_view text, std::size_t column) {
    std::size_t columns = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t code = text[at] == '\x16' ? avatarCodeSize(text.substr(at)) : 0;
        if (code == 0 && columns == column) return at;
        at += code > 0 ? code : 1;
        columns += code == 0;
    }
    return text.size();
}

int attributeAfter(std::string_view text, int attribute) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\x16') continue;
        const std::size_t code = avatarCodeSize(text.substr(at));
        if (code == 2) attribute |= kBlinkAttribute;
        if (code == 3) attribute = static_cast<unsigned char>(text[at + 2]);
        if (code == 4) attribute = static_cast<unsigned char>(text[at + 3]) & 0x7F;
        if (code > 0) at += code - 1;
    }
    return attribute;
}

void ColorCodeTranslator::set(int attribute, std::string& out) {
    if (!colors_ || attribute == inForce_) return;
    inForce_ = attribute;
    out += avatarColor(attribute);
}

std::size_t ColorCodeTranslator::codeAt(std::string_view text, bool& incomplete, std::string& out) {
    if (text[0] == '|') {
        if (text.size() < 2 || (isDigit(text[1]) && text.size() < 3)) {
            incomplete = true;
            return 0;
        }
        if (text[1] == '|') {
            out += '|';
            return 2;
        }
        if (!isDigit(text[1]) || !isDigit(text[2])) return 0;
        const int number = (text[1] - '0') * 10 + (text[2] - '0');
        if (number > 31) return 0;
        if (number < 16) {
            set((inForce_ & ~0x0F) | number, out);
        } else {
            const int background = number < 24 ? number - 16 : number - 24;
            set((inForce_ & 0x0F) | (background << 4) | (number < 24 ? 0 : kBlinkAttribute), out);
        }
        return 3;
    }
    // "@X" and two hex digits.
    if (text.size() >= 2 && text[1] != 'X') return 0;
    if (text.size() < 4) {
        incomplete = text.size() < 3 || hexDigit(text[2]) >= 0;
        return 0;
    }
    const int background = hexDigit(text[2]), foreground = hexDigit(text[3]);
    if (background < 0 || foreground < 0) return 0;
    set(((background & 7) << 4) | foreground | (background >= 8 ? kBlinkAttribute : 0), out);
    return 4;
}

void ColorCodeTranslator::translate(std::string_view text, bool goesOn, std::string& out) {
    std::string joined;
    if (!pending_.empty()) {
        joined = pending_;
        joined += text;
        text = joined;
        pending_.clear();
    }
    const char* const marks = codes_.pipe && codes_.at ? "|@" : codes_.pipe ? "|" : "@";
    std::size_t plain = 0;  // where the text not yet appended starts
    for (std::size_t at = text.find_first_of(marks); at != std::string_view::npos; at = text.find_first_of(marks, at)) {
        out.append(text.substr(plain, at - plain));
        plain = at;
        bool incomplete = false;
        const std::size_t code = codeAt(text.substr(at), incomplete, out);
        if (incomplete && goesOn) {
            pending_ = text.substr(at);
            return;
        }
        at += code > 0 ? code : 1;
        if (code > 0) plain = at;
    }
    out.append(text.substr(plain));
}

}  // namespace tolmex
