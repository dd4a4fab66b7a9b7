// URL-safe Base64 (RFC 4648, alphabet with "-" and "_") with "=" padding.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

std::string base64url_encode(std::span<const unsigned char> bytes);

// Strict: only the URL-safe alphabet, a length that is a multiple of four, exactly the
// canonical padding, and no stray bits in the last character. Anything else is nullopt, so a
// damaged token never decodes to other bytes.
std::optional<std::vector<unsigned char>> base64url_decode(std::string_view text);

// The same decoding into a buffer the caller owns, for long tokens that should not be
// zero-filled first. base64url_decoded_size gives the buffer's size (nullopt for a length
// that is not a multiple of four); base64url_decode_into is false wherever base64url_decode
// is nullopt, and may have written into `out` by then.
std::optional<std::size_t> base64url_decoded_size(std::string_view text);
bool base64url_decode_into(std::string_view text, unsigned char* out);

}  // namespace sorvane
