// The display file's bytes for small sources, converted in memory: one table of behaviours.
#include "display/display_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "support/bytes.hpp"
#include "support/conversion.hpp"
#include "support/process.hpp"
#include "textio/text_writer.hpp"

namespace tolmex {
namespace {

using test::hex;
using test::stored;

// Ends each full page of a section without FORCE. The final 0C stands where the next page begins,
// so a case goes straight on with that page's colour, blurb or text.
const std::string kMore = "More [Y,n]? \x0FR|YN= \x0FUN\x0FQ\n\x0C";
// Carries no line end of its own, because two endings share it: the closing prompt adds 0A, and a
// full page under FORCE adds 0C.
const std::string kEnter = "Press ENTER to continue...\x0FR| ";
// Two rows of 79 spaces, each written as the AVATAR repeat code 19 20 4F (4F is 79). 16 03 then
// moves the cursor up one row, so the last line end brings it down again to the start of the
// second painted row, where the prompt is written.
const std::string kPainted = "\x19\x20\x4F\n\x19\x20\x4F\x16\x03\n";
// 16 01 sets the AVATAR colour that follows it. White on blue is 1F, written as 10 and then 1F +
// 80 = 9F; the yellow 0E and the white 0F become 10 8E and 10 8F in the same way. Higher colours
// such as 2F and 70 stand in the table as they are.
const std::string kWhiteOnBlue = "\x16\x01\x10\x9F";
const std::string kYellow = "\x16\x01\x10\x8E";
const std::string kWhite = "\x16\x01\x10\x8F";
// Stands after the colour it goes with, and by itself under NOCOLOR, where no colour is written.
const std::string kBlink = "\x16\x02";
// For cases that are about something other than colour. Both colours have a black background, so
// lines get no fill after their text.
const std::string kColors = "TEXTCOLOR WHITE\nPROMPTCOLOR YELLOW\n";
// The closing prompt without colours.
const std::string kEnd = kPainted + kEnter + "\n";
// Centred in 79 columns: (79 - 2) / 2 is 38, rounded down. On a green background the fill after it
// is 27 hex, or 39, since 38 + 2 + 39 = 79.
const std::string kBlurbHi = std::string(38, ' ') + "Hi";

std::string numbered(int first, int last, const std::string& suffix = "\n") {
    std::string text;
    for (int i = first; i <= last; ++i) text += "line " + std::to_string(i) + suffix;
    return text;
}

// One row of the table, in the order in which its braces are filled. Source and expected text are
// std::string because they hold arbitrary bytes; a literal with a 00 inside must be given its
// length, or the string would end at that byte.
struct DisplayCase {
    const char* name;
    std::string body;      // the section's statements
    std::string source;
    std::string expected;  // before each 0A is stored as 0D 0A
};

// The lengths are chosen around the limits of a row and a read. 53 characters leave 26 columns,
// which is the count 1A that the fill avoids, so one plain space and a repeat of 25 (19 hex) are
// expected. 254 characters fill one read exactly and wrap as 3 * 79 + 17.
const std::string s53(53, 's'), s79(79, 't'), s254(254, 'p'), p79(79, 'p'), q79(79, 'q'), g79(79, 'g'), a78(78, 'a'), a79(79, 'a');
// A box of 79 characters in UTF-8: 237 bytes.
const std::string kBox = [] {
    // Each of these characters takes three bytes in UTF-8 but one in the display file (C9, CD,
    // BB), so the decoded box fits a row. Undecoded, its 237 bytes make three rows of 79, cut in
    // the middle of characters, since 79 is not a multiple of 3.
    std::string box = "\xE2\x95\x94";
    for (int i = 0; i < 77; ++i) box += "\xE2\x95\x90";
    return box + "\xE2\x95\x97";
}();
// A list item's first line of 82 characters, cut after "bbbb"; "cccc" is left over.
const std::string a70(70, 'a'), d74(74, 'd'), x70(70, 'x');
// The marker is put in front by each case. With two characters ("- ") the row up to "bbbb" is 77
// wide, with four ("10. ") it is exactly 79; in both " cccc" no longer fits, so one text serves
// markers of two to four characters. A longer marker would move the cut.
const std::string kItem = a70 + " bbbb cccc\n";
// A source line whose first read of 254 bytes ends with the word w051, just before a space.
const std::string kLongLine = a78 + " " + a78 + " " + a78 + " " + std::string(12, 'b') + " w051";

// The strings above are set up in the order they stand, so the table must come after those it
// uses. Without PAGELENGTH a page holds 21 lines, 20 under a blurb, and its break is written as
// soon as it is full: 21 lines end with kMore and no closing prompt, while a 22nd starts a page
// that needs one. A hex escape swallows any hex digits after it, so literals are split in front of
// them, as in "\x0C" "a".
const DisplayCase kCases[] = {
    {"no colour, two lines", "NOCOLOR\n", "a\nb\n", "\x0B\x0C" "a\nb\n" + kEnd},
    {"blurb in the prompt colour, text on a background", "TEXTCOLOR WHITE_ON_BLUE\nPROMPTCOLOR YELLOW\nBLURBTEXT Hi\n",
     "x\n", "\x0B\x0C" + kYellow + kBlurbHi + "\n" + kWhiteOnBlue + "x\x19\x20\x4E\n" + kPainted + kYellow + kEnter + "\n"},
    {"empty source: only the header", kColors, "", "\x0B\x0C" + kWhite},
    {"a full page ends with its page break and no closing prompt", kColors, numbered(1, 21),
     "\x0B\x0C" + kWhite + numbered(1, 21) + "\n" + kYellow + kMore + kWhite},
    {"one line past a page", kColors, numbered(1, 22),
     "\x0B\x0C" + kWhite + numbered(1, 21) + "\n" + kYellow + kMore + kWhite + "line 22\n" + kPainted + kYellow + kEnter + "\n"},
    {"two full pages", kColors, numbered(1, 42),
     "\x0B\x0C" + kWhite + numbered(1, 21) + "\n" + kYellow + kMore + kWhite + numbered(22, 42) + "\n" + kYellow + kMore + kWhite},
    {"on a background lines are filled and pages end painted", "TEXTCOLOR WHITE_ON_BLUE\nPROMPTCOLOR YELLOW\n", numbered(1, 22),
     "\x0B\x0C" + kWhiteOnBlue + numbered(1, 9, "\x19\x20\x49\n") + numbered(10, 21, "\x19\x20\x48\n") + kPainted + kYellow +
         kMore + kWhiteOnBlue + "line 22\x19\x20\x48\n" + kPainted + kYellow + kEnter + "\n"},
    {"the fill skips the counts 1A, 10 and 0A; 79 columns get none",
     "TEXTCOLOR WHITE_ON_BLUE\nPROMPTCOLOR YELLOW\nENTER\n", s53 + "\n" + s79 + "\n\n",
     "\x0B\x0C" + kWhiteOnBlue + s53 + " \x19\x20\x19\n" + s79 + "\n\x19\x20\x4F\n" + kPainted + kYellow + kEnter + "\n"},
    {"the blurb takes a line of the first page only", kColors + "BLURBTEXT Hi\n", numbered(1, 41),
     "\x0B\x0C" + kYellow + kBlurbHi + "\n" + kWhite + numbered(1, 20) + "\n" + kYellow + kMore + kWhite + numbered(21, 41) +
         "\n" + kYellow + kMore + kWhite},
    {"a repeated blurb in its own colour and fill", kColors + "BLURBTEXT Hi\nBLURBCOLOR WHITE_ON_GREEN\nBLURBREPEAT\n",
     numbered(1, 41),
     "\x0B\x0C\x16\x01\x2F" + kBlurbHi + "\x19\x20\x27\n" + kWhite + numbered(1, 20) + "\n" + kYellow + kMore +
         "\x16\x01\x2F" + kBlurbHi + "\x19\x20\x27\n" + kWhite + numbered(21, 40) + "\n" + kYellow + kMore + "\x16\x01\x2F" +
         kBlurbHi + "\x19\x20\x27\n" + kWhite + "line 41\n" + kPainted + kYellow + kEnter + "\n"},
    {"a deferred blurb still leaves room on the first page", kColors + "BLURBTEXT Hi\nBLURBDEFER\nBLINK\n", numbered(1, 21),
     "\x0B\x0C" + kWhite + numbered(1, 20) + "\n" + kYellow + kBlink + kMore + kYellow + kBlink + kBlurbHi + "\n" + kWhite +
         "line 21\n" + kPainted + kYellow + kBlink + kEnter + "\n"},
    {"blink only on the closing prompt without a blurb", kColors + "BLINK\n", numbered(1, 22),
     "\x0B\x0C" + kWhite + numbered(1, 21) + "\n" + kYellow + kMore + kWhite + "line 22\n" + kPainted + kYellow + kBlink +
         kEnter + "\n"},
    {"blink colours a blurb in the prompt colour", kColors + "BLINK\nBLURBTEXT Hi\n", "x\n",
     "\x0B\x0C" + kYellow + kBlink + kBlurbHi + "\n" + kWhite + "x\n" + kPainted + kYellow + kBlink + kEnter + "\n"},
    {"no colour with blink", "NOCOLOR\nBLINK\n", numbered(1, 22),
     "\x0B\x0C" + numbered(1, 21) + "\n" + kMore + "line 22\n" + kPainted + kBlink + kEnter + "\n"},
    {"no colour with blink and a repeated blurb", "NOCOLOR\nBLINK\nBLURBTEXT Hi\nBLURBREPEAT\n", numbered(1, 21),
     "\x0B\x0C" + kBlink + kBlurbHi + "\n" + numbered(1, 20) + "\n" + kBlink + kMore + kBlink + kBlurbHi + "\n" + "line 21\n" +
         kPainted + kBlink + kEnter + "\n"},
    {"no colour on a background still fills", "TEXTCOLOR WHITE_ON_BLUE\nNOCOLOR\n", "abc\n",
     "\x0B\x0C" "abc\x19\x20\x4C\n" + kEnd},
    {"MAXBLANK 1 keeps one of three empty lines", "NOCOLOR\nMAXBLANK 1\n", "a\n\n\n\nb\n", "\x0B\x0C" "a\n\nb\n" + kEnd},
    {"MAXBLANK 1 at the start keeps the first", "NOCOLOR\nMAXBLANK 1\n", "\n\na\n", "\x0B\x0C" "\na\n" + kEnd},
    {"MAXBLANK drops empty lines at the top of a page", "NOCOLOR\nMAXBLANK 1\n", numbered(1, 21) + "\n\nx\n\ny\n",
     "\x0B\x0C" + numbered(1, 21) + "\n" + kMore + "x\n\ny\n" + kEnd},
    {"MAXBLANK 1 over long runs, some lines ended by 0D 0A", "NOCOLOR\nMAXBLANK 1\n",
     "a\n" + std::string(40, '\n') + "\r\n\n\r\n" + std::string(30, '\n') + "b\n" + std::string(300, '\n'),
     "\x0B\x0C" "a\n\nb\n\n" + kEnd},
    {"MAXBLANK 2", "NOCOLOR\nMAXBLANK 2\n", "a\n\n\n\n\nb\n", "\x0B\x0C" "a\n\n\nb\n" + kEnd},
    {"no MAXBLANK: no limit", "NOCOLOR\n", "a\n\n\n\nb\n", "\x0B\x0C" "a\n\n\n\nb\n" + kEnd},
    {"a negative MAXBLANK drops every line", "NOCOLOR\nMAXBLANK -1\nEXITFILE bye\n", "a\n\nb\n", "\x0F" "Fbye\n\x0B\x0C"},
    {"a form-feed line is not empty for the limit", "NOCOLOR\nMAXBLANK 1\n", "a\n\n\x0C\nb\n",
     "\x0B\x0C" "a\n\n\nb\n" + kEnd},
    {"254 characters: the remainder is written into the empty read after them", "NOCOLOR\n", s254 + "\n",
     "\x0B\x0C" + p79 + "\n" + p79 + "\n" + p79 + "\n" + std::string(17, 'p') + "\n" + kEnd},
    {"254 characters under MAXBLANK 1: the remainder waits for the next line kept", "NOCOLOR\nMAXBLANK 1\n",
     "\n" + s254 + "\n\nz\n",
     "\x0B\x0C\n" + p79 + "\n" + p79 + "\n" + p79 + "\n" + std::string(17, 'p') + "z\n" + kEnd},
    {"300 characters in two reads", "NOCOLOR\n", "word " + std::string(290, 'q') + " tail\n",
     "\x0B\x0C" "word\n" + q79 + "\n" + q79 + "\n" + q79 + "\n" + std::string(53, 'q') + " tail\n" + kEnd},
    {"all three host commands first", "NOCOLOR\nEXITFILE bye.bbs\nLOGFILE calls.log\nFORCE\n", "a\n",
     "\x0F" "Fbye.bbs\n\x0FOcalls.log\n\x0FP\n\x02\x0B\x0C" "a\n" + kEnd},
    {"FORCE ends pages with the ENTER prompt", "NOCOLOR\nFORCE\n", numbered(1, 21),
     "\x02\x0B\x0C" + numbered(1, 21) + "\nPress ENTER to continue...\x0FR| \x0C"},
    {"0D dropped, 1A ends the data", "NOCOLOR\n", "a\r\nb\x1A" "c\nd\n", "\x0B\x0C" "a\nb\n" + kEnd},
    {"00 ends its line", "NOCOLOR\n", std::string("ab\0cd\ne\n", 8), "\x0B\x0C" "ab\ne\n" + kEnd},

    // Modern sources, each opt-in.
    {"CHARSET UTF-8: a box of 79 characters fits its line", "NOCOLOR\nCHARSET UTF-8\n", kBox + "\n",
     "\x0B\x0C\xC9" + std::string(77, '\xCD') + "\xBB\n" + kEnd},
    {"without CHARSET the same box is 237 bytes and is cut", "NOCOLOR\n", kBox + "\n",
     "\x0B\x0C" + kBox.substr(0, 79) + "\n" + kBox.substr(79, 79) + "\n" + kBox.substr(158) + "\n" + kEnd},
    {"CHARSET UTF-8: a line's fill counts characters", "TEXTCOLOR WHITE_ON_BLUE\nNOCOLOR\nCHARSET utf8\n", "Caf\xC3\xA9\n",
     "\x0B\x0C" "Caf\x82\x19\x20\x4B\n" + kEnd},
    {"a source starting with the UTF-8 mark is read as UTF-8", "NOCOLOR\n", "\xEF\xBB\xBF" "\xE2\x80\x9CHi\xE2\x80\x9D\n",
     "\x0B\x0C\"Hi\"\n" + kEnd},
    {"CHARSET CP437 keeps the mark", "NOCOLOR\nCHARSET CP437\n", "\xEF\xBB\xBFHi\n", "\x0B\x0C\xEF\xBB\xBFHi\n" + kEnd},
    {"CHARSET UTF-8 centres the blurb on its characters", "NOCOLOR\nBLURBTEXT \xC3\x9C" "bersicht\nCHARSET UTF-8\n", "x\n",
     "\x0B\x0C" + std::string(35, ' ') + "\x9A" "bersicht\nx\n" + kEnd},
    {"TABS 08: tab stops from the start of the line", "NOCOLOR\nTABS 08\n", "a\tb\n12345678\tc\n\x0C" "d\te\n",
     "\x0B\x0C" "a       b\n12345678        c\nd       e\n" + kEnd},
    {"TABS 8 after a joint: stops counted from the read's start, its leading blanks dropped", "NOCOLOR\nTABS 8\n",
     g79 + " word\nx\ty\n" + g79 + " word\n   ab\tc\x0C\td\n" + g79 + " word\n\tx\n",
     "\x0B\x0C" + g79 + "\nwordx       y\n" + g79 + "\nwordab   c       d\n" + g79 + "\nwordx\n" + kEnd},
    {"TABS 79: 254 tabs are one line of spaces", "NOCOLOR\nTABS 79\n", std::string(254, '\t') + "\n",
     "\x0B\x0C" + std::string(79, ' ') + "\n\n" + kEnd},
    {"REFLOW: a wrapped line's rest and the next line stay apart", "NOCOLOR\nREFLOW\n", g79 + " over\nto\n",
     "\x0B\x0C" + g79 + "\nover to\n" + kEnd},
    {"REFLOW: an empty line still ends the paragraph", "NOCOLOR\nREFLOW\n", g79 + " end.\n\nNext\n",
     "\x0B\x0C" + g79 + "\nend.\n\nNext\n" + kEnd},
    {"REFLOW: an indented line keeps its indent", "NOCOLOR\nREFLOW\n", g79 + " end.\n  Indented\n\tTabbed\n",
     "\x0B\x0C" + g79 + "\nend.\n  Indented\n Tabbed\n" + kEnd},
    {"REFLOW: the rest is written out even where MAXBLANK drops the empty line", "NOCOLOR\nREFLOW\nMAXBLANK 1\n",
     numbered(1, 20) + g79 + " end.\n\nNext\n", "\x0B\x0C" + numbered(1, 20) + g79 + "\n\n" + kMore + "end.\nNext\n" + kEnd},
    {"without REFLOW that rest waits for the line after the dropped one", "NOCOLOR\nMAXBLANK 1\n",
     numbered(1, 20) + g79 + " end.\n\nNext\n", "\x0B\x0C" + numbered(1, 20) + g79 + "\n\n" + kMore + "end.Next\n" + kEnd},
    {"REFLOW: a read that ends before a space keeps the words apart", "NOCOLOR\nREFLOW\n", kLongLine + " w052\n",
     "\x0B\x0C" + a78 + "\n" + a78 + "\n" + a78 + "\n" + std::string(12, 'b') + " w051 w052\n" + kEnd},
    {"without REFLOW those words are glued", "NOCOLOR\n", kLongLine + " w052\n",
     "\x0B\x0C" + a78 + "\n" + a78 + "\n" + a78 + "\n" + std::string(12, 'b') + " w051w052\n" + kEnd},
    {"REFLOW: an item's rest stands under its text, a line there goes on with it, the next item starts anew",
     "NOCOLOR\nREFLOW\n", "- " + kItem + "  dddd.\n- eeee\n* ffff\n+ gggg\n",
     "\x0B\x0C- " + a70 + " bbbb\n  cccc dddd.\n- eeee\n* ffff\n+ gggg\n" + kEnd},
    {"REFLOW: a line of another indentation does not go on with an item", "NOCOLOR\nREFLOW\n", "- " + kItem + "dddd.\n",
     "\x0B\x0C- " + a70 + " bbbb\n  cccc\ndddd.\n" + kEnd},
    {"without REFLOW the same list is joined as before", "NOCOLOR\n", "- " + kItem + "dddd.\n- eeee\n",
     "\x0B\x0C- " + a70 + " bbbb\nccccdddd.\n- eeee\n" + kEnd},
    {"REFLOW: numbered items, over 9 too, and the spaces after the marker", "NOCOLOR\nREFLOW\n",
     "9) " + kItem + "10. " + kItem + "1.  " + kItem + "    dddd.\n",
     "\x0B\x0C" "9) " + a70 + " bbbb\n   cccc\n10. " + a70 + " bbbb\n    cccc\n1.  " + a70 + " bbbb\n    cccc dddd.\n" + kEnd},
    {"REFLOW: an item's rest that wraps again keeps its indent", "NOCOLOR\nREFLOW\n", "- " + kItem + "  " + d74 + " eeee\n",
     "\x0B\x0C- " + a70 + " bbbb\n  cccc\n  " + d74 + "\n  eeee\n" + kEnd},
    {"REFLOW: an item after a paragraph is not joined to it", "NOCOLOR\nREFLOW\n", x70 + " yyyy zzzz\n- item\n",
     "\x0B\x0C" + x70 + " yyyy\nzzzz\n- item\n" + kEnd},
    {"REFLOW: each quoted line stands alone, its rest without indent", "NOCOLOR\nREFLOW\n", "> " + kItem + ">next\n",
     "\x0B\x0C> " + a70 + " bbbb\ncccc\n>next\n" + kEnd},
    {"REFLOW: an indented paragraph keeps its indent on every row, and its lines go on", "NOCOLOR\nREFLOW\n",
     "    " + x70 + " yyyy zzzz\n    and more\nat column 0\n",
     "\x0B\x0C    " + x70 + " yyyy\n    zzzz and more\nat column 0\n" + kEnd},
    {"REFLOW: a line of another indentation does not go on with an indented paragraph", "NOCOLOR\nREFLOW\n",
     "    " + x70 + " yyyy zzzz\n  two in\n",
     "\x0B\x0C    " + x70 + " yyyy\n    zzzz\n  two in\n" + kEnd},
    {"REFLOW: a two-column table's row hangs its rest under its second column", "NOCOLOR\nREFLOW\n",
     "  -a, --all           " + std::string(50, 'x') + " yyyy wwww\n                      zzzz\n      --author        ok\n",
     "\x0B\x0C  -a, --all           " + std::string(50, 'x') + " yyyy\n                      wwww zzzz\n      --author        ok\n" +
         kEnd},
    {"REFLOW: an overlong indented word is cut on its own row, no blank row before it", "NOCOLOR\nREFLOW\n",
     "    " + std::string(100, 'x') + "\n", "\x0B\x0C    " + std::string(75, 'x') + "\n    " + std::string(25, 'x') + "\n" + kEnd},
    {"TABS counts stops from the source line's start, across its 254-byte reads", "NOCOLOR\nTABS 8\n",
     std::string(260, 'a') + "\tb\n", "\x0B\x0C" + a79 + "\n" + a79 + "\n" + a79 + "\n" + std::string(23, 'a') + "    b\n" + kEnd},
    {"without TABS a tab there is one space", "NOCOLOR\n", std::string(260, 'a') + "\tb\n",
     "\x0B\x0C" + a79 + "\n" + a79 + "\n" + a79 + "\n" + std::string(23, 'a') + " b\n" + kEnd},
    {"REFLOW: an indentation as wide as the screen: the text starts at the hanging indent", "NOCOLOR\nREFLOW\n",
     std::string(82, ' ') + "\\ \\____/\n", "\x0B\x0C" + std::string(40, ' ') + "\\ \\____/\n" + kEnd},
    {"REFLOW: a row of spaces alone stays as it is", "NOCOLOR\nREFLOW\nTABS 79\n", "\t\nx\n",
     "\x0B\x0C" + std::string(79, ' ') + "\nx\n" + kEnd},
    {"without REFLOW that word still leaves its blank row", "NOCOLOR\n", "    " + std::string(100, 'x') + "\n",
     "\x0B\x0C   \n" + std::string(79, 'x') + "\n" + std::string(21, 'x') + "\n" + kEnd},
    {"REFLOW: a minus, a decimal point or four digits start no list", "NOCOLOR\nREFLOW\n",
     x70 + " yyyy zzzz\n-5 degrees\n" + x70 + " yyyy zzzz\n3.5 million\n" + x70 + " yyyy zzzz\n1234. four\n" + x70 +
         " yyyy zzzz\n-\n",
     "\x0B\x0C" + x70 + " yyyy\nzzzz -5 degrees\n" + x70 + " yyyy\nzzzz 3.5 million\n" + x70 + " yyyy\nzzzz 1234. four\n" + x70 +
         " yyyy\nzzzz -\n" + kEnd},
    {"REFLOW: a bullet read from UTF-8 starts an item", "NOCOLOR\nREFLOW\nCHARSET UTF-8\n", "\xE2\x80\xA2 " + kItem + "  dddd.\n",
     "\x0B\x0C\xF9 " + a70 + " bbbb\n  cccc dddd.\n" + kEnd},
    {"NOCODES: host commands and codes in the text are removed", "NOCOLOR\nNOCODES\n", "\x0F" "FEVIL\n\x16\x01\x1Fhi\x02\n",
     "\x0B\x0C" "FEVIL\nhi\n" + kEnd},
    {"NOCODES: the 254-byte reads count what is left", "NOCOLOR\nNOCODES\n", std::string(10, '\x07') + std::string(250, 'x') + "\n",
     "\x0B\x0C" + std::string(79, 'x') + "\n" + std::string(79, 'x') + "\n" + std::string(79, 'x') + "\n" + std::string(13, 'x') +
         "\n" + kEnd},
    // COLORCODES: the codes become AVATAR colour codes that take no column; the end with the colours.
    {"pipe codes: a foreground, a background, one that blinks, the literal and near-misses", kColors + "COLORCODES PIPE\n",
     "a|14b|17c|25d||e|32f|4x|9|\n",
     "\x0B\x0C" + kWhite + "a" + kYellow + "b\x16\x01\x10\x9E" "c\x16\x01\x10\x9E" + kBlink + "d|e|32f|4x|9|\n" + kPainted + kYellow +
         kEnter + "\n"},
    {"@X codes: background then foreground, from 8 up blinking; near-misses stay", kColors + "COLORCODES AT\n",
     "@X1Ea@x1Eb@X0Fc@XF0d@XZ1@X1\n",
     "\x0B\x0C" + kWhite + "\x16\x01\x10\x9E" "a@x1Eb" + kWhite + "c\x16\x01\x70" + kBlink + "d@XZ1@X1\n" + kPainted + kYellow + kEnter +
         "\n"},
    {"both kinds; a code for the colour in force writes nothing", kColors + "COLORCODES PIPE\nCOLORCODES AT\n", "|15a@X0Fb|07c\n",
     "\x0B\x0C" + kWhite + "ab\x16\x01\x10\x87" "c\n" + kPainted + kYellow + kEnter + "\n"},
    {"NOCOLOR drops the codes and keeps the text", "NOCOLOR\nCOLORCODES PIPE\n", "a|14b||c\n", "\x0B\x0C" "ab|c\n" + kEnd},
    {"codes take no column: the fill paints the rest in the colour in force",
     "TEXTCOLOR WHITE_ON_BLUE\nPROMPTCOLOR YELLOW\nCOLORCODES PIPE\n", "ab|14cd\n",
     "\x0B\x0C" + kWhiteOnBlue + "ab\x16\x01\x10\x9E" "cd\x19\x20\x4B\n" + kPainted + kYellow + kEnter + "\n"},
    {"codes take no column: a wrap counts what the caller sees", kColors + "COLORCODES PIPE\n", "|14" + a78 + " |07xyz\n",
     "\x0B\x0C" + kWhite + kYellow + a78 + "\n\x16\x01\x10\x87" "xyz\n" + kPainted + kYellow + kEnter + "\n"},
    {"a code at a line's end holds for the next line", kColors + "COLORCODES PIPE\n", "ab|14\ncd\n",
     "\x0B\x0C" + kWhite + "ab" + kYellow + "\ncd\n" + kPainted + kYellow + kEnter + "\n"},
    {"a code cut by a read's end is finished by the next read", kColors + "COLORCODES PIPE\n", std::string(252, 'a') + "|14b\n",
     "\x0B\x0C" + kWhite + a79 + "\n" + a79 + "\n" + a79 + "\n" + std::string(15, 'a') + kYellow + "b\n" + kPainted + kYellow + kEnter +
         "\n"},
    {"after each page's prompt the colour in force is set again", kColors + "COLORCODES PIPE\n", "|11" + numbered(1, 22),
     "\x0B\x0C" + kWhite + "\x16\x01\x10\x8B" + numbered(1, 21) + "\n" + kYellow + kMore + "\x16\x01\x10\x8B" "line 22\n" + kPainted +
         kYellow + kEnter + "\n"},
    {"the blurb's codes take no column and start from its colour", kColors + "COLORCODES PIPE\nBLURBTEXT |15Hi|14!\n", "x\n",
     "\x0B\x0C" + kYellow + std::string(38, ' ') + kWhite + "Hi" + kYellow + "!\n" + kWhite + "x\n" + kPainted + kYellow + kEnter + "\n"},
    // PAGELENGTH: the caller's rows; a page holds three lines fewer, four under a blurb.
    {"PAGELENGTH 10", kColors + "PAGELENGTH 10\n", numbered(1, 8),
     "\x0B\x0C" + kWhite + numbered(1, 7) + "\n" + kYellow + kMore + kWhite + "line 8\n" + kPainted + kYellow + kEnter + "\n"},
    {"PAGELENGTH 10 under a blurb", kColors + "PAGELENGTH 10\nBLURBTEXT Hi\n", numbered(1, 7),
     "\x0B\x0C" + kYellow + kBlurbHi + "\n" + kWhite + numbered(1, 6) + "\n" + kYellow + kMore + kWhite + "line 7\n" + kPainted + kYellow +
         kEnter + "\n"},
    {"PAGELENGTH 24 is the page without it", kColors + "PAGELENGTH 24\n", numbered(1, 22),
     "\x0B\x0C" + kWhite + numbered(1, 21) + "\n" + kYellow + kMore + kWhite + "line 22\n" + kPainted + kYellow + kEnter + "\n"},
    {"PAGELENGTH 50", kColors + "PAGELENGTH 50\n", numbered(1, 48),
     "\x0B\x0C" + kWhite + numbered(1, 47) + "\n" + kYellow + kMore + kWhite + "line 48\n" + kPainted + kYellow + kEnter + "\n"},
    {"PAGELENGTH 50 under a repeated blurb", kColors + "PAGELENGTH 50\nBLURBTEXT Hi\nBLURBREPEAT\n", numbered(1, 47),
     "\x0B\x0C" + kYellow + kBlurbHi + "\n" + kWhite + numbered(1, 46) + "\n" + kYellow + kMore + kYellow + kBlurbHi + "\n" + kWhite +
         "line 47\n" + kPainted + kYellow + kEnter + "\n"},
};

// The table, both ways: every line shaped, and most lines copied the simple way (buffers large
// enough that the reader's end lets it take short sources whole).
TEST(DisplayFile, BytesForEachBehaviour) {
    // Every source in the table is far shorter than the read buffer, so it arrives in one read.
    // The third value is room for the writer beyond its buffer size.
    constexpr BufferSizes kLarge{24576, 24576, kWriterSpareRoom};
    // The totals guard the test itself. Both ways must give the same bytes, so the comparisons
    // would still pass if no line ever went the simple way; only the count shows that it was used.
    std::uint64_t simpleBytes = 0, sourceBytes = 0;
    for (const DisplayCase& c : kCases) {
        // The false switches the simple way off, which makes this the reference result. hex keeps
        // control bytes readable when a comparison fails, and stored turns each 0A of the expected
        // text into 0D 0A.
        EXPECT_EQ(hex(test::displayFileOf(c.body, c.source, test::kSmallBuffers, WriteOptions{false})), hex(stored(c.expected)))
            << c.name << ", every line shaped";
        // Converted directly and not through displayFileOf, because the count of simply copied
        // bytes is needed along with the output. The label "page" must be the same in the config
        // and in the call, as it picks the section.
        const std::optional<Conversion> simple =
            convertInMemory(test::configWith("page", c.body), "page", c.source, kLarge, WriteOptions{true});
        // An ASSERT, since the lines below reach into the result and must not run when there is
        // none.
        ASSERT_TRUE(simple.has_value()) << c.name;
        EXPECT_EQ(hex(simple->bytes), hex(stored(c.expected))) << c.name << ", the simple way";
        simpleBytes += simple->simpleBytes;
        sourceBytes += c.source.size();
    }
    // Most of the table's source bytes go the simple way when it may.
    EXPECT_GT(simpleBytes * 2, sourceBytes) << simpleBytes << " of " << sourceBytes;
}

// A deterministic mix of every kind of line the simple way must take or leave to shaping.
std::string mixedSource() {
    // The fixed starting value lets a failing run be repeated.
    std::uint64_t state = 0x2545F4914F6CDD1Dull;
    const auto below = [&state](std::uint32_t bound) {
        // A linear congruential step; the unsigned multiplication and addition wrap modulo 2 to
        // the 64th, which the generator relies on.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Takes the upper 31 bits, because the low bits of such a generator repeat after short
        // periods. The result runs from 0 to bound - 1, so bound must not be 0.
        return static_cast<std::uint32_t>(state >> 33) % bound;
    };
    // Gives text of exactly the length asked for, and an empty string for 0, made of words of 1 to
    // 12 equal letters.
    const auto words = [&below](std::size_t length) {
        std::string text;
        while (text.size() < length) {
            // below(3) / 2 is 0, 0 or 1, so about one gap in three is two spaces wide. Double gaps
            // matter to wrapping and to REFLOW, which a text with single spaces would not
            // exercise.
            if (!text.empty()) text.append(1 + below(3) / 2, ' ');
            text.append(1 + below(12), static_cast<char>('a' + below(26)));
        }
        // The loop can run past the length, so the last word is cut. The cut may also fall right
        // after a gap, which leaves the text ending in one or two spaces.
        text.resize(length);
        return text;
    };
    // The length is given because the last of the seven bytes is 00; without it the string would
    // be built without that byte. Each of them is something other than plain text: a tab, a form
    // feed, a lone 0D, the first bytes of codes, and the 00 that ends its line.
    const std::string oddBytes = std::string("\t\x0C\r\x16\x1B\x01\0", 7);
    std::string source;
    // Well above the largest read buffer used below (24576), so even there the reader must refill
    // in the middle of the text.
    while (source.size() < 40000) {
        std::string line;
        // Values 8 to 11 have no case of their own and fall to the default, so about four lines in
        // 13 are plain ones of 0 to 79 characters.
        switch (below(13)) {
            case 0: line = std::string(1 + below(20), ' ') + words(below(70)); break;
            // 79 or 80 characters: the longest line that fits a row and the shortest that must
            // wrap.
            case 1: line = words(79 + below(2)); break;
            // 80 to 300 characters, so some need just a wrap and others go past the 254 bytes of
            // one read as well.
            case 2: line = words(80 + below(221)); break;
            // The same lengths as one unbroken word, which has no space to wrap at and must be cut
            // at the row's width.
            case 3: line = std::string(80 + below(221), 'x'); break;
            // 252 to 255 characters, on both sides of the 254-byte read.
            case 4: line = words(252 + below(4)); break;
            // Adds up to three line ends here and leaves the line empty, so the common ending
            // below makes it a run of one to four empty lines. This is what gives the MAXBLANK
            // sections something to drop.
            case 5: source.append(below(4), '\n'); break;
            case 6: line = words(below(79)) + oddBytes[below(static_cast<std::uint32_t>(oddBytes.size()))] + words(below(30)); break;
            // Trailing blanks, which can carry a line past column 79 although its words fit: up to
            // 59 characters and 30 spaces make 89.
            case 7: line = words(below(60)) + std::string(1 + below(30), ' '); break;
            case 12:
                // A row of a table: cells of any width (empty ones too) between tabs, now and
                // then a form feed or a byte from 80 up among them.
                for (std::uint32_t cells = 2 + below(8); cells > 0; --cells) {
                    line += words(below(40));
                    const std::uint32_t odd = below(16);
                    // About one cell in sixteen gets a form feed and as many get the byte 82,
                    // which is not valid UTF-8 by itself and so also tests the section with
                    // CHARSET UTF-8.
                    line += odd == 0 ? "\x0C" : odd == 1 ? "\x82" : "";
                    // Tabs go between cells only, so a row of two to nine cells has one tab fewer
                    // than cells. Empty cells put tabs next to each other or at the ends of the
                    // row.
                    if (cells > 1) line += '\t';
                }
                break;
            default: line = words(below(80)); break;
        }
        source += line;
        // About one line in five ends in 0D 0A, so both kinds of line end meet in the same buffer.
        source += below(5) == 0 ? "\r\n" : "\n";
    }
    return source;
}

// Most lines are copied straight through, the rest shaped: together they give the same bytes
// as the shaping of every line, whatever the section says and however the buffers fall, with or
// without the writer's spare room.
TEST(DisplayFile, LinesCopiedWholeComeOutAsShapedOnes) {
    const std::string source = mixedSource();
    // The 1A ends the data after "last", a line without a line end. The second copy of the source
    // behind it must leave no trace in the output, even when a buffer already holds part of it.
    const std::string withEnd = source + "last\x1A" + source;
    // The tab widths include powers of two, a width that is none (3) and the smallest (1).
    // MAXBLANK 65535 is read as -1, which drops every line, so that section must copy nothing
    // however simple its lines are.
    const char* const bodies[] = {"TEXTCOLOR WHITE\nPROMPTCOLOR YELLOW\n",
                                  "TEXTCOLOR WHITE_ON_BLUE\nPROMPTCOLOR YELLOW\n",
                                  "NOCOLOR\nMAXBLANK 1\n",
                                  "TEXTCOLOR WHITE_ON_BLUE\nPROMPTCOLOR YELLOW\nMAXBLANK 2\nBLURBTEXT Hi\nBLURBREPEAT\n",
                                  "NOCOLOR\nREFLOW\n",
                                  "NOCOLOR\nTABS 8\nREFLOW\nMAXBLANK 1\n",
                                  "TEXTCOLOR WHITE_ON_BLUE\nPROMPTCOLOR YELLOW\nTABS 8\n",
                                  "NOCOLOR\nTABS 1\n",
                                  "NOCOLOR\nTABS 16\n",
                                  "NOCOLOR\nTABS 3\n",
                                  "NOCOLOR\nTABS 32\n",
                                  "NOCOLOR\nMAXBLANK 65535\n",
                                  "TEXTCOLOR WHITE_ON_BLUE\nPROMPTCOLOR YELLOW\nCHARSET UTF-8\nNOCODES\n"};
    for (const char* body : bodies) {
        for (const std::string* text : {&source, &withEnd}) {
            // The reference: reads and writes of three bytes, with each line shaped. It depends on
            // the section and the text alone, so it is made once and compared with all four buffer
            // sizes.
            const std::string shaped = test::displayFileOf(body, *text, {3, 3}, WriteOptions{false});
            // Without this check a section that fails to convert would pass, as both sides would
            // then hold the same error text.
            ASSERT_NE(shaped, "<error>") << body;
            // The sizes put the buffer ends at different places in the lines. 700/900 comes with
            // and without the spare room, so that a difference between those two runs points to
            // its use.
            for (const test::BufferSizes buffers :
                 {test::BufferSizes{24576, 24576, kWriterSpareRoom}, test::BufferSizes{700, 900, kWriterSpareRoom},
                  test::BufferSizes{700, 900}, test::BufferSizes{300, 533}}) {
                const std::string copied = test::displayFileOf(body, *text, buffers);
                // Must stop here on a difference, because the search for the first differing byte
                // below walks the second string for the length of the first.
                ASSERT_EQ(copied.size(), shaped.size()) << body << ", buffers " << buffers.read << "/" << buffers.write;
                // Compared inside EXPECT_TRUE so that a failure reports the place of the first
                // difference and not two whole display files.
                EXPECT_TRUE(copied == shaped) << body << ", buffers " << buffers.read << "/" << buffers.write
                                              << ": first difference at byte "
                                              << std::mismatch(copied.begin(), copied.end(), shaped.begin()).first - copied.begin();
            }
        }
    }
}

// Through the binary: the bundled examples, byte for byte as kept in tests/golden (the benchmark
// checks the first too).
TEST(DisplayFile, BundledExamplesMatchTheirGoldenFiles) {
    // The build has to define this macro as the root of the source tree, where the examples and
    // golden files are found.
    const std::filesystem::path root = TOLMEX_SOURCE_DIR;
    test::TempDir dir;
    // Each pair is the stem of the source and golden file names, then the label of its section in
    // the shared config; for the news they differ.
    for (const auto& [source, label] : {std::pair{"news", "weekly"}, std::pair{"modern", "modern"}, std::pair{"colours", "colours"}}) {
        const std::string display = std::string(source) + ".bbs";
        // The binary runs in the temporary directory and gets the display file as a bare name, so
        // its output lands there and not in the source tree.
        const test::RunResult run = test::runBinary(
            dir.path(), {(root / "examples" / (std::string(source) + ".txt")).string(), display, label, (root / "examples/tolmex.cfg").string()});
        // An EXPECT, so the display file is still compared after a bad status and the remaining
        // examples still run.
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(hex(test::readFile(dir / display)), hex(test::readFile(root / "tests/golden" / display))) << source;
    }
}

// The first failed write ends the conversion, on a source without end, by either way of
// writing lines: the simple lines and those that need shaping (tabs).
TEST(DisplayFile, StopsAtTheFirstFailedWrite) {
    // Never returns 0 and never reports a failure, so a conversion reading from it can end only
    // because of the sink.
    struct Endless final : ByteSource {
        explicit Endless(std::string line) : line(std::move(line)) {}
        std::size_t read(char* destination, std::size_t capacity, bool&) override {
            ++reads;
            // The offset carries over from read to read, so the line goes on where the last buffer
            // was cut and the text has no seam. The line must not be empty, since its size is the
            // divisor.
            for (std::size_t i = 0; i < capacity; ++i) destination[i] = line[(offset + i) % line.size()];
            offset += capacity;
            return capacity;
        }
        std::string line;
        std::size_t offset = 0;
        int reads = 0;
    };
    struct Refusing final : ByteSink {
        // Accepts two writes and refuses the third and all after it. Later calls are still
        // counted, so a total of exactly 3 shows that nothing was written after the refusal.
        bool write(const char*, std::size_t) override { return ++writes < 3; }
        int writes = 0;
    };
    for (const char* line : {"a line of prose\n", "a\tline\twith\ttabs\n"}) {
        Endless source(line);
        Refusing sink;
        char readBuffer[4096];
        // The writer is told its size of 1024 and the spare room separately, so the array must
        // hold the sum of both.
        char writeBuffer[1024 + kWriterSpareRoom];
        DosTextReader reader(source, readBuffer, sizeof readBuffer);
        DosTextWriter writer(sink, writeBuffer, 1024, kWriterSpareRoom);
        EXPECT_EQ(writeDisplayFile(reader, writer, DisplaySettings{}), WriteOutcome::TargetUnwritable) << line;
        EXPECT_EQ(sink.writes, 3) << line;
        // Two accepted writes use up little text, so a few reads of 4096 bytes are enough. The
        // bound is loose on purpose: it catches reading that goes on after the failure without
        // fixing the exact number of refills.
        EXPECT_LT(source.reads, 10) << line;
    }
}

}  // namespace
}  // namespace tolmex
