// The scalar coder: tables of the alphabet, three bytes or four characters per step.
#include <array>
#include <cstring>
#include <string_view>

#include "vault/base64url_blocks.h"

namespace sorvane::base64url_detail {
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
// character outside the alphabet setting BAD_GROUP, so one OR gives the group and its verdict.
constexpr std::array<std::uint32_t, 256> make_shifted_table(unsigned shift) {
    std::array<std::uint32_t, 256> table{};
    for (std::size_t c = 0; c < table.size(); ++c) {
        table[c] = DECODE[c] == INVALID ? BAD_GROUP : std::uint32_t{DECODE[c]} << shift;
    }
    return table;
}

constexpr std::array<std::array<std::uint32_t, 256>, 4> SHIFTED = {
    make_shifted_table(18), make_shifted_table(12), make_shifted_table(6), make_shifted_table(0)};

}  // namespace

void encode_scalar(const unsigned char* in, std::size_t size, char* out) {
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const std::uint32_t group =
            (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
        std::memcpy(out, PAIRS[group >> 12].data(), 2);
        std::memcpy(out + 2, PAIRS[group & 0xFFF].data(), 2);
        out += 4;
    }
    const std::size_t rest = size - i;
    if (rest > 0) {
        std::uint32_t group = std::uint32_t{in[i]} << 16;
        if (rest == 2) {
            group |= std::uint32_t{in[i + 1]} << 8;
        }
        out[0] = ALPHABET[(group >> 18) & 63];
        out[1] = ALPHABET[(group >> 12) & 63];
        out[2] = rest == 2 ? ALPHABET[(group >> 6) & 63] : '=';
        out[3] = '=';
    }
}

void decode_whole_groups(const char* in, std::size_t size, unsigned char* out, std::uint32_t& bad) {
    for (std::size_t i = 0; i < size; i += 4) {
        const auto c = [&](std::size_t k) { return static_cast<unsigned char>(in[i + k]); };
        const std::uint32_t group =
            SHIFTED[0][c(0)] | SHIFTED[1][c(1)] | SHIFTED[2][c(2)] | SHIFTED[3][c(3)];
        bad |= group;
        out[0] = static_cast<unsigned char>(group >> 16);
        out[1] = static_cast<unsigned char>(group >> 8);
        out[2] = static_cast<unsigned char>(group);
        out += 3;
    }
}

bool decode_last_group(const char* in, std::size_t padding, unsigned char* out) {
    const std::size_t digits = 4 - padding;
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        std::uint8_t value = 0;
        if (k < digits) {
            value = DECODE[static_cast<unsigned char>(in[k])];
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
        *out = static_cast<unsigned char>(group);
    }
    // The bits below the last whole byte must be zero, or two texts would decode alike.
    return !((digits == 2 && (group & 0xFFFF) != 0) || (digits == 3 && (group & 0xFF) != 0));
}

}  // namespace sorvane::base64url_detail
