#include "vault/marker_sweep.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "vault/cpu_features.h"
#include "vault/text_rules.h"
#include "vault/vault_format.h"

#if defined(__SSE2__) && !defined(SORVANE_PORTABLE_SCANS)
#define SORVANE_SSE2_SWEEP 1
#include <emmintrin.h>
#if defined(SORVANE_CAN_ASK_FOR_AVX2)
#define SORVANE_AVX2_SWEEP 1
#include <immintrin.h>
#endif
#endif

namespace sorvane {
namespace {

constexpr std::size_t MARKER_BYTES = ENTRY_MARKER.size();

bool is_marker(const char* at) {
    return at[0] == '-' && std::memcmp(at, ENTRY_MARKER.data(), MARKER_BYTES) == 0;
}

#ifdef SORVANE_SSE2_SWEEP
// Tests the marker's first, fourth and last bytes ("-", "E", "-") at the sixteen offsets from
// `i` on: a bit for each offset where all three match. In Base64 tokens that happens by chance
// about once in 260 000 offsets, so the full compare seldom runs.
unsigned marker_candidates(const char* data, std::size_t i, __m128i first) {
    const auto at = [&](std::size_t offset) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + offset));
    };
    const __m128i dash = _mm_set1_epi8('-');
    const __m128i e = _mm_cmpeq_epi8(at(3), _mm_set1_epi8('E'));
    const __m128i last = _mm_cmpeq_epi8(at(MARKER_BYTES - 1), dash);
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(first, dash), e), last)));
}
#endif

// The sweep sixteen bytes a step, from `i` on; the UTF-8 sequences before `checked` have been
// checked already, and the bytes from `checked` to `i` are ASCII or start sequences still to be
// checked.
std::optional<std::size_t> sweep_from(const char* data, std::size_t i, std::size_t checked,
                                      std::size_t end, std::vector<std::size_t>& markers) {
    const std::string_view text(data, end);
    if (checked < i) {
        const Utf8Run run = check_utf8_run(text, checked, i);
        if (!run.well_formed) {
            return run.end;
        }
        checked = run.end;
    }
#ifdef SORVANE_SSE2_SWEEP
    // The bytes are mostly ASCII (Base64 tokens), so a block of sixteen with no high bit and no
    // marker candidate costs one branch.
    for (; i + 16 + MARKER_BYTES - 1 <= end; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(bytes));
        unsigned hits = marker_candidates(data, i, bytes);
        if ((high | hits) == 0) {
            continue;
        }
        if (high != 0) {
            const std::size_t from =
                std::max(checked, i + static_cast<std::size_t>(std::countr_zero(high)));
            if (from < i + 16) {
                const Utf8Run run = check_utf8_run(text, from, i + 16);
                if (!run.well_formed) {
                    return run.end;
                }
                checked = run.end;
            }
        }
        for (; hits != 0; hits &= hits - 1) {
            const std::size_t hit = i + static_cast<std::size_t>(std::countr_zero(hits));
            if (is_marker(data + hit)) {
                markers.push_back(hit);
            }
        }
    }
#endif
    const std::size_t from = std::max(checked, i);
    if (from < end) {
        if (const auto bad = find_invalid_utf8(text.substr(from, end - from))) {
            return from + *bad;
        }
    }
    record_markers(data, i, end, markers);
    return std::nullopt;
}

#ifdef SORVANE_AVX2_SWEEP
#define SORVANE_AVX2 __attribute__((target("avx2")))

// Sixty-four bytes a step, each step one branch for the bytes with a high bit and one for the
// marker candidates, where sixteen bytes a step took four times as many. Only reads this long
// go this way.
constexpr std::size_t AVX2_SWEEP_MIN = 256;
constexpr std::size_t STEP = 64;

SORVANE_AVX2 __m256i load32(const char* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

SORVANE_AVX2 __m256i bytes32(char b) {
    return _mm256_set1_epi8(b);
}

// Each byte's table entry for its high (or low) four bits, from a table of sixteen.
SORVANE_AVX2 __m256i high_nibble_entry(__m256i bytes, __m256i table) {
    return _mm256_shuffle_epi8(table, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), bytes32(0x0F)));
}

SORVANE_AVX2 __m256i low_nibble_entry(__m256i bytes, __m256i table) {
    return _mm256_shuffle_epi8(table, _mm256_and_si256(bytes, bytes32(0x0F)));
}

SORVANE_AVX2 __m256i table16(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3,
                             std::uint8_t b4, std::uint8_t b5, std::uint8_t b6, std::uint8_t b7,
                             std::uint8_t b8, std::uint8_t b9, std::uint8_t b10, std::uint8_t b11,
                             std::uint8_t b12, std::uint8_t b13, std::uint8_t b14,
                             std::uint8_t b15) {
    const auto c = [](std::uint8_t b) { return static_cast<char>(b); };
    return _mm256_setr_epi8(c(b0), c(b1), c(b2), c(b3), c(b4), c(b5), c(b6), c(b7), c(b8), c(b9),
                            c(b10), c(b11), c(b12), c(b13), c(b14), c(b15), c(b0), c(b1), c(b2),
                            c(b3), c(b4), c(b5), c(b6), c(b7), c(b8), c(b9), c(b10), c(b11), c(b12),
                            c(b13), c(b14), c(b15));
}

// The 32 bytes that end `n` bytes before the end of `bytes`, the bytes before them from `before`.
template <int n>
SORVANE_AVX2 __m256i shifted_in(__m256i bytes, __m256i before) {
    return _mm256_alignr_epi8(bytes, _mm256_permute2x128_si256(before, bytes, 0x21), 16 - n);
}

// UTF-8 checked 32 bytes at a time by table lookups, after Keiser and Lemire ("Validating UTF-8
// in less than one instruction per byte", 2021): each byte and the one before it, looked up by
// their four-bit halves in three tables, name every error that the pair shows; the bytes that
// must be the third or fourth of a sequence are found from the bytes two and three before.
class Utf8Lanes {
  public:
    // Each bit of the tables is one kind of error that a pair of bytes shows.
    static constexpr std::uint8_t TOO_SHORT = 1 << 0;       // a lead, then no continuation
    static constexpr std::uint8_t TOO_LONG = 1 << 1;        // ASCII, then a continuation
    static constexpr std::uint8_t OVERLONG_3 = 1 << 2;      // E0, then 80..9F
    static constexpr std::uint8_t TOO_LARGE = 1 << 3;       // past U+10FFFF
    static constexpr std::uint8_t SURROGATE = 1 << 4;       // ED, then A0..BF
    static constexpr std::uint8_t OVERLONG_2 = 1 << 5;      // C0 or C1
    static constexpr std::uint8_t TOO_LARGE_1000 = 1 << 6;  // F5 and above, then 80..8F
    static constexpr std::uint8_t OVERLONG_4 = 1 << 6;      // F0, then 80..8F
    static constexpr std::uint8_t TWO_CONTINUATIONS = 1 << 7;
    static constexpr std::uint8_t CARRY = TOO_SHORT | TOO_LONG | TWO_CONTINUATIONS;

    SORVANE_AVX2 Utf8Lanes()
        : error_(_mm256_setzero_si256()),
          before_(_mm256_setzero_si256()),
          unfinished_(_mm256_setzero_si256()) {}

    // The next 64 bytes, with `high` the mask of their high bits.
    SORVANE_AVX2 void take(__m256i low_half, __m256i high_half, std::uint64_t high) {
        if (high == 0) {
            // ASCII: a sequence that the bytes before left unfinished is cut off.
            error_ = _mm256_or_si256(error_, unfinished_);
            unfinished_ = _mm256_setzero_si256();
        } else {
            check(low_half, before_);
            check(high_half, low_half);
            // A lead in the last three bytes that its sequence does not fit after.
            const __m256i last_fitting = _mm256_setr_epi8(
                -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0 - 1),
                static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
            unfinished_ = _mm256_subs_epu8(high_half, last_fitting);
        }
        before_ = high_half;
    }

    // Whether any byte taken so far may be wrong; a sequence left unfinished by the last bytes
    // taken is not counted.
    SORVANE_AVX2 bool may_be_wrong() const { return _mm256_testz_si256(error_, error_) == 0; }

  private:
    SORVANE_AVX2 void check(__m256i bytes, __m256i before) {
        const __m256i previous = shifted_in<1>(bytes, before);
        const __m256i first_high = high_nibble_entry(
            previous,
            table16(TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG,
                    TWO_CONTINUATIONS, TWO_CONTINUATIONS, TWO_CONTINUATIONS, TWO_CONTINUATIONS,
                    TOO_SHORT | OVERLONG_2, TOO_SHORT, TOO_SHORT | OVERLONG_3 | SURROGATE,
                    TOO_SHORT | TOO_LARGE | TOO_LARGE_1000 | OVERLONG_4));
        constexpr std::uint8_t large = CARRY | TOO_LARGE | TOO_LARGE_1000;
        const __m256i first_low = low_nibble_entry(
            previous, table16(CARRY | OVERLONG_3 | OVERLONG_2 | OVERLONG_4, CARRY | OVERLONG_2,
                              CARRY, CARRY, CARRY | TOO_LARGE, large, large, large, large, large,
                              large, large, large, large | SURROGATE, large, large));
        constexpr std::uint8_t continuation = TOO_LONG | OVERLONG_2 | TWO_CONTINUATIONS;
        const __m256i second_high = high_nibble_entry(
            bytes,
            table16(TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT,
                    TOO_SHORT, continuation | OVERLONG_3 | TOO_LARGE_1000 | OVERLONG_4,
                    continuation | OVERLONG_3 | TOO_LARGE, continuation | SURROGATE | TOO_LARGE,
                    continuation | SURROGATE | TOO_LARGE, TOO_SHORT, TOO_SHORT, TOO_SHORT,
                    TOO_SHORT));
        const __m256i pair_errors =
            _mm256_and_si256(_mm256_and_si256(first_high, first_low), second_high);
        // Only bytes two after an E0..FF or three after an F0..FF keep their high bit here: they
        // must be continuations, which the pair tables marked TWO_CONTINUATIONS.
        const __m256i third =
            _mm256_subs_epu8(shifted_in<2>(bytes, before), bytes32(static_cast<char>(0xE0 - 0x80)));
        const __m256i fourth =
            _mm256_subs_epu8(shifted_in<3>(bytes, before), bytes32(static_cast<char>(0xF0 - 0x80)));
        const __m256i must_continue =
            _mm256_and_si256(_mm256_or_si256(third, fourth), bytes32(static_cast<char>(0x80)));
        error_ = _mm256_or_si256(error_, _mm256_xor_si256(must_continue, pair_errors));
    }

    __m256i error_;
    __m256i before_;      // the last 32 bytes taken
    __m256i unfinished_;  // non-zero where those bytes end in a sequence not yet finished
};

// The offsets among the 32 from `at` where the marker's first and fourth bytes ("-", "E") are.
// In Base64 tokens that happens by chance about once in 4 000 offsets, a candidate every few
// hundred steps for the full compare; testing the last byte too would cost every step more.
SORVANE_AVX2 std::uint32_t marker_candidates32(const char* at, __m256i first) {
    const __m256i dash = bytes32('-');
    const __m256i hits = _mm256_and_si256(_mm256_cmpeq_epi8(first, dash),
                                          _mm256_cmpeq_epi8(load32(at + 3), bytes32('E')));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(hits));
}

// The sweep 64 bytes a step from `begin` on, while a step's markers fit before `end`; says where
// it stopped and from where the UTF-8 check must go on, or returns false when the bytes may not
// be UTF-8 (the sweep of sixteen then names the first bad one).
SORVANE_AVX2 bool sweep_avx2(const char* data, std::size_t begin, std::size_t end,
                             std::vector<std::size_t>& markers, std::size_t& stopped,
                             std::size_t& check_from) {
    Utf8Lanes utf8;
    std::size_t i = begin;
    for (; i + STEP + MARKER_BYTES - 1 <= end; i += STEP) {
        const __m256i low = load32(data + i);
        const __m256i high = load32(data + i + 32);
        const std::uint64_t high_bits =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
            (std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32);
        utf8.take(low, high, high_bits);
        std::uint64_t hits = marker_candidates32(data + i, low) |
                             (std::uint64_t{marker_candidates32(data + i + 32, high)} << 32);
        for (; hits != 0; hits &= hits - 1) {
            const std::size_t hit = i + static_cast<std::size_t>(std::countr_zero(hits));
            if (is_marker(data + hit)) {
                markers.push_back(hit);
            }
        }
    }
    if (utf8.may_be_wrong()) {
        return false;
    }
    // A sequence that starts in the last three bytes swept and may end after them is checked
    // with the rest.
    stopped = i;
    check_from = i;
    for (std::size_t back = 3; back >= 1; --back) {
        if (i - begin < back) {
            continue;
        }
        const auto lead = static_cast<unsigned char>(data[i - back]);
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (length > back) {
            check_from = i - back;
            break;
        }
    }
    return true;
}
#endif

}  // namespace

void record_markers(const char* data, std::size_t from, std::size_t to,
                    std::vector<std::size_t>& markers) {
    std::size_t i = from;
#ifdef SORVANE_SSE2_SWEEP
    for (; i + 16 + MARKER_BYTES - 1 <= to; i += 16) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        for (unsigned hits = marker_candidates(data, i, first); hits != 0; hits &= hits - 1) {
            const std::size_t hit = i + static_cast<std::size_t>(std::countr_zero(hits));
            if (is_marker(data + hit)) {
                markers.push_back(hit);
            }
        }
    }
#endif
    for (; i + MARKER_BYTES <= to; ++i) {
        if (is_marker(data + i)) {
            markers.push_back(i);
        }
    }
}

std::optional<std::size_t> sweep_utf8_and_markers(const char* data, std::size_t begin,
                                                  std::size_t end,
                                                  std::vector<std::size_t>& markers) {
#ifdef SORVANE_AVX2_SWEEP
    if (end - begin >= AVX2_SWEEP_MIN && cpu_has_avx2()) {
        const std::size_t markers_before = markers.size();
        std::size_t stopped = begin;
        std::size_t check_from = begin;
        if (sweep_avx2(data, begin, end, markers, stopped, check_from)) {
            return sweep_from(data, stopped, check_from, end, markers);
        }
        markers.resize(markers_before);
    }
#endif
    return sweep_from(data, begin, begin, end, markers);
}

}  // namespace sorvane
