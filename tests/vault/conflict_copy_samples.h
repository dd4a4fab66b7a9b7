// Vaults and copies for the tests of the merge of conflict copies: tokens that start as Fernet
// tokens do, with times of their own, and vault text as saves write it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vault/vault_file.h"

namespace sorvane::testing {

inline std::filesystem::path utf8_path(std::string_view name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

// A token that starts as a Fernet token does: version 0x80, `seconds` as eight bytes
// big-endian, then `tail` bytes standing for the rest; base64url without padding.
inline std::string fake_token(std::uint64_t seconds, std::string_view tail) {
    std::string bytes(1, '\x80');
    for (int shift = 56; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<char>((seconds >> shift) & 0xFF));
    }
    bytes += tail;
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    std::uint32_t buffer = 0;
    int held = 0;
    for (const char c : bytes) {
        buffer = (buffer << 8) | static_cast<unsigned char>(c);
        held += 8;
        while (held >= 6) {
            held -= 6;
            text.push_back(alphabet[(buffer >> held) & 0x3F]);
        }
    }
    if (held > 0) {
        text.push_back(alphabet[(buffer << (6 - held)) & 0x3F]);
    }
    return text;
}

// 2027-01-03 12:33:14 UTC and a day later.
constexpr std::uint64_t BANK_TIME = 1798979594;
inline const std::string BANK_TOKEN = fake_token(BANK_TIME, "bank of this side");
inline const std::string OTHER_BANK_TOKEN = fake_token(BANK_TIME + 86400, "bank of the other side");
inline const std::string MAIL_TOKEN = fake_token(BANK_TIME + 60, "mail");

inline std::string vault_text(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string text;
    for (const auto& [title, token] : entries) {
        text += entry_text(title, token);
    }
    return text;
}

inline constexpr std::string_view SYNCTHING_COPY =
    "secretfile.sync-conflict-20270103-123319-FMV2HI5.txt";

}  // namespace sorvane::testing
