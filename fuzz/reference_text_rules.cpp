/*
 * Turns bytes into code points one sequence at a time, then applies the text rules to whole code
 * points, so no rule has to deal with a character of several bytes. Control runs from
 * find_invalid_utf8, which must have found nothing before decode is called on the same bytes,
 * through entries to entry_title and find_token, which both split an entry into lines and trim the
 * first. Nothing is shared between calls: each function returns new strings.
 */
#include "fuzz/reference_text_rules.h"

#include <algorithm>

namespace sorvane::reference {
namespace {

// Decodes the sequence at `i` by its value: the length from the lead byte, then the value
// checked against the shortest form, the surrogates and the last code point.
std::optional<std::pair<char32_t, std::size_t>> decode_at(std::string_view bytes, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t smallest = 0;
    if (b0 < 0x80) {
        return std::pair<char32_t, std::size_t>{b0, 1};
    } else if (b0 >= 0xC0 && b0 < 0xE0) {
        length = 2, value = b0 & 0x1F, smallest = 0x80;
    } else if (b0 >= 0xE0 && b0 < 0xF0) {
        length = 3, value = b0 & 0x0F, smallest = 0x800;
    } else if (b0 >= 0xF0 && b0 < 0xF8) {
        length = 4, value = b0 & 0x07, smallest = 0x10000;
    } else {
        return std::nullopt;
    }
    // A sequence cut off by the end of the text is invalid. Checking here also keeps bytes[i + k]
    // below in range.
    if (i + length > bytes.size()) {
        return std::nullopt;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(bytes[i + k]);
        if (b < 0x80 || b > 0xBF) {
            return std::nullopt;
        }
        // Each continuation byte adds six bits: E2 98 83 starts at 0x02, becomes 0x98, then
        // 0x2603.
        value = (value << 6) | (b & 0x3F);
    }
    // C0 80 passes the byte checks but gives 0, below the 0x80 that two bytes must reach, so it is
    // refused here.
    if (value < smallest || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
        return std::nullopt;
    }
    return std::pair{value, length};
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F) || c == 0x20 || c == 0x85 ||
           c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// Each of these is also white space, so trimmed text never begins or ends with a line boundary.
// 0x1F is white space only.
bool is_line_boundary(char32_t c) {
    return c == U'\n' || c == U'\r' || c == 0x0B || c == 0x0C || c == 0x1C || c == 0x1D ||
           c == 0x1E || c == 0x85 || c == 0x2028 || c == 0x2029;
}

const CodePoints MARKER = U"---ENTRY---";

}  // namespace

std::optional<std::size_t> find_invalid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto decoded = decode_at(bytes, i);
        if (!decoded) {
            // This is where the bad sequence starts, not the byte that broke it: 61 E2 98 gives 1.
            return i;
        }
        i += decoded->second;
    }
    return std::nullopt;
}

CodePoints decode(std::string_view bytes) {
    CodePoints text;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto decoded = decode_at(bytes, i);
        text.push_back(decoded->first);
        i += decoded->second;
    }
    return text;
}

CodePoints trim(const CodePoints& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_white_space(text[begin])) {
        ++begin;
    }
    while (end > begin && is_white_space(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

std::vector<CodePoints> split_lines(const CodePoints& text) {
    std::vector<CodePoints> lines;
    CodePoints line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!is_line_boundary(text[i])) {
            line.push_back(text[i]);
            continue;
        }
        // CR LF counts as one boundary; without this skip it would add an empty line.
        if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') {
            ++i;
        }
        lines.push_back(line);
        line.clear();
    }
    // A boundary at the very end adds no last line: "a\n" gives one line, "a\n\nb" gives three,
    // and empty text none.
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

bool contains_line_boundary(const CodePoints& text) {
    return std::any_of(text.begin(), text.end(), is_line_boundary);
}

std::vector<CodePoints> entries(const CodePoints& text) {
    CodePoints normal;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == U'\r') {
            normal.push_back(U'\n');
            if (i + 1 < text.size() && text[i + 1] == U'\n') {
                ++i;
            }
        } else {
            normal.push_back(text[i]);
        }
    }
    std::vector<CodePoints> pieces;
    std::size_t start = 0;
    for (;;) {
        // The marker counts anywhere, even inside a line. The search resumes after the whole
        // marker, so "---ENTRY---ENTRY---" is cut once and leaves "ENTRY---".
        const std::size_t hit = normal.find(MARKER, start);
        pieces.push_back(
            normal.substr(start, hit == CodePoints::npos ? CodePoints::npos : hit - start));
        if (hit == CodePoints::npos) {
            break;
        }
        start = hit + MARKER.size();
    }
    std::vector<CodePoints> result;
    for (const CodePoints& piece : pieces) {
        CodePoints trimmed = trim(piece);
        if (!trimmed.empty()) {
            result.push_back(std::move(trimmed));
        }
    }
    return result;
}

CodePoints entry_title(const CodePoints& entry) {
    const auto lines = split_lines(entry);
    return lines.empty() ? CodePoints() : trim(lines.front());
}

std::optional<CodePoints> find_token(const std::vector<CodePoints>& all, const CodePoints& title) {
    for (const CodePoints& entry : all) {
        const auto lines = split_lines(entry);
        // A matching entry of one line is passed over, and a later one may still supply the token.
        // The title is compared as given, and the token line is returned untrimmed.
        if (lines.size() >= 2 && trim(lines[0]) == title) {
            return lines[1];
        }
    }
    return std::nullopt;
}

}  // namespace sorvane::reference
