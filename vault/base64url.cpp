#include "vault/base64url.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#define SORVANE_BASE64_SSSE3 1
#include <immintrin.h>
#endif

namespace sorvane {
namespace {

constexpr std::string_view ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::uint8_t INVALID = 0xFF;

constexpr std::array<std::uint8_t, 256> make_decode_table() {
    std::array<std::uint8_t, 256> table{};
    table.fill(INVALID);
    for (std::size_t i = 0; i < ALPHABET.size(); ++i) {
        table[static_cast<unsigned char>(ALPHABET[i])] = static_cast<std::uint8_t>(i);
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> DECODE = make_decode_table();

// The two characters for every 12-bit value, so three bytes take two look-ups.
constexpr std::array<std::array<char, 2>, 4096> make_pair_table() {
    std::array<std::array<char, 2>, 4096> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = {ALPHABET[i >> 6], ALPHABET[i & 63]};
    }
    return table;
}

constexpr std::array<std::array<char, 2>, 4096> PAIRS = make_pair_table();

// For a whole group of four characters: each character's six bits already in place, and a
// character outside the alphabet setting bit 24, so one OR gives the group and its verdict.
constexpr std::uint32_t BAD_GROUP = 1u << 24;

constexpr std::array<std::uint32_t, 256> make_shifted_table(unsigned shift) {
    std::array<std::uint32_t, 256> table{};
    for (std::size_t c = 0; c < table.size(); ++c) {
        table[c] = DECODE[c] == INVALID ? BAD_GROUP : std::uint32_t{DECODE[c]} << shift;
    }
    return table;
}

constexpr std::array<std::array<std::uint32_t, 256>, 4> SHIFTED = {
    make_shifted_table(18), make_shifted_table(12), make_shifted_table(6), make_shifted_table(0)};

#ifdef SORVANE_BASE64_SSSE3
// Long notes make tokens of tens of megabytes, so whole blocks go through SSSE3 where the
// processor has it (the scheme of Mula and Lemire, with the URL-safe alphabet): sixteen
// characters per step instead of four.

bool have_ssse3() {
    static const bool yes = __builtin_cpu_supports("ssse3");
    return yes;
}

bool have_avx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

// Encodes 12 bytes into 16 characters per step while 16 bytes can be read; returns the
// number of bytes encoded, a multiple of 12.
__attribute__((target("ssse3"))) std::size_t encode_blocks(const unsigned char* in,
                                                           std::size_t size, char* out) {
    const __m128i spread = _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    // Offsets from a character's six bits to its letter, chosen by range (see below).
    const __m128i offsets =
        _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                      '0' - 52, '0' - 52, '0' - 52, '0' - 52, '-' - 62, '_' - 63, 'A', 0, 0);
    std::size_t done = 0;
    for (; done + 16 <= size; done += 12) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done));
        block = _mm_shuffle_epi8(block, spread);
        const __m128i high = _mm_mulhi_epu16(_mm_and_si128(block, _mm_set1_epi32(0x0fc0fc00)),
                                             _mm_set1_epi32(0x04000040));
        const __m128i low = _mm_mullo_epi16(_mm_and_si128(block, _mm_set1_epi32(0x003f03f0)),
                                            _mm_set1_epi32(0x01000010));
        const __m128i sixes = _mm_or_si128(high, low);
        // 0 for 26..51, 1..12 for 52..63, 13 for 0..25.
        __m128i range = _mm_subs_epu8(sixes, _mm_set1_epi8(51));
        const __m128i below_26 = _mm_cmpgt_epi8(_mm_set1_epi8(26), sixes);
        range = _mm_or_si128(range, _mm_and_si128(below_26, _mm_set1_epi8(13)));
        const __m128i text = _mm_add_epi8(_mm_shuffle_epi8(offsets, range), sixes);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), text);
        out += 16;
    }
    return done;
}

// Decodes 16 characters into 12 bytes per step while 16 characters are left and 16 bytes
// can be stored; returns the characters decoded, a multiple of 16. `bad` gains BAD_GROUP for
// any character outside the alphabet.
__attribute__((target("ssse3"))) std::size_t decode_blocks(const char* in, std::size_t size,
                                                           unsigned char* out, std::size_t out_room,
                                                           std::uint32_t& bad) {
    const auto in_range = [](__m128i c, char low, char high) {
        return _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8(static_cast<char>(low - 1))),
                             _mm_cmplt_epi8(c, _mm_set1_epi8(static_cast<char>(high + 1))));
    };
    const __m128i pack = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    __m128i invalid = _mm_setzero_si128();
    std::size_t done = 0;
    for (; done + 16 <= size && out_room >= 16; done += 16, out += 12, out_room -= 12) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done));
        const __m128i upper = in_range(c, 'A', 'Z');
        const __m128i lower = in_range(c, 'a', 'z');
        const __m128i digit = in_range(c, '0', '9');
        const __m128i dash = _mm_cmpeq_epi8(c, _mm_set1_epi8('-'));
        const __m128i underscore = _mm_cmpeq_epi8(c, _mm_set1_epi8('_'));
        const __m128i valid = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(upper, lower), _mm_or_si128(digit, dash)), underscore);
        invalid = _mm_or_si128(invalid, _mm_andnot_si128(valid, _mm_set1_epi8(-1)));
        const __m128i offset =
            _mm_or_si128(_mm_or_si128(_mm_and_si128(upper, _mm_set1_epi8(-65)),
                                      _mm_and_si128(lower, _mm_set1_epi8(-71))),
                         _mm_or_si128(_mm_or_si128(_mm_and_si128(digit, _mm_set1_epi8(4)),
                                                   _mm_and_si128(dash, _mm_set1_epi8(17))),
                                      _mm_and_si128(underscore, _mm_set1_epi8(-32))));
        const __m128i sixes = _mm_add_epi8(c, offset);
        const __m128i pairs = _mm_maddubs_epi16(sixes, _mm_set1_epi32(0x01400140));
        const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(groups, pack));
    }
    if (_mm_movemask_epi8(invalid) != 0) {
        bad |= BAD_GROUP;
    }
    return done;
}
// All bytes of `c` that lie in low..high, as 0xFF.
__attribute__((target("avx2"), always_inline)) inline __m256i in_range_avx2(__m256i c, char low,
                                                                            char high) {
    return _mm256_and_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8(static_cast<char>(low - 1))),
                            _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(high + 1)), c));
}

// The same decoding, 32 characters into 24 bytes per step, while 32 bytes can be stored.
__attribute__((target("avx2"))) std::size_t decode_blocks_avx2(const char* in, std::size_t size,
                                                               unsigned char* out,
                                                               std::size_t out_room,
                                                               std::uint32_t& bad) {
    const __m256i pack = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2,
                                          1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i join_lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    __m256i invalid = _mm256_setzero_si256();
    std::size_t done = 0;
    for (; done + 32 <= size && out_room >= 32; done += 32, out += 24, out_room -= 24) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + done));
        const __m256i upper = in_range_avx2(c, 'A', 'Z');
        const __m256i lower = in_range_avx2(c, 'a', 'z');
        const __m256i digit = in_range_avx2(c, '0', '9');
        const __m256i dash = _mm256_cmpeq_epi8(c, _mm256_set1_epi8('-'));
        const __m256i underscore = _mm256_cmpeq_epi8(c, _mm256_set1_epi8('_'));
        const __m256i valid = _mm256_or_si256(
            _mm256_or_si256(_mm256_or_si256(upper, lower), _mm256_or_si256(digit, dash)),
            underscore);
        invalid = _mm256_or_si256(invalid, _mm256_andnot_si256(valid, _mm256_set1_epi8(-1)));
        const __m256i offset = _mm256_or_si256(
            _mm256_or_si256(_mm256_and_si256(upper, _mm256_set1_epi8(-65)),
                            _mm256_and_si256(lower, _mm256_set1_epi8(-71))),
            _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(digit, _mm256_set1_epi8(4)),
                                            _mm256_and_si256(dash, _mm256_set1_epi8(17))),
                            _mm256_and_si256(underscore, _mm256_set1_epi8(-32))));
        const __m256i sixes = _mm256_add_epi8(c, offset);
        const __m256i pairs = _mm256_maddubs_epi16(sixes, _mm256_set1_epi32(0x01400140));
        const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
        const __m256i packed =
            _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(groups, pack), join_lanes);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), packed);
    }
    if (!_mm256_testz_si256(invalid, invalid)) {
        bad |= BAD_GROUP;
    }
    return done;
}
#endif

}  // namespace

std::string base64url_encode(std::span<const unsigned char> bytes) {
    std::string text((bytes.size() + 2) / 3 * 4, '\0');
    char* out = text.data();
    std::size_t i = 0;
#ifdef SORVANE_BASE64_SSSE3
    if (have_ssse3()) {
        i = encode_blocks(bytes.data(), bytes.size(), out);
        out += i / 3 * 4;
    }
#endif
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group =
            (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        std::memcpy(out, PAIRS[group >> 12].data(), 2);
        std::memcpy(out + 2, PAIRS[group & 0xFFF].data(), 2);
        out += 4;
    }
    text.resize(static_cast<std::size_t>(out - text.data()));
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t group = std::uint32_t{bytes[i]} << 16;
        if (rest == 2) {
            group |= std::uint32_t{bytes[i + 1]} << 8;
        }
        text.push_back(ALPHABET[(group >> 18) & 63]);
        text.push_back(ALPHABET[(group >> 12) & 63]);
        text.push_back(rest == 2 ? ALPHABET[(group >> 6) & 63] : '=');
        text.push_back('=');
    }
    return text;
}

std::optional<std::size_t> base64url_decoded_size(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') {
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    }
    return text.size() / 4 * 3 - padding;
}

bool base64url_decode_into(std::string_view text, unsigned char* out) {
    const auto size = base64url_decoded_size(text);
    if (!size) {
        return false;
    }
    const std::size_t padding = text.size() / 4 * 3 - *size;
    // Every group but the last holds four characters of the alphabet and no padding.
    const std::size_t whole_groups_end = text.empty() ? 0 : text.size() - 4;
    std::uint32_t bad = 0;
    std::size_t i = 0;
#ifdef SORVANE_BASE64_SSSE3
    if (have_avx2()) {
        i = decode_blocks_avx2(text.data(), whole_groups_end, out, *size, bad);
        out += i / 4 * 3;
    }
    if (have_ssse3()) {
        const std::size_t more =
            decode_blocks(text.data() + i, whole_groups_end - i, out, *size - i / 4 * 3, bad);
        i += more;
        out += more / 4 * 3;
    }
#endif
    for (; i < whole_groups_end; i += 4) {
        const auto c = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
        const std::uint32_t group =
            SHIFTED[0][c(0)] | SHIFTED[1][c(1)] | SHIFTED[2][c(2)] | SHIFTED[3][c(3)];
        bad |= group;
        out[0] = static_cast<unsigned char>(group >> 16);
        out[1] = static_cast<unsigned char>(group >> 8);
        out[2] = static_cast<unsigned char>(group);
        out += 3;
    }
    if (bad & BAD_GROUP) {
        return false;
    }
    for (i = whole_groups_end; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        const std::size_t digits = last ? 4 - padding : 4;
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            std::uint8_t value = 0;
            if (k < digits) {
                value = DECODE[static_cast<unsigned char>(text[i + k])];
                if (value == INVALID) {
                    return false;
                }
            }
            group = (group << 6) | value;
        }
        *out++ = static_cast<unsigned char>(group >> 16);
        if (digits >= 3) {
            *out++ = static_cast<unsigned char>(group >> 8);
        }
        if (digits == 4) {
            *out++ = static_cast<unsigned char>(group);
        }
        // The bits below the last whole byte must be zero, or two texts would decode alike.
        if ((digits == 2 && (group & 0xFFFF) != 0) || (digits == 3 && (group & 0xFF) != 0)) {
            return false;
        }
    }
    return true;
}

std::optional<std::vector<unsigned char>> base64url_decode(std::string_view text) {
    const auto size = base64url_decoded_size(text);
    if (!size) {
        return std::nullopt;
    }
    std::vector<unsigned char> bytes(*size);
    if (!base64url_decode_into(text, bytes.data())) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace sorvane
