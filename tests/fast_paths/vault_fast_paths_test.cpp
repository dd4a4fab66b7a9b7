// The marker search, the UTF-8 check and the title line take whole blocks of 16 or 32 bytes
// at a time; these cases put what they look for at every offset around those blocks.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/vault_entries.h"
#include "vault/marker_sweep.h"
#include "vault/text_rules.h"
#include "vault/vault_error.h"
#include "vault/vault_file.h"

namespace sorvane::testing {
namespace {

// The entries as the reading rules define them, cut with std::string::find.
std::vector<std::string> reference_entries(const std::string& text) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    for (;;) {
        const std::size_t hit = text.find(ENTRY_MARKER, start);
        const std::string_view piece = trim(std::string_view(text).substr(
            start, (hit == std::string::npos ? text.size() : hit) - start));
        if (!piece.empty()) {
            entries.emplace_back(piece);
        }
        if (hit == std::string::npos) {
            return entries;
        }
        start = hit + ENTRY_MARKER.size();
    }
}

std::vector<std::string> read_back(const TempDir& dir, const std::string& text) {
    const auto file = dir / "vault.txt";
    std::ofstream(file, std::ios::binary) << text;
    const auto entries = read_entries(file);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < entries->size(); ++i) {
        out.emplace_back((*entries)[i]);
    }
    return out;
}

TEST(MarkerSearch, FindsMarkersAndSkipsNearMissesAtEveryOffset) {
    const TempDir dir;
    // Near misses share the bytes the search tests first ("-" ... "E" ... "-").
    const std::vector<std::string> fillers = {"x",           "---ENTRY--x", "--ENTRY---",
                                              "---ENTRX---", "-x-E------",  "---E-------"};
    for (const std::string& filler : fillers) {
        for (std::size_t offset = 0; offset < 40; ++offset) {
            std::string text(offset, 'a');
            text += "---ENTRY---title\ntoken";
            for (std::size_t i = 0; i < 3; ++i) {
                text += filler;
            }
            text += "---ENTRY---";
            text += std::string(offset % 17, 'b');  // markers near the end of the text too
            SCOPED_TRACE(filler + " at offset " + std::to_string(offset));
            EXPECT_EQ(read_back(dir, text), reference_entries(text));
        }
    }
}

TEST(MarkerSearch, OverlappingMarkersCutAtTheFirst) {
    const TempDir dir;
    const std::string text = "\n---ENTRY---ENTRY---\na\nb\n";
    EXPECT_EQ(read_back(dir, text), reference_entries(text));
    EXPECT_EQ(read_back(dir, text), (std::vector<std::string>{"ENTRY---\na\nb"}));
}

TEST(Utf8Check, ReportsTheFirstBadByteAtEveryOffsetOfALongAsciiText) {
    const std::vector<std::string> bad = {"\xFF", "\xC0\x80", "\xED\xA0\x80", "\xE2\x80",
                                          "\xF4\x90\x80\x80"};
    for (const std::string& sequence : bad) {
        for (std::size_t offset = 0; offset < 100; ++offset) {
            std::string text(offset, 'a');
            text += sequence;
            text += std::string(70, 'z');
            SCOPED_TRACE("offset " + std::to_string(offset));
            EXPECT_EQ(find_invalid_utf8(text), offset);
        }
    }
}

TEST(Utf8Check, AcceptsMultiByteLettersAtEveryOffset) {
    for (std::size_t offset = 0; offset < 70; ++offset) {
        const std::string text =
            std::string(offset, 'a') + "Überweisung 日記 \xF0\x9F\x8C\x99" + std::string(40, 'z');
        EXPECT_FALSE(find_invalid_utf8(text)) << "offset " << offset;
    }
}

// The reader checks what it reads in the blocks in which it looks for markers: the first bad
// byte at every offset of them is the one it names, and letters at every offset pass.
TEST(Utf8Check, TheReaderNamesTheFirstBadByteAtEveryOffsetAndPassesLetters) {
    const TempDir dir;
    const std::string head = "\n---ENTRY---\n";
    for (const std::string_view sequence :
         {"\xFF", "\xC0\x80", "\xED\xA0\x80", "\xE2\x80", "\xF4\x90\x80\x80"}) {
        for (std::size_t offset = 0; offset < 100; ++offset) {
            SCOPED_TRACE("offset " + std::to_string(offset));
            const std::string text = head + std::string(offset, 'a') + std::string(sequence) +
                                     std::string(70, 'z') + "\ntoken\n";
            try {
                read_back(dir, text);
                ADD_FAILURE() << "read without an error";
            } catch (const VaultError& error) {
                EXPECT_TRUE(std::string_view(error.what())
                                .ends_with("is not valid UTF-8 (byte " +
                                           std::to_string(head.size() + offset) + ")"))
                    << error.what();
            }
        }
    }
    for (std::size_t offset = 0; offset < 100; ++offset) {
        const std::string title =
            std::string(offset, 'a') + "Überweisung 日記 \xF0\x9F\x8C\x99" + std::string(40, 'z');
        EXPECT_EQ(read_back(dir, head + title + "\ntoken\n"),
                  std::vector<std::string>{title + "\ntoken"})
            << "offset " << offset;
    }
}

// A read is swept 64 bytes a step where the processor allows it, the UTF-8 check carried from
// step to step; every well-formed and ill-formed sequence at every offset of a few steps, and
// a marker beside it, is judged as the plain checks judge it.
TEST(Sweep, AgreesWithThePlainChecksAtEveryOffsetOfALongRead) {
    const std::vector<std::string> sequences = {
        // well formed: the first and last of each length and range
        "\xC2\x80", "\xC3\xA9", "\xDF\xBF", "\xE0\xA0\x80", "\xE2\x82\xAC", "\xED\x9F\xBF",
        "\xEE\x80\x80", "\xF0\x90\x80\x80", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF",
        // ill formed
        "\xFF", "\x80", "\xBF", "\xC0\x80", "\xC1\xBF", "\xC3z", "\xC3\xC3\xA9", "\xE0\x80\x80",
        "\xE0\x9F\xBF", "\xED\xA0\x80", "\xED\xBF\xBF", "\xE2\x82z", "\xE2z", "\xE2\x82\xAC\x80",
        "\xF0\x80\x80\x80", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80",
        "\xF8\x88\x80\x80\x80", "\xF0\x9F\x98z", "\xF0\x9Fz"};
    const auto reference_markers = [](const std::string& text, std::size_t begin) {
        std::vector<std::size_t> markers;
        for (std::size_t hit = text.find(ENTRY_MARKER, begin); hit != std::string::npos;
             hit = text.find(ENTRY_MARKER, hit + 1)) {
            markers.push_back(hit);
        }
        return markers;
    };
    constexpr std::size_t size = 400;
    for (const std::string& sequence : sequences) {
        for (std::size_t offset = 0; offset + sequence.size() <= size; ++offset) {
            for (const std::size_t begin : {std::size_t{0}, std::size_t{3}}) {
                std::string text(size, 'a');
                text.replace(offset, sequence.size(), sequence);
                // A marker a little after the sequence, where it fits.
                const std::size_t marker = offset + sequence.size() + offset % 7;
                if (marker + ENTRY_MARKER.size() <= size) {
                    text.replace(marker, ENTRY_MARKER.size(), ENTRY_MARKER);
                }
                SCOPED_TRACE(::testing::PrintToString(sequence) + " at " + std::to_string(offset) +
                             ", sweep from " + std::to_string(begin));
                std::vector<std::size_t> markers;
                const auto bad = sweep_utf8_and_markers(text.data(), begin, text.size(), markers);
                const auto expected = find_invalid_utf8(std::string_view(text).substr(begin));
                ASSERT_EQ(bad.has_value(), expected.has_value());
                if (bad) {
                    EXPECT_EQ(*bad, begin + *expected);
                } else {
                    EXPECT_EQ(markers, reference_markers(text, begin));
                }
            }
        }
    }
}

TEST(FirstLine, IsTheFirstLineOfSplitLinesForEveryBoundary) {
    const std::vector<std::string> boundaries = {"\n",       "\r",           "\r\n",        "\v",
                                                 "\f",       "\x1C",         "\x1D",        "\x1E",
                                                 "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};
    // Lookalikes that are not boundaries: U+001F, U+00A0, U+2029's neighbours U+202A, U+2000.
    const std::vector<std::string> not_boundaries = {"\x1F", "\xC2\xA0", "\xE2\x80\xAA",
                                                     "\xE2\x80\x80"};
    for (const std::string& boundary : boundaries) {
        const std::string text = " bank " + boundary + "token" + boundary;
        EXPECT_EQ(first_line(text), " bank ");
        EXPECT_EQ(first_line(text), split_lines(text, 1).front());
    }
    for (const std::string& other : not_boundaries) {
        const std::string text = "bank" + other + "x\ntoken";
        EXPECT_EQ(first_line(text), "bank" + other + "x");
    }
    EXPECT_EQ(first_line(""), "");
    EXPECT_EQ(first_line("\nsecond"), "");
    EXPECT_EQ(first_line("only"), "only");
}

// The title line is found sixteen bytes at a time, and in long lines thirty-two where the
// processor can: each boundary, and each byte that only looks like the start of one, at every
// offset of a block of either, after letters and after NUL bytes (which are not boundaries,
// however long the run).
TEST(FirstLine, FindsEveryBoundaryAtEveryOffsetOfALongLine) {
    const std::vector<std::string> boundaries = {
        "\n", "\r", "\v", "\f", "\x1C", "\x1E", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};
    const std::vector<std::string> lookalikes = {
        std::string(1, '\0'), "\t",       "\x0E",         "\x1B",        "\x1F",
        "\xC2\x84",           "\xC3\x85", "\xE2\x80\xAA", "\xE3\x80\xA8"};
    for (const char filler : {'T', '\0'}) {
        std::vector<std::size_t> offsets;
        for (std::size_t offset = 0; offset < 48; ++offset) {
            offsets.push_back(offset);
            offsets.push_back(offset + 240);  // past the length where 32 bytes a step start
            offsets.push_back(offset + 1000);
        }
        for (const std::size_t offset : offsets) {
            const std::string before(offset, filler);
            for (const std::string& boundary : boundaries) {
                EXPECT_EQ(first_line(before + boundary + "token"), before)
                    << "offset " << offset << ", filler " << int(filler);
                EXPECT_TRUE(contains_line_boundary(before + boundary));
            }
            for (const std::string& other : lookalikes) {
                const std::string line = before + other + std::string(40, filler);
                EXPECT_EQ(first_line(line + "\ntoken"), line)
                    << "offset " << offset << ", filler " << int(filler);
                EXPECT_FALSE(contains_line_boundary(line));
            }
        }
    }
}

TEST(Trim, StripsEveryKindOfWhiteSpaceAroundAsciiAndOthers) {
    const std::vector<std::string> spaces = {" ",        "\t",           "\x1F",
                                             "\xC2\xA0", "\xE2\x80\xAF", "\xE3\x80\x80"};
    for (const std::string& space : spaces) {
        EXPECT_EQ(trim(space + "bank" + space), "bank");
        EXPECT_EQ(trim(space + "日記" + space), "日記");
        EXPECT_EQ(trim(space + space), "");
    }
    // A byte-order mark and U+200B are not white space.
    EXPECT_EQ(trim("\xEF\xBB\xBF"
                   "a"),
              "\xEF\xBB\xBF"
              "a");
    EXPECT_EQ(trim("a\xE2\x80\x8B"), "a\xE2\x80\x8B");
}

}  // namespace
}  // namespace sorvane::testing
