// URL-safe Base64: encoding always decodes back, and decoding is strict, so any text that
// decodes is the one canonical encoding of its bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "vault/base64url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const unsigned char> bytes(data, size);
    const std::string text = sorvane::base64url_encode(bytes);
    FUZZ_CHECK(text.size() == (size + 2) / 3 * 4);
    const auto round_trip = sorvane::base64url_decode(text);
    FUZZ_CHECK(round_trip &&
               std::equal(round_trip->begin(), round_trip->end(), bytes.begin(), bytes.end()));

    const std::string_view as_text(reinterpret_cast<const char*>(data), size);
    if (const auto decoded = sorvane::base64url_decode(as_text)) {
        FUZZ_CHECK(sorvane::base64url_encode(*decoded) == as_text);
    }
    return 0;
}
