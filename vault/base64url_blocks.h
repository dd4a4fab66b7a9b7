// The two halves of the coder behind base64url.h: a scalar coder for any text, and vector
// coders for x86-64 that take long texts a block at a time. base64url.cpp joins them at one
// point, choosing the vector coders once for the processor it runs on.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#define SORVANE_BASE64_X86 1
#endif

namespace sorvane::base64url_detail {

// Set in a decoding's verdict by any character outside the alphabet.
inline constexpr std::uint32_t BAD_GROUP = 1u << 24;

// The scalar coder (base64url_scalar.cpp).

// Encodes `size` bytes with padding into (size + 2) / 3 * 4 characters.
void encode_scalar(const unsigned char* in, std::size_t size, char* out);

// Decodes groups of four characters of the alphabet (`size` a multiple of four) into
// size / 4 * 3 bytes; `bad` gains BAD_GROUP for any character outside the alphabet.
void decode_whole_groups(const char* in, std::size_t size, unsigned char* out, std::uint32_t& bad);

// Decodes the last group of four characters, `padding` of them "="; false when a character
// is outside the alphabet or bits below the last whole byte are set.
bool decode_last_group(const char* in, std::size_t padding, unsigned char* out);

// Vector coders of whole blocks from the start of a text; the scalar coder does the rest.
struct BlockCoders {
    // Returns the bytes encoded, a multiple of 3.
    std::size_t (*encode)(const unsigned char* in, std::size_t size, char* out) = nullptr;
    // Decodes while `out_room` bytes can be stored; returns the characters decoded, a multiple
    // of 4. `bad` gains BAD_GROUP for any character outside the alphabet.
    std::size_t (*decode)(const char* in, std::size_t size, unsigned char* out,
                          std::size_t out_room, std::uint32_t& bad) = nullptr;
};

#ifdef SORVANE_BASE64_X86
// The fastest block coders this processor runs (base64url_x86.cpp); none without SSSE3.
BlockCoders x86_block_coders();
#endif

}  // namespace sorvane::base64url_detail
