// Base64 encodes and decodes long texts 16 or 32 characters per step; these cases cross every
// step boundary, against a plain one-character-at-a-time reference.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "vault/base64url.h"

namespace sorvane::testing {
namespace {

constexpr std::string_view ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string reference_encode(const std::vector<unsigned char>& bytes) {
    std::string text;
    std::uint32_t bits = 0;
    int count = 0;
    for (const unsigned char byte : bytes) {
        bits = (bits << 8) | byte;
        count += 8;
        while (count >= 6) {
            count -= 6;
            text.push_back(ALPHABET[(bits >> count) & 63]);
        }
    }
    if (count > 0) {
        text.push_back(ALPHABET[(bits << (6 - count)) & 63]);
    }
    while (text.size() % 4 != 0) {
        text.push_back('=');
    }
    return text;
}

std::vector<unsigned char> random_bytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<unsigned char> bytes(size);
    for (auto& byte : bytes) {
        byte = static_cast<unsigned char>(random());
    }
    return bytes;
}

TEST(Base64UrlLong, RoundTripsEveryLengthAcrossTheBlockSizes) {
    for (std::size_t size = 0; size < 200; ++size) {
        const auto bytes = random_bytes(size, static_cast<std::uint32_t>(size));
        const std::string text = base64url_encode(bytes);
        ASSERT_EQ(text, reference_encode(bytes)) << "size " << size;
        ASSERT_EQ(base64url_decode(text), bytes) << "size " << size;
        ASSERT_EQ(base64url_decoded_size(text), size);
        std::vector<unsigned char> into(size);
        ASSERT_TRUE(base64url_decode_into(text, into.data()));
        ASSERT_EQ(into, bytes);
    }
}

TEST(Base64UrlLong, EveryAlphabetCharacterDecodesInEveryLane) {
    // 64 characters in order, shifted through all 32 lanes of a step.
    for (std::size_t shift = 0; shift < 32; ++shift) {
        std::string text(shift % 4 == 0 ? 0 : 4 - shift % 4, 'A');
        text += std::string(shift, 'A');
        text += ALPHABET;
        text += "AAAA";
        text.resize(text.size() / 4 * 4);
        const auto bytes = base64url_decode(text);
        ASSERT_TRUE(bytes) << "shift " << shift;
        EXPECT_EQ(base64url_encode(*bytes), text) << "shift " << shift;
    }
}

TEST(Base64UrlLong, RefusesAForeignCharacterAtEveryPosition) {
    const std::string good = base64url_encode(random_bytes(150, 3));  // 200 characters
    // The standard alphabet's two, padding inside, the neighbours of each range, and bytes
    // that are negative as signed chars.
    const std::string foreign = "+/=@[`{,./:\x7F\x80\xFF ";
    for (const char bad : foreign) {
        for (std::size_t position = 0; position < good.size(); ++position) {
            std::string text = good;
            text[position] = bad;
            ASSERT_EQ(base64url_decode(text), std::nullopt)
                << "character " << int(static_cast<unsigned char>(bad)) << " at " << position;
            std::vector<unsigned char> into(*base64url_decoded_size(text));
            ASSERT_FALSE(base64url_decode_into(text, into.data()));
        }
    }
}

TEST(Base64UrlLong, KeepsThePaddingRulesOfTheLastGroupAfterALongText) {
    const std::string body = base64url_encode(random_bytes(96, 4));  // 128 characters, no padding
    EXPECT_TRUE(base64url_decode(body + "QQ=="));
    EXPECT_TRUE(base64url_decode(body + "QUE="));
    EXPECT_FALSE(base64url_decode(body + "QR=="));  // stray bits below the last byte
    EXPECT_FALSE(base64url_decode(body + "QUF="));
    EXPECT_FALSE(base64url_decode(body + "Q==="));
    EXPECT_FALSE(base64url_decode(body + "===="));
    EXPECT_FALSE(base64url_decode(body + "QQ="));  // not a multiple of four
    EXPECT_EQ(base64url_decoded_size(body + "QQ="), std::nullopt);
}

}  // namespace
}  // namespace sorvane::testing
