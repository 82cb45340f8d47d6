#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "view/screen.hpp"

namespace tolmex::view {

// Decodes a display file, fed in reads of any size, into the screens a caller sees: AVATAR
// level-0 codes, the repeat code, line ends, and the host's command groups, which show nothing
// but are listed as the host's actions. Only the screen being drawn is held, so memory stays flat.
class ScreenDecoder {
public:
    // Called with each finished screen; returning false stops the decoding.
    using ScreenHandler = std::function<bool(const Screen&)>;

    // `rows`: the grid's, one more than the caller's screen shows text in.
    explicit ScreenDecoder(ScreenHandler handler, int rows = kRows);

    // Decodes the next read; false once the handler has asked to stop.
    bool feed(std::string_view bytes);
    // The end of the file: reports a code cut short and hands over the last screen.
    void finish();
    const DisplayStats& stats() const { return stats_; }

private:
    enum class State {
        Text,
        Avatar,           // after 16
        AvatarAttribute,  // after 16 01
        AvatarEscaped,    // after 16 01 10
        AvatarRow,        // after 16 08
        AvatarColumn,     // after 16 08 row
        RepeatGlyph,      // after 19
        RepeatCount,      // after 19 c
        Host,             // after 0F
        HostName,         // after 0F 46 or 0F 4F: a name up to the line end
        HostSecondByte,   // after 0F 52, expecting "|", or after 0F 55, expecting "N"
        HostPrompt,       // after 0F 52 7C: the prompt's keys up to the next 0F or control byte
    };

    void decode(unsigned char byte);
    void codeMet();
    void decodeAvatar(unsigned char byte);
    void decodeHost(unsigned char byte);
    void text(unsigned char byte);
    void put(unsigned char glyph, unsigned char attribute);
    void putCells(const unsigned char* glyphs, std::size_t step, std::size_t count, unsigned char attribute);
    void lineFeed();
    void nextRow();
    void clearScreen();
    void marker(unsigned char byte, ProblemKind kind, unsigned char value);
    void unknownHostGroup(unsigned char byte);
    void endHostName();
    void endHostPrompt();
    void problem(ProblemKind kind, int value = 0, int other = 0, std::string name = {});
    void hostCommand(int kind, const std::string& name = {});
    void action(HostActionKind kind, const std::string& name = {});
    bool handOver();

    ScreenHandler handler_;
    int rows_;
    Screen screen_;
    DisplayStats stats_;
    State state_ = State::Text;
    bool stopped_ = false;
    bool drawn_ = false;  // any cell printed on this screen yet
    bool inText_ = false; // past the header: the first clear has been met
    int row_ = 0;
    int column_ = 0;
    // 64-bit: a file may print more than 2^31 columns without a line end, or scroll as many rows.
    std::int64_t lineWidth_ = 0;  // columns printed since the last line end
    std::int64_t scrolled_ = 0;   // rows scrolled off this screen
    bool wrapped_ = false;        // the last cell filled column 80 and the cursor wrapped
    std::uint64_t pendingCodes_ = 0;  // codes met inside this line, counted once text follows
    unsigned char attribute_ = kClearAttribute;
    unsigned char repeatGlyph_ = 0;
    int pendingRow_ = 0;
    unsigned char hostKind_ = 0;
    std::string collected_;
    std::uint64_t offset_ = 0;  // of the byte being decoded
};

}  // namespace tolmex::view
