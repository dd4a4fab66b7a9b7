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

}  // namespace sorvane
