#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "display/display_settings.hpp"

namespace tolmex {

// A PC attribute as a colour code in the text sets it: bits 0-3 the foreground, 4-6 the
// background, 7 blink.
inline constexpr int kBlinkAttribute = 0x80;

// The AVATAR codes for such an attribute: its colour code, then 16 02 when it blinks.
std::string avatarColor(int attribute);

// The columns `text` takes on the caller's screen where AVATAR colour and blink codes take none
// (16 01 a, 16 01 10 a, 16 02).
std::size_t visibleColumns(std::string_view text);
// The bytes of `text` before its column `column` (a code there stays with what follows it).
std::size_t bytesBeforeColumn(std::string_view text, std::size_t column);
// The size of the AVATAR colour or blink code at `text`'s start, 0 when none stands there.
std::size_t avatarCodeSize(std::string_view text);

// The attribute the AVATAR colour and blink codes in `text` leave, from `attribute`.
int attributeAfter(std::string_view text, int attribute);

// Turns the printable colour codes of a text, read by read, into AVATAR colour codes (COLORCODES):
// "|00" to "|15" a foreground, "|16" to "|23" a background, "|24" to "|31" a background that
// blinks, "||" one "|"; "@X" and two hex digits a background (from 8 up blinking) and a
// foreground. Anything else stays text as typed. A code that sets the attribute in force writes
// nothing; without colours (NOCOLOR) no code writes anything.
class ColorCodeTranslator {
public:
    // `attribute`: the one in force before the text; none under NOCOLOR.
    ColorCodeTranslator(ColorCodes codes, std::optional<int> attribute)
        : codes_(codes), colors_(attribute.has_value()), inForce_(attribute.value_or(0)) {}

    // Appends `text` to `out` with its codes turned. `goesOn`: the next read continues the same
    // line, so that a code cut at the read's end is finished by it.
    void translate(std::string_view text, bool goesOn, std::string& out);
    // What a read that was to go on left pending, when none came: text as typed.
    std::string leftOver() { return std::exchange(pending_, {}); }
    // A text read whole (the blurb).
    std::string translated(std::string_view text) {
        std::string out;
        translate(text, false, out);
        return out;
    }

private:
    // The code at `text`'s start: its size, 0 for none; `incomplete` when the text ends before
    // it can tell.
    std::size_t codeAt(std::string_view text, bool& incomplete, std::string& out);
    void set(int attribute, std::string& out);

    ColorCodes codes_;
    bool colors_;
    int inForce_;
    std::string pending_;  // the start of a code the last read ended in
};

}  // namespace tolmex
