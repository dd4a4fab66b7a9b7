/*
 * Checks how Fernet keys come from master keys and how notes are sealed into tokens and opened
 * again. The tests read a token by byte offsets: version at 0, time at 1, IV at 9, ciphertext from
 * 25 and a 32-byte HMAC at the end, so 57 bytes besides the ciphertext. Refusal tests either
 * damage a token that Fernet sealed or build one with OpenSSL through token_with_padding and
 * assembled_token. The bulk tests feed their damaged tokens to Refusals, whose check has to come
 * after the last try because it does the reporting.
 */
#include "vault/sealing.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "tests/support/opened.h"
#include "vault/base64url.h"

namespace sorvane::testing {
namespace {

using namespace std::string_view_literals;
using Bytes = std::vector<unsigned char>;
using RawKey = std::array<unsigned char, 32>;

// The padding sign is included, so the test that swaps characters also tries '=' in the middle of
// a token.
constexpr std::string_view TOKEN_ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_=";

// A text that does not decode fails the test but does not stop it: the caller gets an empty
// vector, so check the size before indexing into the result.
Bytes decoded(std::string_view text) {
    auto bytes = base64url_decode(text);
    EXPECT_TRUE(bytes.has_value()) << text;
    return bytes.value_or(Bytes{});
}

std::string encoded(const Bytes& bytes) {
    return base64url_encode(bytes);
}

Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Signing key 0x00..0x0F, encryption key 0x10..0x1F.
RawKey counting_key() {
    RawKey key{};
    // The two halves differ, so a Fernet that mixed up the signing and encryption keys could not
    // open the hand-made tokens.
    for (std::size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<unsigned char>(i);
    }
    return key;
}

// Replaces the clock alone; the random source stays the system's, so IVs still differ between
// seals.
SealingSources clock_at(std::uint64_t now) {
    SealingSources sources = SealingSources::system();
    sources.now_seconds = [now] { return now; };
    return sources;
}

// How opening `token` ended: "refused", or what came out instead.
std::string outcome(const Fernet& fernet, std::string_view token) {
    // An exception is turned into text of its own, so a decrypt that throws does not pass for a
    // refusal. PrintToString quotes the note, which keeps an empty one visible as "".
    try {
        const auto note = opened(fernet, token);
        return note ? "opened to " + ::testing::PrintToString(*note) : "refused";
    } catch (const std::exception& error) {
        return std::string("threw ") + error.what();
    }
}

// Collects the tokens that are not refused, so a loop over thousands of
// damaged tokens reports the few that got through instead of thousands of lines.
class Refusals {
  public:
    // Keeps a reference, so the Fernet must outlive this object.
    explicit Refusals(const Fernet& fernet) : fernet_(fernet) {}

    void expect_refused(std::string_view token, const std::string& how) {
        ++tried_;
        const std::string result = outcome(fernet_, token);
        // Keeps the first ten failures only; tried_ still counts the rest.
        if (result != "refused" && failures_.size() < 10) {
            failures_.push_back(how + ": " + result);
        }
    }

    void check() const {
        // A loop that never ran would leave no failures either, so an empty run must fail here.
        EXPECT_GT(tried_, 0u);
        std::string report;
        for (const auto& failure : failures_) {
            report += failure + "\n";
        }
        EXPECT_TRUE(failures_.empty()) << report;
    }

  private:
    const Fernet& fernet_;
    std::size_t tried_ = 0;
    std::vector<std::string> failures_;
};

// Both helpers below take their IV from here and must go on doing so: token_with_padding encrypts
// with it and assembled_token writes it into the token. If they differed, the first block would
// decrypt to other bytes.
std::array<unsigned char, 16> fixed_iv() {
    std::array<unsigned char, 16> iv{};
    for (std::size_t i = 0; i < iv.size(); ++i) {
        iv[i] = static_cast<unsigned char>(0xA0 + i);
    }
    return iv;
}

// A token assembled here from its fields, with a correct HMAC under the signing key, so
// that whatever else is wrong with it is the only thing wrong.
std::string assembled_token(const RawKey& key, unsigned char version, const Bytes& ciphertext) {
    Bytes token{version, 0, 0, 0, 0, 0x65, 0x4F, 0x1E, 0x00};  // any fixed time will do
    const auto iv = fixed_iv();
    token.insert(token.end(), iv.begin(), iv.end());
    token.insert(token.end(), ciphertext.begin(), ciphertext.end());
    std::array<unsigned char, 32> mac{};
    unsigned int mac_size = 0;
    // The HMAC is taken before it is appended, over version, time, IV and ciphertext, with just
    // the first 16 key bytes, the signing half.
    EXPECT_NE(HMAC(EVP_sha256(), key.data(), 16, token.data(), token.size(), mac.data(), &mac_size),
              nullptr);
    EXPECT_EQ(mac_size, mac.size());
    token.insert(token.end(), mac.begin(), mac.end());
    return encoded(token);
}

// AES-128-CBC under the encryption key with OpenSSL's padding turned off: `plain` must
// already be whole blocks, and its last bytes are the padding the test wants to show.
std::string token_with_padding(const RawKey& key, const Bytes& plain) {
    const auto iv = fixed_iv();
    // One block more than the plain text, the room OpenSSL asks callers to leave for its output.
    Bytes ciphertext(plain.size() + 16);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0;
    int final_written = 0;
    // The chain stops at the first call that fails, and the context is freed after it either way.
    // With padding off, EVP_EncryptFinal_ex fails on a partial block, so a test case of the wrong
    // length shows up here instead of as a refusal.
    const bool ok =
        context &&
        EVP_EncryptInit_ex(context, EVP_aes_128_cbc(), nullptr, key.data() + 16, iv.data()) &&
        EVP_CIPHER_CTX_set_padding(context, 0) &&
        EVP_EncryptUpdate(context, ciphertext.data(), &written, plain.data(),
                          static_cast<int>(plain.size())) &&
        EVP_EncryptFinal_ex(context, ciphertext.data() + written, &final_written);
    EVP_CIPHER_CTX_free(context);
    EXPECT_TRUE(ok);
    ciphertext.resize(static_cast<std::size_t>(written + final_written));
    EXPECT_EQ(ciphertext.size(), plain.size());
    return assembled_token(key, 0x80, ciphertext);
}

// Appends the padding as given, right or wrong. The lengths must add up to whole blocks, as
// "hello" with 11 bytes makes 16.
Bytes with_padding(std::string_view text, const Bytes& padding) {
    Bytes bytes = bytes_of(text);
    bytes.insert(bytes.end(), padding.begin(), padding.end());
    return bytes;
}

// The rows with a space or tab show that the master key is hashed untrimmed.
TEST(GenerateKey, IsTheSha256DigestOfTheMasterKeyBytes) {
    // Digests from `printf %s KEY | openssl dgst -sha256 -binary | basenc --base64url`.
    const struct {
        std::string_view master_key;
        std::string_view key;
    } cases[] = {
        {"", "47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU="},
        {"abc", "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0="},
        {"abc ", "VIhhPEKw001g96qelL4xej7hAqK72RzMc8x5-8ImmVU="},
        {" abc", "2Sscs6MhR7hqTbBkfkv27abPFg_TstomTFsIjJ-cy_o="},
        {"abc\t", "jbTfeyYI0g90x7TSxuvhFHWuPabmWFOr0PQzUobkSb8="},
        {"correct horse battery staple", "xLvLH77JnWW_WdhcjLYu4tuWPw_hBvSD2a-nO9Tjmoo="},
        // "pässwörd" as UTF-8, and the euro sign U+20AC.
        {"p\xC3\xA4ssw\xC3\xB6rd", "RpcL73Cs7YEj8NXQlHF-KlzUEgQeA7JjdgSf5lsoNKQ="},
        {"\xE2\x82\xAC", "xMyQ7T0m8S1LCKdRQJcKeQQDXDHLtFFag_GbkAPADR0="},
        // The same word in Latin-1 is other bytes and so another key: nothing is re-encoded.
        {"p\xE4ssw\xF6rd", "CGfsnke426Qbi5Ed8bu-rGArLn-yipCzNFAvGeLaRx0="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.master_key)));
        EXPECT_EQ(generate_key(c.master_key).view(), c.key);
    }
}

// The strings "nul" and "nul\0inside" would share a key if hashing stopped at the NUL, and the
// count of distinct keys at the end would then fall short.
TEST(GenerateKey, AlwaysGives44CharactersThatDecodeTo32Bytes) {
    // Every single byte, and longer keys.
    std::set<std::string> master_keys = {
        "",
        "abc",
        "abc ",
        "\t\n",
        "nul",
        std::string("nul\0inside", 10),
        std::string(1000, 'x'),
        std::string(100000, '\xE2'),
        "\xF0\x9F\x94\x91 key",
    };
    for (int b = 0; b < 256; ++b) {
        // Builds a string of one character; the 1 is the count.
        master_keys.emplace(1, static_cast<char>(b));
    }
    std::set<std::string> keys;
    for (const auto& master_key : master_keys) {
        SCOPED_TRACE(::testing::PrintToString(master_key.substr(0, 16)));
        const std::string key(generate_key(master_key).view());
        // 32 bytes are ten groups of three and two bytes over: 11 groups of four characters, the
        // last ending in a single '=' at index 43.
        EXPECT_EQ(key.size(), 44u);
        EXPECT_EQ(key.find('='), 43u);
        EXPECT_EQ(decoded(key).size(), 32u);
        EXPECT_NO_THROW(Fernet{key});
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), master_keys.size()) << "two master keys gave the same key";
}

TEST(GenerateKey, ATrailingSpaceGivesAKeyThatOpensNothingOfTheOther) {
    const std::string plain_key(generate_key("hunter2").view());
    const std::string spaced_key(generate_key("hunter2 ").view());
    ASSERT_NE(plain_key, spaced_key);
    const Fernet plain(plain_key);
    const Fernet spaced(spaced_key);
    EXPECT_EQ(opened(spaced, plain.encrypt("the note")), std::nullopt);
    EXPECT_EQ(opened(plain, spaced.encrypt("the note")), std::nullopt);
    // Shows that the spaced key works on its own tokens, so the refusals above come from the keys
    // being different.
    EXPECT_EQ(opened(spaced, spaced.encrypt("the note")), "the note");
}

// Length alone cannot settle this: 31, 32 and 33 bytes all encode to 44 characters, so the decoded
// size has to be checked as well.
TEST(Fernet, RefusesKeyTextsThatAreNot32Bytes) {
    const std::string good(generate_key("abc").view());
    const struct {
        const char* what;
        std::string key;
    } cases[] = {
        {"empty", ""},
        {"padding left off", good.substr(0, 43)},
        {"one character more", good + "A"},
        {"line end after", good + "\n"},
        {"standard alphabet", "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0="},
        {"31 bytes", encoded(Bytes(31, 7))},
        {"33 bytes", encoded(Bytes(33, 7))},
        {"16 bytes", encoded(Bytes(16, 7))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(Fernet{c.key}, std::invalid_argument);
    }
}

TEST(Fernet, RoundTripsNotesOfEveryLengthAroundTheBlockSize) {
    const Fernet fernet(generate_key("abc").view());
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 64; ++n) {
        lengths.push_back(n);
    }
    lengths.push_back(1000);
    lengths.push_back(100000);
    for (const std::size_t n : lengths) {
        SCOPED_TRACE(n);
        std::string note(n, '\0');
        for (std::size_t i = 0; i < n; ++i) {
            // The cast keeps the low eight bits. The first 0xFF comes at i = 73, where 7 * 73 =
            // 511, so just the two long notes contain it.
            note[i] = static_cast<char>(i * 7);  // NUL, 0xFF and bytes that are not UTF-8
        }
        const std::string token = fernet.encrypt(note);
        EXPECT_EQ(token.find_first_not_of(TOKEN_ALPHABET), std::string::npos);
        // A 15-byte note fits one block with its padding and gives 57 + 16 = 73 bytes; a 16-byte
        // note needs a second block and gives 89.
        const Bytes bytes = decoded(token);
        // PKCS#7 always adds padding: a whole block when the note fills its last one.
        EXPECT_EQ(bytes.size(), 1 + 8 + 16 + (n / 16 + 1) * 16 + 32);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes[0], 0x80);
        EXPECT_EQ(opened(fernet, token), note);
    }
}

TEST(Fernet, SealsTheSameNoteDifferentlyEachTime) {
    const Fernet fernet(generate_key("abc").view());
    const std::string first = fernet.encrypt("same note");
    const std::string second = fernet.encrypt("same note");
    EXPECT_NE(first, second);
    const Bytes a = decoded(first);
    const Bytes b = decoded(second);
    ASSERT_EQ(a.size(), b.size());
    // Comparing whole tokens would not be enough, since a changed time stamp also makes them
    // differ; this looks at the IV bytes alone.
    EXPECT_FALSE(std::equal(a.begin() + 9, a.begin() + 25, b.begin() + 9)) << "IV repeated";
    EXPECT_EQ(opened(fernet, first), "same note");
    EXPECT_EQ(opened(fernet, second), "same note");
}

// The IV of a token.
Bytes iv_of(const std::string& token) {
    // The token must decode to at least 25 bytes: one of version, eight of time and sixteen of IV.
    const Bytes bytes = decoded(token);
    return Bytes(bytes.begin() + 9, bytes.begin() + 25);
}

TEST(Fernet, NeverRepeatsAnIvAcrossManySeals) {
    const Fernet fernet(generate_key("abc").view());
    std::set<Bytes> ivs;
    for (int i = 0; i < 500; ++i) {
        ivs.insert(iv_of(fernet.encrypt("note")));
    }
    EXPECT_EQ(ivs.size(), 500u);
}

#ifndef _WIN32
TEST(Fernet, ParentAndForkedChildSealWithDifferentIvs) {
    // Sealing once before the fork means that any generator state set up on first use already
    // exists and is copied into the child, the case in which both could draw the same IV.
    const Fernet fernet(generate_key("abc").view());
    (void)fernet.encrypt("before the fork");
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must leave through _exit: returning would run the rest of the tests, and exit
    // handlers, a second time in the copied process.
    if (child == 0) {
        const Bytes iv = iv_of(fernet.encrypt("child"));
        const bool written =
            ::write(pipe_ends[1], iv.data(), iv.size()) == static_cast<ssize_t>(iv.size());
        ::_exit(written ? 0 : 1);
    }
    const Bytes parent_iv = iv_of(fernet.encrypt("parent"));
    Bytes child_iv(16);
    const ssize_t got = ::read(pipe_ends[0], child_iv.data(), child_iv.size());
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    // Checked before the comparison, because an unfilled child_iv holds zeros and would count as a
    // different IV.
    ASSERT_EQ(got, 16);
    EXPECT_NE(parent_iv, child_iv) << "the child sealed with the parent's IV";
}
#endif

TEST(Fernet, OpensTokensOfAnyAge) {
    const std::string key(generate_key("abc").view());
    const Fernet opener(key);
    // From 1 << 63 on, the top bit is set, so a time passed through a signed type would show up as
    // negative.
    for (const std::uint64_t when : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{1} << 63,
                                     std::numeric_limits<std::uint64_t>::max()}) {
        SCOPED_TRACE(when);
        const Fernet sealer(key, clock_at(when));
        const std::string token = sealer.encrypt("old note");
        const Bytes bytes = decoded(token);
        ASSERT_GE(bytes.size(), 9u);
        std::uint64_t stamp = 0;
        // Bytes 1 to 8 hold the time, highest first: for the time 1 they are seven zeros and a 01.
        for (std::size_t i = 1; i <= 8; ++i) {
            stamp = (stamp << 8) | bytes[i];  // big-endian
        }
        EXPECT_EQ(stamp, when);
        EXPECT_EQ(opened(opener, token), "old note");
    }
}

TEST(Fernet, OpensATokenAssembledByHand) {
    // The hand-made tokens are right in every field, so in the tests that follow only the one
    // field each case spoils can make them fail.
    const RawKey key = counting_key();
    // Fernet takes its key as text, while the helpers that build tokens use the raw bytes; both
    // come from the same array, so the HMACs agree.
    const Fernet fernet(encoded(Bytes(key.begin(), key.end())));
    EXPECT_EQ(opened(fernet, token_with_padding(key, with_padding("hello", Bytes(11, 11)))),
              "hello");
    EXPECT_EQ(
        opened(fernet, token_with_padding(key, with_padding("exactly 16 bytes", Bytes(16, 16)))),
        "exactly 16 bytes");
    EXPECT_EQ(opened(fernet, token_with_padding(key, Bytes(16, 16))), "");
}

// Each case gets past the HMAC check, so the padding check must refuse it. In the 17 case, 15
// letters and 17 bytes of value 17 make two blocks that agree with themselves, leaving only the
// limit of 16 to catch them. The rows with a wrong first or middle byte fail only if all the
// padding bytes are compared, not just the last.
TEST(Fernet, RefusesMalformedPaddingUnderAValidMac) {
    const RawKey key = counting_key();
    const Fernet fernet(encoded(Bytes(key.begin(), key.end())));
    const struct {
        const char* what;
        Bytes plain;
    } cases[] = {
        {"last byte 0x00", with_padding("hello", Bytes(11, 0))},
        {"last byte 0x00 after good-looking padding",
         with_padding("hello", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0})},
        {"17, more than a block of padding", with_padding("0123456789abcde", Bytes(17, 17))},
        {"0xFF", with_padding("hello", Bytes(11, 0xFF))},
        {"first padding byte wrong",
         with_padding("hello", {10, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11})},
        {"middle padding byte wrong",
         with_padding("hello", {11, 11, 11, 11, 11, 0, 11, 11, 11, 11, 11})},
        {"whole-block padding with one byte wrong",
         with_padding("exactly 16 bytes",
                      {15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(opened(fernet, token_with_padding(key, c.plain)), std::nullopt);
    }
}

TEST(Fernet, RefusesBadLayoutsUnderAValidMac) {
    const RawKey key = counting_key();
    const Fernet fernet(encoded(Bytes(key.begin(), key.end())));
    const Bytes one_block = decoded(token_with_padding(key, Bytes(16, 16)));
    // Strips the 25 bytes before the ciphertext and the 32 of HMAC: of 73 bytes, one block of 16
    // remains.
    const Bytes ciphertext(one_block.begin() + 25, one_block.end() - 32);
    const struct {
        const char* what;
        std::string token;
    } cases[] = {
        {"empty ciphertext", assembled_token(key, 0x80, {})},
        {"15-byte ciphertext", assembled_token(key, 0x80, Bytes(15, 0x42))},
        {"17-byte ciphertext", assembled_token(key, 0x80, Bytes(17, 0x42))},
        {"version 0x81", assembled_token(key, 0x81, ciphertext)},
        {"version 0x00", assembled_token(key, 0x00, ciphertext)},
        {"version 0xFF", assembled_token(key, 0xFF, ciphertext)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(opened(fernet, c.token), std::nullopt);
    }
    // The same ciphertext opens under version 0x80, so in the version cases above the version byte
    // is the sole cause of refusal.
    EXPECT_EQ(opened(fernet, assembled_token(key, 0x80, ciphertext)), "");
}

// Members are initialised in the order they are declared, so token must stay below the fernet and
// note it is made from. The note's 28 bytes pad to 32, giving 89 token bytes and 120 characters.
class DamagedToken : public ::testing::Test {
  protected:
    const Fernet fernet{generate_key("abc").view()};
    const std::string note = "a note that takes two blocks";
    const std::string token = fernet.encrypt(note);
};

TEST_F(DamagedToken, EveryChangedCharacterIsRefused) {
    // If the undamaged token did not open, the refusals below would prove nothing.
    ASSERT_EQ(opened(fernet, token), note);
    Refusals refusals(fernet);
    for (std::size_t i = 0; i < token.size(); ++i) {
        // Some of these changes touch only the two unused bits of character 118, the last before
        // the '='. The bytes and their HMAC would stay right, so the text decoder has to refuse
        // them.
        for (const char c : TOKEN_ALPHABET) {
            if (c == token[i]) {
                continue;
            }
            std::string changed = token;
            changed[i] = c;
            refusals.expect_refused(changed, "character " + std::to_string(i) + " as " + c);
        }
    }
    refusals.check();
}

TEST_F(DamagedToken, EveryChangedByteIsRefused) {
    const Bytes bytes = decoded(token);
    Refusals refusals(fernet);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        for (const unsigned flip :
             {0x01u, 0x02u, 0x04u, 0x08u, 0x10u, 0x20u, 0x40u, 0x80u, 0xFFu}) {
            Bytes changed = bytes;
            changed[i] = static_cast<unsigned char>(changed[i] ^ flip);
            // Encoding again gives well-formed text, so the refusal must come from Fernet's checks
            // on the bytes.
            refusals.expect_refused(encoded(changed),
                                    "byte " + std::to_string(i) + " ^ " + std::to_string(flip));
        }
    }
    refusals.check();
}

TEST_F(DamagedToken, EveryTruncationAndExtensionIsRefused) {
    const Bytes bytes = decoded(token);
    Refusals refusals(fernet);
    for (std::size_t length = 0; length < token.size(); ++length) {
        refusals.expect_refused(token.substr(0, length), "text cut to " + std::to_string(length));
    }
    // Many of the text cuts above already fail for their missing padding. Cutting the bytes and
    // encoding them afresh gets past the text decoder and tests short tokens, down to none at all.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        refusals.expect_refused(encoded(Bytes(bytes.begin(), bytes.begin() + length)),
                                "bytes cut to " + std::to_string(length));
    }
    for (const std::size_t extra :
         {std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{32}}) {
        Bytes longer = bytes;
        // Added zeros shift which bytes count as the last 32. With 16 more, the ciphertext part is
        // still whole blocks, 48 bytes, so its length gives no reason to refuse and the HMAC must.
        longer.insert(longer.end(), extra, 0);
        refusals.expect_refused(encoded(longer), std::to_string(extra) + " bytes added");
    }
    for (const std::string_view tail : {"A"sv, "AAAA"sv, "\n"sv, " "sv}) {
        refusals.expect_refused(token + std::string(tail), "text added");
    }
    refusals.check();
}

}  // namespace
}  // namespace sorvane::testing
