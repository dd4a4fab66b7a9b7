#include "vault/text_rules.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "vault/cpu_features.h"

#if defined(__SSE2__) && !defined(SORVANE_PORTABLE_SCANS)
#include <emmintrin.h>
#if defined(SORVANE_CAN_ASK_FOR_AVX2)
#include <immintrin.h>
#define SORVANE_AVX2_SCANS 1
#endif
#endif

namespace sorvane {
namespace {

using Byte = unsigned char;

Byte at(std::string_view s, std::size_t i) {
    return static_cast<Byte>(s[i]);
}

bool is_continuation(Byte b) {
    return (b & 0xC0) == 0x80;
}

}  // namespace

std::size_t white_space_length(std::string_view s, std::size_t i) {
    const std::size_t left = s.size() - i;
    const Byte b0 = at(s, i);
    if ((b0 >= 0x09 && b0 <= 0x0D) || (b0 >= 0x1C && b0 <= 0x1F) || b0 == 0x20) {
        return 1;
    }
    if (b0 < 0x80) {
        return 0;
    }
    if (b0 == 0xC2 && left >= 2) {
        const Byte b1 = at(s, i + 1);
        return (b1 == 0x85 || b1 == 0xA0) ? 2 : 0;
    }
    if (left < 3) {
        return 0;
    }
    const Byte b1 = at(s, i + 1);
    const Byte b2 = at(s, i + 2);
    if (b0 == 0xE1) {
        return (b1 == 0x9A && b2 == 0x80) ? 3 : 0;  // U+1680
    }
    if (b0 == 0xE2 && b1 == 0x80) {
        // U+2000..U+200A, U+2028, U+2029, U+202F
        return ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF) ? 3 : 0;
    }
    if (b0 == 0xE2 && b1 == 0x81) {
        return b2 == 0x9F ? 3 : 0;  // U+205F
    }
    if (b0 == 0xE3) {
        return (b1 == 0x80 && b2 == 0x80) ? 3 : 0;  // U+3000
    }
    return 0;
}

namespace {

// Length of the white-space character that ends just before `end`, or 0. Lead bytes of the
// multi-byte forms are never continuation bytes, so matching the last bytes is exact.
std::size_t white_space_before(std::string_view s, std::size_t end) {
    if (end >= 1 && at(s, end - 1) < 0x80) {
        // Every multi-byte form ends in a continuation byte, so an ASCII byte stands alone.
        return white_space_length(s, end - 1);
    }
    if (end >= 2 && white_space_length(s, end - 2) == 2) {
        return 2;
    }
    if (end >= 3 && white_space_length(s, end - 3) == 3) {
        return 3;
    }
    return 0;
}

}  // namespace

std::size_t line_boundary_length(std::string_view s, std::size_t i) {
    const Byte b0 = at(s, i);
    if (b0 == '\r') {
        return (i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
    }
    if (b0 == '\n' || b0 == 0x0B || b0 == 0x0C || (b0 >= 0x1C && b0 <= 0x1E)) {
        return 1;
    }
    if (b0 == 0xC2) {
        return (i + 1 < s.size() && at(s, i + 1) == 0x85) ? 2 : 0;
    }
    if (b0 == 0xE2 && i + 2 < s.size() && at(s, i + 1) == 0x80) {
        const Byte b2 = at(s, i + 2);
        return (b2 == 0xA8 || b2 == 0xA9) ? 3 : 0;
    }
    return 0;
}

namespace {

// The bytes a line boundary can start with: LF, VT, FF, CR, U+001C..U+001E, and the lead bytes
// of U+0085 (C2) and U+2028/U+2029 (E2).
bool may_start_line_boundary(Byte b) {
    return (b >= 0x0A && b <= 0x0D) || (b >= 0x1C && b <= 0x1E) || b == 0xC2 || b == 0xE2;
}

#ifdef SORVANE_AVX2_SCANS
// Sixteen bytes a step take the loop below about 21 GB/s here, a fifth of a title of 100 MB's
// reading; thirty-two take it twice as far. Only a line that runs on past its first this many
// bytes goes that way, so the titles of an ordinary list, a few dozen bytes each, are found
// sixteen bytes a step and pay nothing for the choice, however much text follows them.
constexpr std::size_t AVX2_RUN = 256;

// The index of the first byte that may start a line boundary in data[i, size), 32 bytes a step,
// or where fewer than 32 bytes are left.
__attribute__((target("avx2"))) std::size_t next_boundary_candidate_avx2(const char* data,
                                                                         std::size_t i,
                                                                         std::size_t size) {
    for (; i + 32 <= size; i += 32) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        // C2 and E2 differ only in the bit 0x20.
        const __m256i lead =
            _mm256_cmpeq_epi8(_mm256_and_si256(bytes, _mm256_set1_epi8(static_cast<char>(0xDF))),
                              _mm256_set1_epi8(static_cast<char>(0xC2)));
        // A range [low, low + n) is one add and one signed compare: the add moves low to -128.
        const __m256i controls = _mm256_cmpgt_epi8(
            _mm256_set1_epi8(static_cast<char>(-128 + 4)),
            _mm256_add_epi8(bytes, _mm256_set1_epi8(static_cast<char>(0x80 - 0x0A))));
        const __m256i separators = _mm256_cmpgt_epi8(
            _mm256_set1_epi8(static_cast<char>(-128 + 3)),
            _mm256_add_epi8(bytes, _mm256_set1_epi8(static_cast<char>(0x80 - 0x1C))));
        const __m256i hits = _mm256_or_si256(_mm256_or_si256(controls, separators), lead);
        const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(hits));
        if (mask != 0) {
            return i + static_cast<std::size_t>(std::countr_zero(mask));
        }
    }
    return i;
}
#endif

// The first index at or after `from` whose byte may start a line boundary, or the text's size.
// Titles can be one line of a hundred megabytes, so this is the loop that must be fast.
#if defined(__SSE2__) && !defined(SORVANE_PORTABLE_SCANS)
std::size_t next_boundary_candidate(std::string_view text, std::size_t from) {
    const char* const data = text.data();
    const std::size_t size = text.size();
    // b in [low, low + span] as one unsigned compare: (b - low) <= span.
    const auto in_range = [](__m128i bytes, char low, char span) {
        const __m128i shifted = _mm_sub_epi8(bytes, _mm_set1_epi8(low));
        return _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(span)), shifted);
    };
    const __m128i lead_c2 = _mm_set1_epi8(static_cast<char>(0xC2));
    const __m128i lead_e2 = _mm_set1_epi8(static_cast<char>(0xE2));
    // A bit for each byte of the sixteen at `i` that may start a line boundary.
    const auto candidates = [&](std::size_t i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i hits = _mm_or_si128(
            _mm_or_si128(in_range(bytes, 0x0A, 3), in_range(bytes, 0x1C, 2)),
            _mm_or_si128(_mm_cmpeq_epi8(bytes, lead_c2), _mm_cmpeq_epi8(bytes, lead_e2)));
        return static_cast<unsigned>(_mm_movemask_epi8(hits));
    };
    std::size_t i = from;
#ifdef SORVANE_AVX2_SCANS
    for (const std::size_t first_bytes = std::min(size, from + AVX2_RUN); i + 16 <= first_bytes;
         i += 16) {
        if (const unsigned mask = candidates(i); mask != 0) {
            return i + static_cast<std::size_t>(std::countr_zero(mask));
        }
    }
    if (size - i >= AVX2_RUN && cpu_has_avx2()) {
        i = next_boundary_candidate_avx2(data, i, size);
    }
#endif
    for (; i + 16 <= size; i += 16) {
        if (const unsigned mask = candidates(i); mask != 0) {
            return i + static_cast<std::size_t>(std::countr_zero(mask));
        }
    }
    for (; i < size && !may_start_line_boundary(at(text, i)); ++i) {
    }
    return i;
}
#else
std::size_t next_boundary_candidate(std::string_view text, std::size_t from) {
    std::size_t i = from;
    for (; i < text.size() && !may_start_line_boundary(at(text, i)); ++i) {
    }
    return i;
}
#endif

// Length of the well-formed sequence at `i`, or 0 (Unicode's table of well-formed UTF-8).
std::size_t utf8_sequence_at(std::string_view s, std::size_t i) {
    const std::size_t left = s.size() - i;
    const Byte b0 = at(s, i);
    if (b0 < 0x80) {
        return 1;
    }
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        return (left >= 2 && is_continuation(at(s, i + 1))) ? 2 : 0;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (left < 3) {
            return 0;
        }
        const Byte b1 = at(s, i + 1);
        const Byte low = b0 == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        const Byte high = b0 == 0xED ? 0x9F : 0xBF;  // no surrogates
        return (b1 >= low && b1 <= high && is_continuation(at(s, i + 2))) ? 3 : 0;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (left < 4) {
            return 0;
        }
        const Byte b1 = at(s, i + 1);
        const Byte low = b0 == 0xF0 ? 0x90 : 0x80;   // no overlong forms
        const Byte high = b0 == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
        return (b1 >= low && b1 <= high && is_continuation(at(s, i + 2)) &&
                is_continuation(at(s, i + 3)))
                   ? 4
                   : 0;
    }
    return 0;
}

}  // namespace

std::optional<std::size_t> find_invalid_utf8(std::string_view bytes) {
    constexpr std::uint64_t high_bits = 0x8080808080808080ULL;
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Vault files are mostly ASCII (Base64 tokens), so skip 32, then eight ASCII bytes at
        // a time.
        while (i + 32 <= bytes.size()) {
            std::uint64_t words[4];
            std::memcpy(words, bytes.data() + i, sizeof words);
            if ((words[0] | words[1] | words[2] | words[3]) & high_bits) {
                break;
            }
            i += 32;
        }
        while (i + 8 <= bytes.size()) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i, sizeof word);
            if (word & high_bits) {
                break;
            }
            i += 8;
        }
        if (i >= bytes.size()) {
            break;
        }
        const std::size_t length = utf8_sequence_at(bytes, i);
        if (length == 0) {
            return i;
        }
        i += length;
    }
    return std::nullopt;
}

Utf8Run check_utf8_run(std::string_view bytes, std::size_t from, std::size_t to) {
    std::size_t i = from;
    while (i < to) {
        const std::size_t length = utf8_sequence_at(bytes, i);
        if (length == 0) {
            return {i, false};
        }
        i += length;
    }
    return {i, true};
}

std::size_t torn_utf8_tail(std::string_view bytes) {
    // A sequence is at most four bytes long, so a cut-off one starts in the last three.
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const std::size_t i = bytes.size() - back;
        const Byte b0 = at(bytes, i);
        if (is_continuation(b0)) {
            continue;
        }
        const std::size_t length = b0 >= 0xC2 && b0 <= 0xDF   ? 2
                                   : b0 >= 0xE0 && b0 <= 0xEF ? 3
                                   : b0 >= 0xF0 && b0 <= 0xF4 ? 4
                                                              : 0;
        if (length <= back) {
            return 0;
        }
        // The second byte has the same narrower ranges as in a whole sequence.
        if (back >= 2) {
            const Byte b1 = at(bytes, i + 1);
            const Byte low = b0 == 0xE0 ? 0xA0 : b0 == 0xF0 ? 0x90 : 0x80;
            const Byte high = b0 == 0xED ? 0x9F : b0 == 0xF4 ? 0x8F : 0xBF;
            if (b1 < low || b1 > high) {
                return 0;
            }
        }
        for (std::size_t k = i + 2; k < bytes.size(); ++k) {
            if (!is_continuation(at(bytes, k))) {
                return 0;
            }
        }
        return back;
    }
    return 0;
}

std::size_t normalize_line_ends(char* text, std::size_t size, bool& after_cr) {
    std::size_t read = 0;
    if (after_cr && size > 0) {
        after_cr = false;
        if (text[0] == '\n') {
            read = 1;  // the second half of a CR LF that the text before ended with
        }
    }
    std::size_t write = 0;
    for (;;) {
        const void* found = std::memchr(text + read, '\r', size - read);
        const std::size_t cr =
            found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - text)
                             : size;
        if (write != read) {
            std::memmove(text + write, text + read, cr - read);
        }
        write += cr - read;
        read = cr;
        if (read == size) {
            return write;
        }
        text[write++] = '\n';
        ++read;
        if (read == size) {
            after_cr = true;
            return write;
        }
        if (text[read] == '\n') {
            ++read;
        }
    }
}

void normalize_line_ends(std::string& text) {
    bool after_cr = false;
    text.resize(normalize_line_ends(text.data(), text.size(), after_cr));
}

std::string_view trim(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t length = white_space_length(text, begin);
        if (length == 0) {
            break;
        }
        begin += length;
    }
    return trim_end(text.substr(begin));
}

std::string_view trim_end(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        const std::size_t length = white_space_before(text, end);
        if (length == 0) {
            break;
        }
        end -= length;
    }
    return text.substr(0, end);
}

std::vector<std::string_view> split_lines(std::string_view text, std::size_t max_lines) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (lines.size() < max_lines) {
        i = next_boundary_candidate(text, i);
        if (i == text.size()) {
            break;
        }
        const std::size_t length = line_boundary_length(text, i);
        if (length == 0) {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        i += length;
        start = i;
    }
    if (start < text.size() && lines.size() < max_lines) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

std::size_t find_line_boundary(std::string_view text, std::size_t from, std::size_t limit) {
    for (std::size_t i = next_boundary_candidate(text, from); i < limit;
         i = next_boundary_candidate(text, i + 1)) {
        if (line_boundary_length(text, i) != 0) {
            return i;
        }
    }
    return limit;
}

std::string_view first_line(std::string_view text) {
    return text.substr(0, find_line_boundary(text, 0, text.size()));
}

bool contains_line_boundary(std::string_view text) {
    return find_line_boundary(text, 0, text.size()) != text.size();
}

}  // namespace sorvane
