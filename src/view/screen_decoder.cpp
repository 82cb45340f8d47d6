#include "view/screen_decoder.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "textio/byte_scans.hpp"

namespace tolmex::view {

namespace {
constexpr std::size_t kMaxListed = 40;      // problems or actions listed per screen
constexpr std::size_t kMaxHostText = 128;  // bytes kept of a host command's name
}  // namespace

ScreenDecoder::ScreenDecoder(ScreenHandler handler, int rows) : handler_(std::move(handler)), rows_(rows) {
    screen_.number = 1;
    screen_.rows = rows;
    screen_.cells.assign(static_cast<std::size_t>(kColumns * rows), Cell{});
}

namespace {
// Where the run of printable bytes (from 20h up) that starts at `at` ends: sixteen at a time.
std::size_t printableEnd(std::string_view bytes, std::size_t at) {
    for (; at + 16 <= bytes.size(); at += 16) {
        if (const std::uint32_t controls = controlMask16(bytes.data() + at)) return at + static_cast<std::size_t>(std::countr_zero(controls));
    }
    while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) >= 0x20) ++at;
    return at;
}

// Cells of one attribute from a run of glyphs (`step` 1), or of one glyph repeated (`step` 0):
// sixteen at a time, each glyph paired with the attribute as a cell is laid out, the last
// sixteen stored over those before them rather than one by one.
void fillCells(Cell* cells, const unsigned char* glyphs, std::size_t step, std::size_t count, unsigned char attribute) {
    static_assert(sizeof(Cell) == 2 && offsetof(Cell, glyph) == 0 && offsetof(Cell, attribute) == 1);
#if defined(__SSE2__)
    if (count >= 16) {
        const __m128i attributes = _mm_set1_epi8(static_cast<char>(attribute));
        const auto store = [&](std::size_t at) {
            const __m128i run = step == 0 ? _mm_set1_epi8(static_cast<char>(glyphs[0]))
                                          : _mm_loadu_si128(reinterpret_cast<const __m128i*>(glyphs + at));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + at), _mm_unpacklo_epi8(run, attributes));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + at + 8), _mm_unpackhi_epi8(run, attributes));
        };
        for (std::size_t at = 0; at + 16 <= count; at += 16) store(at);
        store(count - 16);
        return;
    }
#endif
    for (std::size_t i = 0; i < count; ++i) cells[i] = Cell{glyphs[i * step], attribute};
}
}  // namespace

bool ScreenDecoder::feed(std::string_view bytes) {
    const auto* const data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (stopped_) return false;
        // Most of a display file is text: a run of printable bytes is put a row's stretch at a time.
        std::size_t end = at;
        if (state_ == State::Text) end = printableEnd(bytes, at);
        if (end > at) {
            stats_.avatarCodes += pendingCodes_;
            pendingCodes_ = 0;
            putCells(data + at, 1, end - at, attribute_);
        } else {
            decode(data[at]);
            end = at + 1;
        }
        offset_ += end - at;
        stats_.bytes += end - at;
        at = end;
    }
    return !stopped_;
}

void ScreenDecoder::finish() {
    if (stopped_) return;
    if (state_ == State::HostName) endHostName();
    if (state_ == State::HostPrompt) endHostPrompt();
    if (state_ != State::Text) problem(ProblemKind::CodeCutShort);
    state_ = State::Text;
    // After a last prompt that clears the screen, the caller is left looking at an empty one.
    if (!drawn_ && stats_.screens > 0) {
        screen_.emptyAfterLastPrompt = true;
        action(HostActionKind::EmptyAfterLastPrompt);
    }
    if (drawn_ || !screen_.actions.empty() || !screen_.problems.empty()) handOver();
}

void ScreenDecoder::problem(ProblemKind kind, int value, int other, std::string name) {
    ++stats_.problems;
    if (screen_.problems.size() < kMaxListed) {
        screen_.problems.push_back(Problem{offset_, kind, value, other, std::move(name)});
    } else if (screen_.problems.size() == kMaxListed) {
        screen_.problems.push_back(Problem{offset_, ProblemKind::NotListed, 0, 0, {}});
    }
}

// The header's host commands are the sysop's; after it, they came in with the text.
void ScreenDecoder::hostCommand(int kind, const std::string& name) {
    if (inText_) problem(ProblemKind::HostCommandInText, kind, 0, name);
}

void ScreenDecoder::action(HostActionKind kind, const std::string& name) {
    if (screen_.actions.size() < kMaxListed) screen_.actions.push_back(HostAction{kind, name});
}

bool ScreenDecoder::handOver() {
    ++stats_.screens;
    if (!handler_(screen_)) stopped_ = true;
    return !stopped_;
}

// 0C: a new screen. A screen with nothing drawn on it (the host commands before the first
// clear) is not a screen of its own: its actions carry over.
void ScreenDecoder::clearScreen() {
    if (drawn_) {
        handOver();
        screen_.actions.clear();
        screen_.problems.clear();
        screen_.promptRow = screen_.promptColumn = -1;
        ++screen_.number;
    }
    inText_ = true;
    screen_.lines = 0;
    std::fill(screen_.cells.begin(), screen_.cells.end(), Cell{});
    attribute_ = kClearAttribute;
    row_ = column_ = lineWidth_ = scrolled_ = 0;
    wrapped_ = false;
    pendingCodes_ = 0;
    drawn_ = false;
}

void ScreenDecoder::lineFeed() {
    ++screen_.lines;
    ++stats_.lines;
    nextRow();
}

// Down one row; at the bottom the screen scrolls up.
void ScreenDecoder::nextRow() {
    if (row_ < rows_ - 1) {
        ++row_;
        return;
    }
    std::copy(screen_.cells.begin() + kColumns, screen_.cells.end(), screen_.cells.begin());
    std::fill(screen_.cells.end() - kColumns, screen_.cells.end(), Cell{' ', attribute_});
    ++scrolled_;
}

// A code counts as the text's own only with text before it on its line and after it: the
// converter's colours at a line's or page's start and its fills at a line's end do not.
void ScreenDecoder::codeMet() {
    if (inText_ && lineWidth_ > 0) ++pendingCodes_;
}

// Prints one cell.
void ScreenDecoder::put(unsigned char glyph, unsigned char attribute) { putCells(&glyph, 0, 1, attribute); }

// Prints `count` cells one after another, a row's stretch at a time: cell i shows
// glyphs[i * step] (a run of text with step 1, the repeat code's glyph with step 0), decoded
// from the byte at offset_ + i * step. Printing in column 80 wraps at once to the next line.
void ScreenDecoder::putCells(const unsigned char* glyphs, std::size_t step, std::size_t count, unsigned char attribute) {
    for (std::size_t done = 0; done < count;) {
        const std::size_t stretch = std::min(count - done, static_cast<std::size_t>(kColumns - column_));
        Cell* const cells = &screen_.at(row_, column_);
        fillCells(cells, glyphs + done * step, step, stretch, attribute);
        drawn_ = true;
        const auto width = static_cast<std::int64_t>(stretch);
        if (lineWidth_ <= kColumns && lineWidth_ + width > kColumns) {
            const std::uint64_t saved = offset_;
            offset_ += (done + static_cast<std::size_t>(kColumns - lineWidth_)) * step;
            problem(ProblemKind::LineTooWide);
            offset_ = saved;
        }
        lineWidth_ += width;
        column_ += static_cast<int>(stretch);
        done += stretch;
        wrapped_ = column_ == kColumns;
        if (wrapped_) {
            column_ = 0;
            nextRow();
        }
    }
}

void ScreenDecoder::marker(unsigned char byte, ProblemKind kind, unsigned char value) {
    problem(kind, value);
    put(byte, kMarkerAttribute);
}

void ScreenDecoder::unknownHostGroup(unsigned char byte) {
    marker(0x0F, ProblemKind::UnknownHostCommand, byte);
    state_ = State::Text;
    text(byte);
}

void ScreenDecoder::endHostName() {
    action(hostKind_ == 'F' ? HostActionKind::ExitFile : HostActionKind::LogFile, collected_);
    hostCommand(hostKind_, collected_);
    state_ = State::Text;
}

void ScreenDecoder::endHostPrompt() {
    if (row_ + 1 + scrolled_ > rows_ - 1) problem(ProblemKind::TooTallBeforePrompt, rows_ - 1);
    action(collected_.rfind("YN", 0) == 0 ? HostActionKind::AsksMore : HostActionKind::WaitsForEnter);
    screen_.promptRow = row_;
    screen_.promptColumn = column_;
    state_ = State::Text;
}

void ScreenDecoder::text(unsigned char byte) {
    switch (byte) {
        case 0x0A:
            pendingCodes_ = 0;
            // The wrap at column 80 already began the next row: this line end leaves it empty.
            if (wrapped_ && lineWidth_ == kColumns) problem(ProblemKind::FullRowThenLineEnd);
            wrapped_ = false;
            lineFeed();
            lineWidth_ = 0;
            break;
        case 0x0D:
            // After a wrap the cursor already stands in column 1; the width is kept for the 0A.
            if (!wrapped_) lineWidth_ = 0;
            column_ = 0;
            break;
        case 0x0C:
            clearScreen();
            break;
        case 0x0B:
            break;
        case 0x02:
            action(HostActionKind::Forced);
            hostCommand(2);
            break;
        case 0x0F:
            state_ = State::Host;
            break;
        case 0x16:
            state_ = State::Avatar;
            break;
        case 0x19:
            state_ = State::RepeatGlyph;
            break;
        default:
            if (byte < 0x20) {
                marker(byte, ProblemKind::UnnamedControl, byte);
            } else {
                stats_.avatarCodes += pendingCodes_;
                pendingCodes_ = 0;
                put(byte, attribute_);
            }
    }
}

void ScreenDecoder::decode(unsigned char byte) {
    switch (state_) {
        case State::Text: text(byte); return;
        case State::Avatar:
        case State::AvatarAttribute:
        case State::AvatarEscaped:
        case State::AvatarRow:
        case State::AvatarColumn:
        case State::RepeatGlyph:
        case State::RepeatCount: decodeAvatar(byte); return;
        case State::Host:
        case State::HostName:
        case State::HostSecondByte:
        case State::HostPrompt: decodeHost(byte); return;
    }
}

// The AVATAR level-0 codes after 16, and the repeat code 19.
void ScreenDecoder::decodeAvatar(unsigned char byte) {
    switch (state_) {
        case State::Avatar:
            state_ = State::Text;
            if (byte >= 0x01 && byte <= 0x08) codeMet();
            switch (byte) {
                case 0x01: state_ = State::AvatarAttribute; return;
                case 0x02: attribute_ |= kBlinkBit; return;
                case 0x03: row_ = std::max(0, row_ - 1); return;
                case 0x04: row_ = std::min(rows_ - 1, row_ + 1); return;
                case 0x05: column_ = std::max(0, column_ - 1); return;
                case 0x06: column_ = std::min(kColumns - 1, column_ + 1); return;
                case 0x07:
                    for (int column = column_; column < kColumns; ++column) screen_.at(row_, column) = Cell{' ', attribute_};
                    drawn_ = true;
                    return;
                case 0x08: state_ = State::AvatarRow; return;
                default:
                    marker(0x16, ProblemKind::UnknownAvatarCode, byte);
                    text(byte);
                    return;
            }
        case State::AvatarAttribute:
            if (byte == 0x10) {
                state_ = State::AvatarEscaped;
                return;
            }
            attribute_ = byte;
            state_ = State::Text;
            return;
        case State::AvatarEscaped:
            attribute_ = byte & 0x7F;
            state_ = State::Text;
            return;
        case State::AvatarRow:
            pendingRow_ = byte;
            state_ = State::AvatarColumn;
            return;
        case State::AvatarColumn:
            if (pendingRow_ < 1 || pendingRow_ > rows_ || byte < 1 || byte > kColumns) {
                problem(ProblemKind::CursorOutside, pendingRow_, byte);
            }
            row_ = std::clamp(pendingRow_, 1, rows_) - 1;
            column_ = std::clamp(static_cast<int>(byte), 1, kColumns) - 1;
            state_ = State::Text;
            return;
        case State::RepeatGlyph:
            codeMet();
            repeatGlyph_ = byte;
            state_ = State::RepeatCount;
            return;
        case State::RepeatCount:
            if (byte == 0x0A || byte == 0x10 || byte == 0x1A) problem(ProblemKind::FillCountsControl, byte);
            putCells(&repeatGlyph_, 0, byte, attribute_);
            state_ = State::Text;
            return;
        default: return;
    }
}

// The host's embedded command groups after 0F.
void ScreenDecoder::decodeHost(unsigned char byte) {
    switch (state_) {
        case State::Host:
            state_ = State::Text;
            switch (byte) {
                case 'F':
                case 'O':
                    hostKind_ = byte;
                    collected_.clear();
                    state_ = State::HostName;
                    return;
                case 'R':
                case 'U':
                    hostKind_ = byte;
                    state_ = State::HostSecondByte;
                    return;
                case 'P': hostCommand('P'); return;
                case 'Q': return;
                default: unknownHostGroup(byte); return;
            }
        case State::HostSecondByte: {
            // 0F R | opens a prompt's keys, 0F U N is whole; anything else is no group of the host's.
            const bool prompt = hostKind_ == 'R';
            if (byte != (prompt ? '|' : 'N')) {
                unknownHostGroup(hostKind_);
                decode(byte);
                return;
            }
            collected_.clear();
            state_ = prompt ? State::HostPrompt : State::Text;
            return;
        }
        case State::HostName:
        case State::HostPrompt: {
            // A name runs to the line end, a prompt's keys to the next 0F or control byte.
            const bool name = state_ == State::HostName;
            if (name ? (byte != 0x0D && byte != 0x0A) : (byte != 0x0F && byte >= 0x20)) {
                if (collected_.size() < kMaxHostText) collected_ += static_cast<char>(byte);
                return;
            }
            if (name) {
                endHostName();
            } else {
                endHostPrompt();
            }
            text(byte);
            return;
        }
        default: return;
    }
}

}  // namespace tolmex::view
