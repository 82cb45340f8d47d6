/*
 * Checks how a config line is taken apart: a TokenCursor walks along the line and hands out words,
 * a blurb's text or the words left before a comment, and free functions compare words and read
 * numbers from them. The cursor keeps its place between calls, so a case takes the keyword before
 * it asks for what follows. An empty word marks the end of the line, but a pair of quotes with
 * nothing between them gives one too.
 */
#include "config/tokens.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolmex {
namespace {

// Stops at the first empty token, so it can't tell an empty quoted word from the end of the line;
// the case with two quotes steps its cursor by hand instead.
std::vector<std::string> tokensOf(std::string_view line) {
    TokenCursor cursor(line);
    std::vector<std::string> tokens;
    for (std::string_view token = cursor.nextToken(); !token.empty(); token = cursor.nextToken()) tokens.emplace_back(token);
    return tokens;
}

TEST(TokenCursor, SplitsAtSpaceSemicolonPercentTabAndLineFeed) {
    EXPECT_EQ(tokensOf("SOURCE news.txt ;comment"), (std::vector<std::string>{"SOURCE", "news.txt", "comment"}));
    EXPECT_EQ(tokensOf("TEXTCOLOR ;WHITE"), (std::vector<std::string>{"TEXTCOLOR", "WHITE"}));
    EXPECT_EQ(tokensOf("a%b\tc\nd  ;;e"), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(tokensOf("MAXBLANK"), (std::vector<std::string>{"MAXBLANK"}));
    EXPECT_EQ(tokensOf(""), (std::vector<std::string>{}));
}

// A word in double quotes holds spaces and separators; a quote never closed is a byte.
TEST(TokenCursor, TakesAQuotedWordWhole) {
    EXPECT_EQ(tokensOf("SOURCE \"C:\\My BBS\\news.txt\" ;comment"),
              (std::vector<std::string>{"SOURCE", "C:\\My BBS\\news.txt", "comment"}));
    EXPECT_EQ(tokensOf("TARGET \"a;b%c\";x"), (std::vector<std::string>{"TARGET", "a;b%c", "x"}));
    TokenCursor empty("TARGET \"\" next");
    EXPECT_EQ(empty.nextToken(), "TARGET");
    EXPECT_EQ(empty.nextToken(), "");
    EXPECT_EQ(empty.nextToken(), "next");
    EXPECT_EQ(tokensOf("TARGET \"open quote"), (std::vector<std::string>{"TARGET", "\"open", "quote"}));
    EXPECT_EQ(tokensOf("TARGET a\"b c\""), (std::vector<std::string>{"TARGET", "a\"b", "c\""}));
}

// The BLURBTEXT text: after the keyword's own separator, spaces belong to the text.
TEST(TokenCursor, TakesBlurbTextWithSpacesKept) {
    struct Case {
        std::string_view line;
        std::string_view text;
    };
    // One separator goes with the keyword and any ";" or "%" right after it is skipped; the next
    // one ends the text, so "100% sure" gives "100".
    const Case cases[] = {
        {"BLURBTEXT  Weekly news ;comment", " Weekly news "},
        {"BLURBTEXT;Hello", "Hello"},
        {"BLURBTEXT 100% sure", "100"},
        {"BLURBTEXT", ""},
        {"BLURBTEXT ", ""},
        {"BLURBTEXT\t;%  two  ", "  two  "},
    };
    for (const Case& c : cases) {
        TokenCursor cursor(c.line);
        EXPECT_EQ(cursor.nextToken(), "BLURBTEXT");
        EXPECT_EQ(cursor.nextText(), c.text) << c.line;
    }
}

TEST(SameWord, IgnoresAsciiLetterCaseOnly) {
    EXPECT_TRUE(sameWord("begin", "BEGIN"));
    EXPECT_TRUE(sameWord("ToLmEx", "tolmex"));
    EXPECT_FALSE(sameWord("tolmex", "tolmex2"));
    // E4 and C4, like "[" and "{", differ just in the bit 20 that tells upper from lower case in
    // ASCII, so folding that bit in every byte would match them.
    EXPECT_FALSE(sameWord("\xE4", "\xC4"));
    EXPECT_FALSE(sameWord("[", "{"));
}

TEST(ParseMaxBlank, ReadsASigned16BitNumberModulo65536) {
    struct Case {
        std::string_view argument;
        int value;
    };
    // The number is cut to 16 bits and read as signed: 65535 gives -1, and 99999999999 leaves
    // 59391, which is -6145.
    const Case cases[] = {{"", 0},         {"2", 2},         {"2x", 2},        {"x2", 0},      {"+7", 7},
                          {"-3", -3},      {"65535", -1},    {"65536", 0},     {"32767", 32767}, {"32768", -32768},
                          {"-65537", -1},  {"\x0B" "12", 12}, {"--1", 0},       {"99999999999", -6145}};
    for (const Case& c : cases) EXPECT_EQ(parseMaxBlank(c.argument), c.value) << c.argument;
}

// What a one-word statement ignores: the words after its word, up to a comment's ";" or "%".
TEST(TokenCursor, WordsBeforeACommentAreTheRestOfTheStatement) {
    struct Case {
        std::string_view line;
        std::string_view words;
    };
    const Case cases[] = {{"TEXTCOLOR WHITE ON BLUE\n", "ON BLUE"}, {"TEXTCOLOR WHITE ; the text\n", ""},
                          {"TEXTCOLOR WHITE;ON BLUE", ""},          {"TEXTCOLOR WHITE%ON", ""},
                          {"TEXTCOLOR WHITE \t ON\tBLUE  ;x", "ON\tBLUE"}, {"TEXTCOLOR WHITE", ""},
                          {"TEXTCOLOR WHITE   \n", ""},              {"TEXTCOLOR\tWHITE\tON BLUE % note", "ON BLUE"}};
    for (const Case& c : cases) {
        TokenCursor cursor(c.line);
        // The separator that ended the second word still counts: in "WHITE;ON BLUE" it opens the
        // comment, so nothing is left.
        cursor.nextToken();
        cursor.nextToken();
        EXPECT_EQ(cursor.wordsBeforeComment(), c.words) << c.line;
    }
}

TEST(IsPlainNumber, TakesASignAndDigitsOnly) {
    for (const std::string_view plain : {"0", "12", "+7", "-3", "65536"}) EXPECT_TRUE(isPlainNumber(plain)) << plain;
    for (const std::string_view junk : {"", "one", "1O", "2x", "+", "--1", "1 "}) EXPECT_FALSE(isPlainNumber(junk)) << junk;
}

}  // namespace
}  // namespace tolmex
