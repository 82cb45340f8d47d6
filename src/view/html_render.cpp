/*
 * Builds the page as separate strings for a caller to write in order: the start, a section for
 * each screen, the limit note where it applies, and the end. The style sheet holds one class for
 * each of the 256 attribute values, and a cell picks its colours by naming its class, so both
 * places must spell those names alike. File names, glyphs and descriptions are escaped on their
 * way in.
 */
#include "view/html_render.hpp"

#include <array>
#include <cstdio>

#include "view/cp437.hpp"
#include "view/palette.hpp"

namespace tolmex::view {

namespace {
// Looks at each input byte once, so the & of an entity it has just added is not escaped again.
// UTF-8 sequences pass whole, as their bytes are all 80h or above. An apostrophe stays as it is,
// so the result fits element text and double-quoted attributes only.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char byte : text) {
        switch (byte) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += byte;
        }
    }
    return out;
}

// Seven characters and the terminator fill the buffer exactly, which holds for colours up to
// FFFFFF.
std::string hexColor(std::uint32_t color) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", color);
    return text;
}

// One class per attribute: a00 to aFF, blink included.
std::string attributeStyles() {
    std::string css;
    for (int attribute = 0; attribute < 256; ++attribute) {
        char name[8];
        std::snprintf(name, sizeof name, ".a%02X", attribute);
        const auto value = static_cast<unsigned char>(attribute);
        // Attribute 9F, for example, takes palette entry 15 (#FFFFFF) for the text and entry 1
        // (#0000AA) for the background; its top bit is no part of the colour but adds the
        // animation.
        css += std::string(name) + "{color:" + hexColor(foregroundOf(value)) + ";background:" + hexColor(backgroundOf(value)) +
               ((value & kBlinkBit) != 0 ? ";animation:blink 1s steps(1) infinite" : "") + "}\n";
    }
    return css;
}
}  // namespace

// The header's 80 pixels include its padding (border-box), and the section's margin of 16 puts the
// first grid at 96. Cells of 9x16 make the grid 720x400; a change to one of these sizes must be
// carried to the others.
std::string htmlPageStart(std::string_view name, const DisplayStats& stats) {
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">" + std::string(kPageGenerator) + "<title>" +
           escaped(name) +
           " - tolmex-view</title>\n<style>\n"
           "body{margin:0;background:#1c1c1c;color:#ddd;font-family:sans-serif}\n"
           "header{height:80px;box-sizing:border-box;padding:12px 16px;margin:0}\n"
           "header h1{font-size:20px;margin:0 0 8px 0}\n"
           ".screen{display:flex;align-items:flex-start;margin:16px;height:400px}\n"
           ".grid{width:720px;height:400px;flex:none;background:#000;overflow:hidden;"
           "font:15px/16px 'DejaVu Sans Mono','Liberation Mono',monospace}\n"
           ".grid div{height:16px;white-space:nowrap}\n"
           ".grid i{display:inline-block;width:9px;height:16px;font-style:normal;overflow:hidden;vertical-align:top;"
           "text-align:center}\n"
           ".host{margin-left:16px;font-size:14px}\n.host h2{font-size:16px;margin:0 0 6px 0}\n"
           ".problem{color:#ff7070}\n"
           "@keyframes blink{50%{color:transparent}}\n" +
           attributeStyles() + "</style></head><body>\n<header><h1>" + escaped(name) + "</h1>" +
           std::to_string(stats.screens) + " screens, " + std::to_string(stats.lines) + " lines, " +
           std::to_string(stats.bytes) + " bytes</header>\n";
}

std::string htmlScreen(const Screen& screen) {
    // Both tables are built on the first call and shared by later ones, so a cell costs three
    // appends and no formatting. Their indexes are unsigned bytes and cannot pass 255.
    static const std::array<std::string, 256> cellStart = [] {
        std::array<std::string, 256> starts;
        for (int attribute = 0; attribute < 256; ++attribute) {
            char open[16];
            std::snprintf(open, sizeof open, "<i class=a%02X>", attribute);
            starts[static_cast<std::size_t>(attribute)] = open;
        }
        return starts;
    }();
    // Each glyph as the page writes it, escaped once.
    static const std::array<std::string, 256> glyphs = [] {
        std::array<std::string, 256> made;
        for (int byte = 0; byte < 256; ++byte) made[static_cast<std::size_t>(byte)] = escaped(glyphUtf8(static_cast<unsigned char>(byte)));
        return made;
    }();
    // The style's grid is 25 rows high; another screen's height is its own.
    const std::string height = screen.rows == kRows ? "" : " style=\"height:" + std::to_string(16 * screen.rows) + "px\"";
    std::string out = "<section class=\"screen\" id=\"screen" + std::to_string(screen.number) + "\"><div class=\"grid\"" + height + ">";
    for (int row = 0; row < screen.rows; ++row) {
        out += "<div>";
        for (int column = 0; column < kColumns; ++column) {
            // at() checks no bounds: the screen's cells must number at least rows * 80.
            const Cell& cell = screen.at(row, column);
            out += cellStart[cell.attribute];
            out += glyphs[cell.glyph];
            out += "</i>";
        }
        out += "</div>";
    }
    out += "</div><div class=\"host\"><h2>Screen " + std::to_string(screen.number) + "</h2><ul>";
    // Descriptions can hold names from the display file, whose glyphs may include < or &, hence
    // the escaping.
    for (const HostAction& action : screen.actions) out += "<li>" + escaped(describe(action)) + "</li>";
    for (const Problem& problem : screen.problems) out += "<li class=\"problem\">" + escaped(describe(problem)) + "</li>";
    out += "</ul></div></section>\n";
    return out;
}

std::string htmlLimitNote(std::uint64_t shown, std::uint64_t total) {
    return "<p class=\"problem\">This display file has " + std::to_string(total) + " screens; this page shows the first " +
           std::to_string(shown) + ".</p>\n";
}

std::string htmlPageEnd() { return "</body></html>\n"; }

}  // namespace tolmex::view
