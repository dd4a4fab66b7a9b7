// The constant-time coder of key texts against the table coder every token goes through: the
// same text for any key, and the same verdict and bytes for any text.
#include "vault/key_text.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "vault/base64url.h"

namespace sorvane::testing {
namespace {

using Key = std::array<unsigned char, KEY_BYTES>;

std::string key_text(const Key& key) {
    std::string text(KEY_TEXT_SIZE, '\0');
    encode_key_text(key, std::span<char, KEY_TEXT_SIZE>(text.data(), KEY_TEXT_SIZE));
    return text;
}

// Keys that put every value of six bits at every place of the text: all bytes alike, then
// random keys.
std::vector<Key> sample_keys() {
    std::vector<Key> keys;
    for (int byte = 0; byte < 256; ++byte) {
        Key key;
        key.fill(static_cast<unsigned char>(byte));
        keys.push_back(key);
    }
    std::mt19937 random(2024);
    for (int i = 0; i < 2000; ++i) {
        Key key;
        for (auto& byte : key) {
            byte = static_cast<unsigned char>(random());
        }
        keys.push_back(key);
    }
    return keys;
}

TEST(KeyText, EncodesEveryKeyAsTheTableCoderDoes) {
    for (const Key& key : sample_keys()) {
        ASSERT_EQ(key_text(key), base64url_encode(key));
    }
}

TEST(KeyText, DecodesEveryCharacterAtEveryPlaceAsTheTableCoderDoes) {
    const std::string good = key_text(sample_keys()[300]);
    for (std::size_t place = 0; place < KEY_TEXT_SIZE; ++place) {
        for (int c = 0; c < 256; ++c) {
            std::string text = good;
            text[place] = static_cast<char>(c);
            const auto expected = base64url_decode(text);
            const bool expected_key = expected && expected->size() == KEY_BYTES;
            Key key{};
            ASSERT_EQ(decode_key_text(text, key), expected_key) << "place " << place << ", " << c;
            if (expected_key) {
                ASSERT_TRUE(std::equal(key.begin(), key.end(), expected->begin()));
            }
        }
    }
}

TEST(KeyText, RefusesEveryOtherLength) {
    const std::string good = key_text(sample_keys()[7]);
    for (const std::string& text :
         {std::string(), good.substr(0, 43), good + "=", good + "AAAA", good.substr(0, 40),
          base64url_encode(std::vector<unsigned char>(31, 1)),
          base64url_encode(std::vector<unsigned char>(33, 1))}) {
        Key key{};
        EXPECT_FALSE(decode_key_text(text, key)) << text;
    }
}

}  // namespace
}  // namespace sorvane::testing
