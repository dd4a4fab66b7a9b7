// Long notes make tokens of tens of megabytes, so whole blocks go through SSSE3 or AVX2 where
// the processor has them (the scheme of Mula and Lemire, with the URL-safe alphabet): 16 or 32
// characters per step instead of four.
#include "vault/base64url_blocks.h"

#ifdef SORVANE_BASE64_X86
#include <immintrin.h>

namespace sorvane::base64url_detail {
namespace {

// Encodes 12 bytes into 16 characters per step while 16 bytes can be read; returns the
// number of bytes encoded, a multiple of 12.
__attribute__((target("ssse3"))) std::size_t encode_blocks(const unsigned char* in,
                                                           std::size_t size, char* out) {
    // Each three input bytes b0 b1 b2 become the four bytes b1 b0 b2 b1. Read as little-endian
    // 16-bit words these are b0:b1 and b1:b2, so each of the four six-bit fields lies whole inside
    // one word.
    const __m128i spread = _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    // Offsets from a character's six bits to its letter, chosen by range (see below).
    const __m128i offsets =
        _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                      '0' - 52, '0' - 52, '0' - 52, '0' - 52, '-' - 62, '_' - 63, 'A', 0, 0);
    std::size_t done = 0;
    // A step reads 16 bytes but uses 12, so the bound is on the read. With 28 bytes, steps start
    // at 0 and 12, and the last 4 bytes are left to the caller.
    for (; done + 16 <= size; done += 12) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done));
        block = _mm_shuffle_epi8(block, spread);
        // The multiplications act as a different shift for each word. Here the first field moves
        // right by 10 into byte 0 and the third right by 6 into byte 2 of its four.
        const __m128i high = _mm_mulhi_epu16(_mm_and_si128(block, _mm_set1_epi32(0x0fc0fc00)),
                                             _mm_set1_epi32(0x04000040));
        // The second field moves left by 4 into byte 1, and the fourth left by 8 into byte 3.
        const __m128i low = _mm_mullo_epi16(_mm_and_si128(block, _mm_set1_epi32(0x003f03f0)),
                                            _mm_set1_epi32(0x01000010));
        const __m128i sixes = _mm_or_si128(high, low);
        // 0 for 26..51, 1..12 for 52..63, 13 for 0..25.
        __m128i range = _mm_subs_epu8(sixes, _mm_set1_epi8(51));
        // The saturating subtraction gives 0 for both letter ranges, so this mask tells them
        // apart. Value 5 gets index 13 and becomes 'A' + 5 = 'F'; value 30 keeps index 0 and
        // becomes 'a' + 4 = 'e'; value 62 gets index 11 and becomes '-'.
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
    // The comparison is signed, so bytes from 0x80 up count as negative and fall below every
    // range.
    const auto in_range = [](__m128i c, char low, char high) {
        return _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8(static_cast<char>(low - 1))),
                             _mm_cmplt_epi8(c, _mm_set1_epi8(static_cast<char>(high + 1))));
    };
    // Each 24-bit group lies low byte first in its 32-bit lane. This turns its three bytes round
    // and closes the gaps; the -1 entries put zeros in the last four bytes.
    const __m128i pack = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    __m128i invalid = _mm_setzero_si128();
    std::size_t done = 0;
    // Each store writes 16 bytes though only 12 count, so the room is checked for 16; the next
    // step overwrites the four zeros. With exactly 24 bytes of room for 32 characters, one step
    // runs and 16 characters are left over.
    for (; done + 16 <= size && out_room >= 16; done += 16, out += 12, out_room -= 12) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done));
        const __m128i upper = in_range(c, 'A', 'Z');
        const __m128i lower = in_range(c, 'a', 'z');
        const __m128i digit = in_range(c, '0', '9');
        const __m128i dash = _mm_cmpeq_epi8(c, _mm_set1_epi8('-'));
        const __m128i underscore = _mm_cmpeq_epi8(c, _mm_set1_epi8('_'));
        const __m128i valid = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(upper, lower), _mm_or_si128(digit, dash)), underscore);
        // Faults are gathered here and looked at once after the loop, so output is written even
        // for blocks with a bad character.
        invalid = _mm_or_si128(invalid, _mm_andnot_si128(valid, _mm_set1_epi8(-1)));
        // The ranges don't overlap, so at most one term is nonzero for a character: 'a' is 97 - 71
        // = 26, '0' is 48 + 4 = 52, '-' is 45 + 17 = 62, '_' is 95 - 32 = 63.
        const __m128i offset =
            _mm_or_si128(_mm_or_si128(_mm_and_si128(upper, _mm_set1_epi8(-65)),
                                      _mm_and_si128(lower, _mm_set1_epi8(-71))),
                         _mm_or_si128(_mm_or_si128(_mm_and_si128(digit, _mm_set1_epi8(4)),
                                                   _mm_and_si128(dash, _mm_set1_epi8(17))),
                                      _mm_and_si128(underscore, _mm_set1_epi8(-32))));
        const __m128i sixes = _mm_add_epi8(c, offset);
        // Joins neighbours as first * 64 + second, then pairs as first * 4096 + second. "TWFu" is
        // 19, 22, 5, 46, which gives 1238 and 366, then 0x4D616E, the bytes of "Man".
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
    // AVX2 has only a greater-than comparison for bytes, so the upper bound is tested with its
    // operands swapped.
    return _mm256_and_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8(static_cast<char>(low - 1))),
                            _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(high + 1)), c));
}

// The same decoding, 32 characters into 24 bytes per step, while 32 bytes can be stored.
__attribute__((target("avx2"))) std::size_t decode_blocks_avx2(const char* in, std::size_t size,
                                                               unsigned char* out,
                                                               std::size_t out_room,
                                                               std::uint32_t& bad) {
    // The byte shuffle works within each 128-bit lane, so the pattern is given twice and each lane
    // ends in four zeros.
    const __m256i pack = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2,
                                          1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    // Moves the upper lane's 12 bytes up against the lower lane's, so that the 24 decoded bytes
    // are contiguous and the eight zeros come last.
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

// The narrower loop takes on what the wider one leaves, for want of characters or of room. For 64
// characters and 48 bytes of room, AVX2 does 32, SSSE3 does 16 more, and 16 remain for the caller.
// Both add to the same `bad`.
std::size_t decode_blocks_avx2_then_ssse3(const char* in, std::size_t size, unsigned char* out,
                                          std::size_t out_room, std::uint32_t& bad) {
    const std::size_t done = decode_blocks_avx2(in, size, out, out_room, bad);
    // Exact, since `done` is a multiple of 32: 32 characters make 24 bytes.
    const std::size_t written = done / 4 * 3;
    return done + decode_blocks(in + done, size - done, out + written, out_room - written, bad);
}

}  // namespace

// The coders are compiled for instruction sets the processor may lack, so they must be reached
// only through the choice made here at run time. SSSE3 is tested first because the AVX2 choice
// also uses SSSE3 code, for encoding and for the end of decoding.
BlockCoders x86_block_coders() {
    if (!__builtin_cpu_supports("ssse3")) {
        return {};
    }
    if (__builtin_cpu_supports("avx2")) {
        return {encode_blocks, decode_blocks_avx2_then_ssse3};
    }
    return {encode_blocks, decode_blocks};
}

}  // namespace sorvane::base64url_detail
#endif
