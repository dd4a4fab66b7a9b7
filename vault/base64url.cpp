#include "vault/base64url.h"

#include <array>
#include <cstdint>
#include <cstring>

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

}  // namespace

std::string base64url_encode(std::span<const unsigned char> bytes) {
    std::string text((bytes.size() + 2) / 3 * 4, '\0');
    char* out = text.data();
    std::size_t i = 0;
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

std::optional<std::vector<unsigned char>> base64url_decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') {
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    }
    std::vector<unsigned char> bytes(text.size() / 4 * 3);
    unsigned char* out = bytes.data();
    // Every group but the last holds four characters of the alphabet and no padding.
    const std::size_t whole_groups_end = text.empty() ? 0 : text.size() - 4;
    std::uint32_t bad = 0;
    for (std::size_t i = 0; i < whole_groups_end; i += 4) {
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
        return std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>(out - bytes.data()));
    for (std::size_t i = whole_groups_end; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        const std::size_t digits = last ? 4 - padding : 4;
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            std::uint8_t value = 0;
            if (k < digits) {
                value = DECODE[static_cast<unsigned char>(text[i + k])];
                if (value == INVALID) {
                    return std::nullopt;
                }
            }
            group = (group << 6) | value;
        }
        bytes.push_back(static_cast<unsigned char>(group >> 16));
        if (digits >= 3) {
            bytes.push_back(static_cast<unsigned char>(group >> 8));
        }
        if (digits == 4) {
            bytes.push_back(static_cast<unsigned char>(group));
        }
        // The bits below the last whole byte must be zero, or two texts would decode alike.
        if ((digits == 2 && (group & 0xFFFF) != 0) || (digits == 3 && (group & 0xFF) != 0)) {
            return std::nullopt;
        }
    }
    return bytes;
}

}  // namespace sorvane
