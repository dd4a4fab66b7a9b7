/*
 * Checks the text rules one code point at a time: tables list the characters that must be trimmed
 * or must split a line, next to near misses that must not. The helper utf8 turns each table entry
 * into bytes, which a test places before, after and between plain letters, and name labels the
 * failure. Literal case tables cover what single characters cannot show, such as CR LF pairs and
 * line end conversion. The UTF-8 tests take their samples from a shared header and shift them by
 * ASCII prefixes of several lengths.
 */
#include "vault/text_rules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/utf8_samples.h"

namespace sorvane::testing {
namespace {

using Lines = std::vector<std::string_view>;

// UTF-8 bytes of one code point, so the tables below can list code points.
std::string utf8(char32_t c) {
    // The lead byte carries the length mark and the top bits, and each later byte carries six more
    // bits under 0x80. U+0085 becomes C2 85, and U+2028 becomes E2 80 A8. Surrogates and values
    // above U+10FFFF are not checked for, so the tables must not list them.
    std::string out;
    if (c < 0x80) {
        // U+0000 is added as a real byte, because the string keeps its own length and does not end
        // at a NUL.
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::string name(char32_t c) {
    // Room for the prefix, up to eight hex digits and the closing NUL.
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// The list mixes one-byte, two-byte (U+0085, U+00A0) and three-byte forms (from U+1680 on), so
// trimming has to compare whole sequences and not single bytes.
constexpr char32_t WHITE_SPACE[] = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x001C, 0x001D, 0x001E, 0x001F, 0x0020,
    0x0085, 0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
    0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};

// Neighbours of the white space by value or by UTF-8 bytes (same last byte under another
// lead, same lead with another last byte), and the characters often mistaken for it.
constexpr char32_t NOT_WHITE_SPACE[] = {
    0x0000, 0x0008, 0x000E, 0x001B, 0x0021, 0x0084, 0x0086, 0x009F, 0x00A1, 0x0105,
    0x0160, 0x0800, 0x1000, 0x167F, 0x1681, 0x180E, 0x1FFF, 0x200B, 0x200C, 0x2027,
    0x202A, 0x202E, 0x2030, 0x205E, 0x2060, 0x2080, 0x3001, 0xE000, 0xFEFF,
};

// Each of these is also in WHITE_SPACE, but not the other way round: tab, space and U+001F are
// trimmed yet do not end a line.
constexpr char32_t LINE_BOUNDARIES[] = {
    0x000A, 0x000B, 0x000C, 0x000D, 0x001C, 0x001D, 0x001E, 0x0085, 0x2028, 0x2029,
};

// Some differ from a boundary in one byte only: U+1028 is E1 80 A8 and U+2068 is E2 81 A8 beside
// E2 80 A8 for U+2028, and U+0105 is C4 85 beside C2 85 for U+0085.
constexpr char32_t NOT_LINE_BOUNDARIES[] = {
    0x0009, 0x001B, 0x001F, 0x0020, 0x0084, 0x0086, 0x00A0, 0x0105, 0x1028,
    0x180E, 0x200B, 0x2027, 0x202A, 0x2068, 0x20A8, 0x3000, 0xFEFF,
};

TEST(Trim, RemovesEveryWhiteSpaceCharacterFromBothEnds) {
    for (const char32_t c : WHITE_SPACE) {
        SCOPED_TRACE(name(c));
        const std::string w = utf8(c);
        EXPECT_EQ(trim(w + "x y" + w), "x y");
        // Doubled characters show that trimming goes on after the first match at each end.
        EXPECT_EQ(trim(w + w + "x" + w + w), "x");
        EXPECT_EQ(trim(w), "");
        EXPECT_EQ(trim("a" + w + "b"), "a" + w + "b");
    }
}

TEST(Trim, RemovesAMixOfWhiteSpaceUpToTheText) {
    std::string all;
    for (const char32_t c : WHITE_SPACE) {
        all += utf8(c);
    }
    EXPECT_EQ(trim(all), "");
    EXPECT_EQ(trim(all + "Bank" + all), "Bank");
    EXPECT_EQ(trim(""), "");
}

TEST(Trim, KeepsCharactersThatAreNotWhiteSpace) {
    for (const char32_t c : NOT_WHITE_SPACE) {
        SCOPED_TRACE(name(c));
        const std::string n = utf8(c);
        // From the end, the last byte alone can mislead: U+0105 ends in 85 just as U+0085 does,
        // and must stay whole.
        EXPECT_EQ(trim(n + "x" + n), n + "x" + n);
        EXPECT_EQ(trim(" " + n + " "), n);
        EXPECT_EQ(trim("x" + n), "x" + n);
    }
}

TEST(SplitLines, SplitsAtEveryLineBoundary) {
    for (const char32_t c : LINE_BOUNDARIES) {
        SCOPED_TRACE(name(c));
        const std::string b = utf8(c);
        // Lines holds views, so the result is compared in the same expression that builds the
        // temporary text; kept for later, the views would dangle.
        EXPECT_EQ(split_lines("a" + b + "b"), (Lines{"a", "b"}));
        // A boundary at the start gives an empty first line, while one at the end, in the next
        // check, adds no empty last line.
        EXPECT_EQ(split_lines(b + "a"), (Lines{"", "a"}));
        EXPECT_EQ(split_lines("a" + b), (Lines{"a"}));
        EXPECT_EQ(split_lines("a" + b + b + "b"), (Lines{"a", "", "b"}));
        EXPECT_TRUE(contains_line_boundary("a" + b + "b"));
    }
}

TEST(SplitLines, DoesNotSplitAtOtherCharacters) {
    for (const char32_t c : NOT_LINE_BOUNDARIES) {
        SCOPED_TRACE(name(c));
        const std::string text = "a" + utf8(c) + "b";
        EXPECT_EQ(split_lines(text), (Lines{text}));
        EXPECT_FALSE(contains_line_boundary(text));
    }
}

// Only CR followed by LF counts as a pair. In "a\n\rb" the LF ends "a" and the CR then ends an
// empty line, giving three lines, whereas "a\r\nb" gives two.
TEST(SplitLines, TakesCrLfAsOneBoundaryAndKeepsInnerEmptyLines) {
    const struct {
        std::string_view text;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"\n", {""}},
        {"\r\n", {""}},
        {"a\r\nb", {"a", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\n\n", {"a", ""}},
        {"a\r\n", {"a"}},
        {"a\xE2\x80\xA8\xE2\x80\xA9"
         "b",
         {"a", "", "b"}},
        {"\xC2\x85\xC2\x85", {"", ""}},
        {"title\ntoken\nmore", {"title", "token", "more"}},
    };
    for (const auto& c : cases) {
        // PrintToString escapes control characters, so the line ends under test stay visible in a
        // failure message.
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(split_lines(c.text), c.lines);
    }
}

TEST(SplitLines, StopsAfterMaxLines) {
    // Text past the limit is dropped and not joined to the last line: the second line is "b", not
    // "b\nc". A limit of 0 means no lines, not unlimited ones.
    EXPECT_EQ(split_lines("a\nb\nc", 2), (Lines{"a", "b"}));
    EXPECT_EQ(split_lines("a\nb\nc", 1), (Lines{"a"}));
    EXPECT_EQ(split_lines("a\nb\nc", 0), (Lines{}));
    EXPECT_EQ(split_lines("a\nb", 5), (Lines{"a", "b"}));
}

// Narrower than splitting: U+2028 and U+0085 end a line for split_lines but pass through here
// unchanged. In "a\r\r\nb" the first CR stands alone and the second pairs with the LF, so two LFs
// come out.
TEST(NormalizeLineEnds, TurnsCrLfAndLoneCrIntoLf) {
    const struct {
        std::string_view text;
        std::string_view normalized;
    } cases[] = {
        {"", ""},
        {"no line end", "no line end"},
        {"a\nb", "a\nb"},
        {"a\r\nb", "a\nb"},
        {"a\rb", "a\nb"},
        {"a\r\r\nb", "a\n\nb"},
        {"a\n\rb", "a\n\nb"},
        {"\r", "\n"},
        {"\r\n\r\n", "\n\n"},
        {"\r\r", "\n\n"},
        {"a\xE2\x80\xA8"
         "b\xC2\x85",
         "a\xE2\x80\xA8"
         "b\xC2\x85"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
        // The function edits its argument in place, so each case works on its own copy.
        std::string text(c.text);
        normalize_line_ends(text);
        EXPECT_EQ(text, c.normalized);
    }
}

// The ASCII prefixes put each sample before, on and after the eight-byte steps of the
// validator's ASCII fast path.
constexpr std::string_view PREFIXES[] = {"",         "a",         "abcdefg",
                                         "abcdefgh", "abcdefghi", "abcdefghijklmnop"};

TEST(FindInvalidUtf8, FindsEveryIllFormedSequence) {
    for (const auto& sample : INVALID_UTF8) {
        for (const std::string_view prefix : PREFIXES) {
            // With no suffix a sample meets the end of the text; with "xyz" it meets more bytes
            // instead.
            for (const std::string_view suffix : {"", "xyz"}) {
                SCOPED_TRACE(std::string(sample.what) + " after " + std::to_string(prefix.size()) +
                             " bytes, " + std::to_string(suffix.size()) + " after it");
                const std::string text =
                    std::string(prefix) + std::string(sample.bytes) + std::string(suffix);
                // The prefix is valid ASCII, so it only moves the expected offset: a fault at
                // offset 1 of a sample is reported at 10 after nine letters. A result of nullopt
                // compares unequal to any offset and fails too.
                EXPECT_EQ(find_invalid_utf8(text), prefix.size() + sample.bad_offset);
                EXPECT_FALSE(is_valid_utf8(text));
            }
        }
    }
}

TEST(FindInvalidUtf8, AcceptsTheEdgesOfEachSequenceLength) {
    std::string all;
    for (const auto& sample : VALID_UTF8) {
        all += sample.bytes;
        for (const std::string_view prefix : PREFIXES) {
            SCOPED_TRACE(std::string(sample.what) + " after " + std::to_string(prefix.size()) +
                         " bytes");
            // The closing "z" shows that checking resumes right after the sample; a sequence
            // length taken one too long would swallow it.
            EXPECT_EQ(find_invalid_utf8(std::string(prefix) + std::string(sample.bytes) + "z"),
                      std::nullopt);
        }
    }
    // Here the samples follow one another directly, so each sequence must end exactly where the
    // next begins.
    EXPECT_TRUE(is_valid_utf8(all));
    // The length is given because a view made from the bare literal would stop at the NUL after
    // four bytes.
    EXPECT_TRUE(is_valid_utf8(std::string_view("nul \0 inside", 12)));
}

}  // namespace
}  // namespace sorvane::testing
