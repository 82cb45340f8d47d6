#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "display/avatar.hpp"
#include "display/color_codes.hpp"
#include "textio/text_writer.hpp"

namespace tolmex {

// The blank-line limit and the page count, one decision each: both ways of writing lines ask
// these, and only these change them. Small enough to be copied into a loop and back.
class PageRules {
public:
    PageRules(std::int16_t maxBlank, int firstLinesPerPage, int laterLinesPerPage)
        : maxBlank_(maxBlank), linesPerPage_(firstLinesPerPage), laterLinesPerPage_(laterLinesPerPage) {}

    // MAXBLANK: whether a source line (empty or not, as read) is written. An empty line past
    // the limit's run is dropped, any other line ends the run; a negative limit drops them all.
    bool keeps(bool empty) {
        if (!empty) {
            blankRun_ = 0;
            return maxBlank_ >= 0;
        }
        if (maxBlank_ != 0) ++blankRun_;
        return blankRun_ <= maxBlank_;
    }
    // A line has been written: true when it filled its page, which then ends. The next page
    // starts with the run at the limit, so empty lines at its top are dropped.
    bool lineDone() {
        if (++lineCount_ < linesPerPage_) return false;
        lineCount_ = 0;
        blankRun_ = maxBlank_;
        linesPerPage_ = laterLinesPerPage_;
        return true;
    }
    // Lines stand on the last page: the file ends with the closing prompt.
    bool pageStarted() const { return lineCount_ > 0; }

private:
    std::int16_t maxBlank_;
    int linesPerPage_;
    int laterLinesPerPage_;
    int lineCount_ = 0;
    std::int64_t blankRun_ = 0;  // consecutive empty source lines
};

// With COLORCODES, the colour the text's codes leave in force, set again after each page end.
struct ColorInForce {
    bool followed = false;  // the text holds colour codes, which take no column
    std::optional<int> attribute;  // none under NOCOLOR
};

// Fills, writes and counts the output lines of the general way; a full page gets its page end.
class PageWriter {
public:
    // `storedPageEnd`: the page-end lines and the page-break string, in stored form (without the
    // text colour after it where a colour in force is followed).
    PageWriter(DosTextWriter& target, std::string storedPageEnd, bool onBackground, PageRules rules, ColorInForce colors = {})
        : target_(target), storedPageEnd_(std::move(storedPageEnd)),
          fills_(onBackground ? kFills.data() : kNoFills.data()), rules_(rules), colors_(colors) {}

    void operator()(std::string_view line) {
        const std::size_t columns = colors_.followed ? visibleColumns(line) : line.size();
        const Fill& fill = fills_[columns < kTextWidth ? columns : kTextWidth];
        target_.writeLine(line, fill.bytes, fill.size);
        if (colors_.attribute) colors_.attribute = attributeAfter(line, *colors_.attribute);
        if (rules_.lineDone()) writePageEnd();
    }
    void writePageEnd() {
        target_.writeStored(storedPageEnd_);
        if (colors_.followed && colors_.attribute) target_.write(avatarColor(*colors_.attribute));
    }

    DosTextWriter& target() { return target_; }
    // By text length up to 79: kFills on a background, else kNoFills.
    const Fill* fills() const { return fills_; }
    PageRules& rules() { return rules_; }

private:
    DosTextWriter& target_;
    std::string storedPageEnd_;
    const Fill* fills_;
    PageRules rules_;
    ColorInForce colors_;
};

}  // namespace tolmex
