// The text of a 32-byte Fernet key, URL-safe Base64 with padding (44 characters), coded in
// time that does not depend on the key: no table is indexed and no branch is taken by a key
// bit. The notes' long tokens go through the faster table and vector coder of base64url.h.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace sorvane {

inline constexpr std::size_t KEY_BYTES = 32;
inline constexpr std::size_t KEY_TEXT_SIZE = 44;

void encode_key_text(std::span<const unsigned char, KEY_BYTES> key,
                     std::span<char, KEY_TEXT_SIZE> text);

// True, with the key's bytes in `key`, for exactly the texts that base64url_decode turns into
// 32 bytes; false otherwise, and `key` then holds bytes of no meaning that the caller wipes.
[[nodiscard]] bool decode_key_text(std::string_view text, std::span<unsigned char, KEY_BYTES> key);

}  // namespace sorvane
