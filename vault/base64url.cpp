#include "vault/base64url.h"

#include <array>
#include <cstdint>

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

}  // namespace

std::string base64url_encode(std::span<const unsigned char> bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group =
            (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        text.push_back(ALPHABET[(group >> 18) & 63]);
        text.push_back(ALPHABET[(group >> 12) & 63]);
        text.push_back(ALPHABET[(group >> 6) & 63]);
        text.push_back(ALPHABET[group & 63]);
    }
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
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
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
