/*
 * Holds the URL-safe Base64 coder to a single accepted text for given bytes. Fixed tables list
 * texts that must decode and texts that must yield nullopt, and random bytes then go through both
 * directions. The encoder is also compared with OpenSSL's, so an encoder and a decoder sharing a
 * mistake cannot pass merely by undoing each other.
 */
#include "vault/base64url.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::testing {
namespace {

using namespace std::string_view_literals;
using Bytes = std::vector<unsigned char>;

// OpenSSL's standard Base64 with the two URL-safe letters swapped in: an encoder written
// by someone else to compare against.
std::string openssl_base64url(const Bytes& bytes) {
    // Four characters for each started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock writes at the end: 4 bytes need 4 * 2 + 1 = 9.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                       static_cast<int>(bytes.size()));
    // The returned length leaves out the NUL, so this cuts it off.
    text.resize(static_cast<std::size_t>(length));
    std::replace(text.begin(), text.end(), '+', '-');
    std::replace(text.begin(), text.end(), '/', '_');
    return text;
}

// The stray-bit rows have good letters and padding but bits set that no byte uses. One byte fills
// two letters with four bits to spare: Q is 010000, R is 010001, so QR== would decode to the same
// 'A' as QQ== if those bits were ignored. The NUL row needs its sv suffix, or the text would end
// before the NUL.
TEST(Base64Url, RefusesEverythingButTheCanonicalForm) {
    const struct {
        const char* what;
        std::string_view text;
    } cases[] = {
        {"standard alphabet +", "ab+d"},
        {"standard alphabet /", "ab/d"},
        {"space inside", "QU J"},
        {"space before", " QUJD"},
        {"space after", "QUJD    "},
        {"line end after", "QUJD\n"},
        {"CR LF after", "QUJDQQ==\r\n"},
        {"line ends filling a group", "QUJD\n\n\n\n"},
        {"line end in place of padding", "QUJDQQ=\n"},
        {"tab inside", "QU\tJ"},
        {"missing padding, one byte", "QQ"},
        {"missing padding, two bytes", "QUI"},
        {"one character", "Q"},
        {"missing padding after a group", "QUJDQQ"},
        {"extra padding, one byte", "QQ==="},
        {"extra padding, two bytes", "QUI=="},
        {"extra padding, whole group", "QUJD===="},
        {"padding only", "===="},
        {"three padding characters", "A==="},
        {"lone padding", "="},
        {"padding in the middle", "QQ==QUJD"},
        {"padding as second character", "Q=JD"},
        {"padding as third of four", "QU=D"},
        {"padding before a letter", "QQ=A"},
        {"padding first", "=QUJ"},
        {"stray low bits, one byte", "QR=="},
        {"stray low bits, one byte, all set", "__=="},
        {"stray low bits, two bytes", "QUJ="},
        {"stray low bits, two bytes, all set", "___="},
        {"trailing letter", "QQ==A"},
        {"trailing group", "QQ==AAAA"},
        {"trailing padding", "QUJD="},
        {"NUL byte", "QUJ\0"sv},
        {"non-ASCII byte", "QUJ\xC3"},
        {"non-ASCII letter", "QU\xC3\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(base64url_decode(c.text), std::nullopt);
    }
}

// Each row is checked in both directions. In "-_-_" the letters stand for 62, 63, 62, 63, whose 24
// bits regroup into FB FF BF.
TEST(Base64Url, DecodesTheCanonicalForm) {
    const struct {
        std::string_view text;
        Bytes bytes;
    } cases[] = {
        {"", {}},
        {"QQ==", {'A'}},
        {"QUI=", {'A', 'B'}},
        {"QUJD", {'A', 'B', 'C'}},
        {"QUJDRA==", {'A', 'B', 'C', 'D'}},
        {"AAAA", {0, 0, 0}},
        {"AAE=", {0x00, 0x01}},
        {"_w==", {0xFF}},
        {"__8=", {0xFF, 0xFF}},
        {"____", {0xFF, 0xFF, 0xFF}},
        {"-_-_", {0xFB, 0xFF, 0xBF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(base64url_decode(c.text), c.bytes);
        EXPECT_EQ(base64url_encode(c.bytes), c.text);
    }
}

// The fixed seed repeats the same bytes on each run, and the lengths cover all three remainders
// modulo 3, which decide the padding.
TEST(Base64Url, RoundTripsEveryLengthUpTo64) {
    std::mt19937 random(20240517);
    std::uniform_int_distribution<int> byte(0, 255);
    for (std::size_t length = 0; length <= 64; ++length) {
        SCOPED_TRACE(length);
        Bytes bytes(length);
        for (auto& b : bytes) {
            b = static_cast<unsigned char>(byte(random));
        }
        const std::string text = base64url_encode(bytes);
        EXPECT_EQ(text, openssl_base64url(bytes));
        EXPECT_EQ(base64url_decode(text), bytes);
    }
}

}  // namespace
}  // namespace sorvane::testing
