#include "vault/key_text.h"

#include <cstdint>

namespace sorvane {
namespace {

// All ones when a < b, else zero; a and b below 2^31. A subtraction and a shift, never a
// comparison the compiler could turn into a branch.
constexpr std::uint32_t all_ones_if_less(std::uint32_t a, std::uint32_t b) {
    return 0u - ((a - b) >> 31);
}

constexpr std::uint32_t all_ones_if_in(std::uint32_t c, std::uint32_t low, std::uint32_t high) {
    return ~all_ones_if_less(c, low) & all_ones_if_less(c, high + 1);
}

constexpr std::uint32_t all_ones_if_equal(std::uint32_t a, std::uint32_t b) {
    return all_ones_if_less(a ^ b, 1);
}

// The character for six bits: 'A' plus the value, moved on by the gaps between the ranges
// A-Z, a-z, 0-9, '-' and '_' that the value lies past.
char six_bits_to_char(std::uint32_t six) {
    std::uint32_t c = six + 'A';
    c += ~all_ones_if_less(six, 26) & ('a' - 'A' - 26);
    c -= ~all_ones_if_less(six, 52) & ('a' - 26 - ('0' - 52));
    c -= ~all_ones_if_less(six, 62) & ('0' - 52 + 62 - '-');
    c += ~all_ones_if_less(six, 63) & ('_' - '-' - 1);
    return static_cast<char>(c);
}

// The six bits of a character of the alphabet; `bad` gains ones for any other character.
std::uint32_t char_to_six_bits(char character, std::uint32_t& bad) {
    const std::uint32_t c = static_cast<unsigned char>(character);
    const std::uint32_t upper = all_ones_if_in(c, 'A', 'Z');
    const std::uint32_t lower = all_ones_if_in(c, 'a', 'z');
    const std::uint32_t digit = all_ones_if_in(c, '0', '9');
    const std::uint32_t dash = all_ones_if_equal(c, '-');
    const std::uint32_t underscore = all_ones_if_equal(c, '_');
    bad |= ~(upper | lower | digit | dash | underscore);
    return (upper & (c - 'A')) | (lower & (c - 'a' + 26)) | (digit & (c - '0' + 52)) | (dash & 62) |
           (underscore & 63);
}

}  // namespace

void encode_key_text(std::span<const unsigned char, KEY_BYTES> key,
                     std::span<char, KEY_TEXT_SIZE> text) {
    std::size_t out = 0;
    std::size_t i = 0;
    for (; i + 3 <= KEY_BYTES; i += 3) {
        const std::uint32_t group = (std::uint32_t{key[i]} << 16) |
                                    (std::uint32_t{key[i + 1]} << 8) | std::uint32_t{key[i + 2]};
        for (int shift = 18; shift >= 0; shift -= 6) {
            text[out++] = six_bits_to_char((group >> shift) & 63);
        }
    }
    // 32 bytes leave two for a last group of three characters and one "=".
    const std::uint32_t group = (std::uint32_t{key[i]} << 16) | (std::uint32_t{key[i + 1]} << 8);
    text[out++] = six_bits_to_char((group >> 18) & 63);
    text[out++] = six_bits_to_char((group >> 12) & 63);
    text[out++] = six_bits_to_char((group >> 6) & 63);
    text[out] = '=';
}

bool decode_key_text(std::string_view text, std::span<unsigned char, KEY_BYTES> key) {
    if (text.size() != KEY_TEXT_SIZE) {
        return false;
    }
    std::uint32_t bad = 0;
    std::size_t in = 0;
    std::size_t out = 0;
    for (; out + 3 <= KEY_BYTES; out += 3) {
        std::uint32_t group = 0;
        for (int k = 0; k < 4; ++k) {
            group = (group << 6) | char_to_six_bits(text[in++], bad);
        }
        key[out] = static_cast<unsigned char>(group >> 16);
        key[out + 1] = static_cast<unsigned char>(group >> 8);
        key[out + 2] = static_cast<unsigned char>(group);
    }
    std::uint32_t group = 0;
    for (int k = 0; k < 3; ++k) {
        group = (group << 6) | char_to_six_bits(text[in++], bad);
    }
    group <<= 6;
    key[out] = static_cast<unsigned char>(group >> 16);
    key[out + 1] = static_cast<unsigned char>(group >> 8);
    // The two bits below the last byte must be zero, or two texts would give one key; the
    // last character is the padding.
    bad |= group & 0xFF;
    bad |= ~all_ones_if_equal(static_cast<unsigned char>(text[in]), '=');
    return bad == 0;
}

}  // namespace sorvane
