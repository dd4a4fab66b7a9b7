// URL-safe Base64: encoding always decodes back, and decoding is strict, so any text that
// decodes is the one canonical encoding of its bytes. The constant-time key coder agrees with
// it on the first 32 bytes and the first 44 characters of every input.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "vault/base64url.h"
#include "vault/key_text.h"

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

    if (size >= sorvane::KEY_BYTES) {
        const std::span<const unsigned char, sorvane::KEY_BYTES> key(data, sorvane::KEY_BYTES);
        std::string key_text(sorvane::KEY_TEXT_SIZE, '\0');
        sorvane::encode_key_text(
            key, std::span<char, sorvane::KEY_TEXT_SIZE>(key_text.data(), sorvane::KEY_TEXT_SIZE));
        FUZZ_CHECK(key_text == sorvane::base64url_encode(key));
    }
    if (size >= sorvane::KEY_TEXT_SIZE) {
        const std::string_view key_text = as_text.substr(0, sorvane::KEY_TEXT_SIZE);
        const auto expected = sorvane::base64url_decode(key_text);
        std::array<unsigned char, sorvane::KEY_BYTES> key{};
        const bool decoded = sorvane::decode_key_text(key_text, key);
        FUZZ_CHECK(decoded == (expected && expected->size() == sorvane::KEY_BYTES));
        FUZZ_CHECK(!decoded || std::equal(key.begin(), key.end(), expected->begin()));
    }
    return 0;
}
