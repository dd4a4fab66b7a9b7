#include "vault/sealing.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "vault/base64url.h"
#include "vault/key_text.h"
#include "vault/random_pool.h"
#include "vault/secure_wipe.h"

namespace sorvane {
namespace {

constexpr unsigned char VERSION = 0x80;
constexpr std::size_t TIMESTAMP_SIZE = 8;
constexpr std::size_t IV_SIZE = 16;
constexpr std::size_t BLOCK_SIZE = 16;
constexpr std::size_t MAC_SIZE = 32;
constexpr std::size_t HEADER_SIZE = 1 + TIMESTAMP_SIZE + IV_SIZE;

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// OpenSSL looks an algorithm up in its provider tables on every fetch, which costs more than
// sealing a short note; the two algorithms are fetched once for the process. The HMAC
// context below already names its digest, so a copy needs only the key.
const EVP_CIPHER* aes_128_cbc() {
    static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    if (cipher == nullptr) {
        throw std::runtime_error("AES-128-CBC is not available");
    }
    return cipher;
}

const EVP_MAC_CTX* hmac_sha256_template() {
    static EVP_MAC_CTX* const context = [] {
        EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        EVP_MAC_CTX* made = mac ? EVP_MAC_CTX_new(mac) : nullptr;
        EVP_MAC_free(mac);  // the context keeps its own reference
        char digest[] = "SHA256";
        const OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
            OSSL_PARAM_construct_end(),
        };
        if (made != nullptr && !EVP_MAC_CTX_set_params(made, params)) {
            EVP_MAC_CTX_free(made);
            made = nullptr;
        }
        return made;
    }();
    if (context == nullptr) {
        throw std::runtime_error("HMAC-SHA256 is not available");
    }
    return context;
}

struct MacContextFree {
    void operator()(EVP_MAC_CTX* context) const { EVP_MAC_CTX_free(context); }
};

std::array<unsigned char, MAC_SIZE> hmac_sha256(std::span<const unsigned char, 16> key,
                                                std::span<const unsigned char> data) {
    std::array<unsigned char, MAC_SIZE> mac{};
    std::size_t length = 0;
    const std::unique_ptr<EVP_MAC_CTX, MacContextFree> context(
        EVP_MAC_CTX_dup(hmac_sha256_template()));
    if (!context || !EVP_MAC_init(context.get(), key.data(), key.size(), nullptr) ||
        !EVP_MAC_update(context.get(), data.data(), data.size()) ||
        !EVP_MAC_final(context.get(), mac.data(), &length, mac.size()) || length != MAC_SIZE) {
        throw std::runtime_error("HMAC-SHA256 failed");
    }
    return mac;
}

int as_int(std::size_t size) {
    if (size > static_cast<std::size_t>(INT32_MAX) - BLOCK_SIZE) {
        throw std::length_error("note too long to seal");
    }
    return static_cast<int>(size);
}

}  // namespace

SecretBytes generate_key(std::string_view master_key_utf8) {
    SecretBytes digest(KEY_BYTES);
    auto* digest_bytes = reinterpret_cast<unsigned char*>(digest.data());
    unsigned int length = 0;
    if (!EVP_Digest(master_key_utf8.data(), master_key_utf8.size(), digest_bytes, &length,
                    EVP_sha256(), nullptr) ||
        length != KEY_BYTES) {
        throw std::runtime_error("SHA-256 failed");
    }
    SecretBytes key(KEY_TEXT_SIZE);
    encode_key_text(std::span<const unsigned char, KEY_BYTES>(digest_bytes, KEY_BYTES),
                    std::span<char, KEY_TEXT_SIZE>(key.data(), KEY_TEXT_SIZE));
    return key;
}

SealingSources SealingSources::system() {
    return {
        [] {
            const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
            return static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
        },
        [](std::span<unsigned char> out) {
            thread_local RandomPool pool;
            pool.take(out);
        },
    };
}

Fernet::Fernet(std::string_view key, SealingSources sources) : sources_(std::move(sources)) {
    std::array<unsigned char, KEY_BYTES> bytes{};
    const bool decoded = decode_key_text(key, bytes);
    std::memcpy(signing_key_.data(), bytes.data(), 16);
    std::memcpy(encryption_key_.data(), bytes.data() + 16, 16);
    secure_wipe(bytes);
    if (!decoded) {
        throw std::invalid_argument("a Fernet key is 32 bytes in URL-safe Base64");
    }
}

Fernet::~Fernet() {
    secure_wipe(signing_key_);
    secure_wipe(encryption_key_);
}

std::string Fernet::encrypt(std::string_view note) const {
    const int note_size = as_int(note.size());
    const std::size_t cipher_size = (note.size() / BLOCK_SIZE + 1) * BLOCK_SIZE;
    std::vector<unsigned char> token(HEADER_SIZE + cipher_size + MAC_SIZE);

    token[0] = VERSION;
    const std::uint64_t now = sources_.now_seconds();
    for (std::size_t i = 0; i < TIMESTAMP_SIZE; ++i) {
        token[1 + i] = static_cast<unsigned char>(now >> (8 * (TIMESTAMP_SIZE - 1 - i)));
    }
    const std::span<unsigned char> iv(token.data() + 1 + TIMESTAMP_SIZE, IV_SIZE);
    sources_.random_bytes(iv);

    // EVP adds the PKCS#7 padding itself, so no padded copy of the note is ever made.
    CipherContext context(EVP_CIPHER_CTX_new());
    int written = 0;
    int final_written = 0;
    unsigned char* out = token.data() + HEADER_SIZE;
    if (!context ||
        !EVP_EncryptInit_ex2(context.get(), aes_128_cbc(), encryption_key_.data(), iv.data(),
                             nullptr) ||
        !EVP_EncryptUpdate(context.get(), out, &written,
                           reinterpret_cast<const unsigned char*>(note.data()), note_size) ||
        !EVP_EncryptFinal_ex(context.get(), out + written, &final_written) ||
        static_cast<std::size_t>(written + final_written) != cipher_size) {
        throw std::runtime_error("AES-128-CBC encryption failed");
    }

    const std::size_t signed_size = HEADER_SIZE + cipher_size;
    const auto mac = hmac_sha256(signing_key_, std::span(token.data(), signed_size));
    std::memcpy(token.data() + signed_size, mac.data(), MAC_SIZE);
    return base64url_encode(token);
}

std::optional<SecretBytes> Fernet::decrypt(std::string_view token_text) const {
    // Decoded into a buffer that is not zero-filled first: a long note's token is tens of
    // megabytes, and every byte is written by the decoding.
    const auto token_size = base64url_decoded_size(token_text);
    if (!token_size) {
        return std::nullopt;
    }
    const auto token_bytes = std::make_unique_for_overwrite<unsigned char[]>(*token_size);
    if (!base64url_decode_into(token_text, token_bytes.get())) {
        return std::nullopt;
    }
    const std::span<const unsigned char> token(token_bytes.get(), *token_size);
    if (token.empty() || token[0] != VERSION || token.size() < HEADER_SIZE + MAC_SIZE) {
        return std::nullopt;
    }
    const std::size_t signed_size = token.size() - MAC_SIZE;
    const auto mac = hmac_sha256(signing_key_, std::span(token.data(), signed_size));
    if (CRYPTO_memcmp(mac.data(), token.data() + signed_size, MAC_SIZE) != 0) {
        return std::nullopt;
    }

    const std::size_t cipher_size = signed_size - HEADER_SIZE;
    if (cipher_size == 0 || cipher_size % BLOCK_SIZE != 0) {
        return std::nullopt;
    }
    const unsigned char* iv = token.data() + 1 + TIMESTAMP_SIZE;
    const unsigned char* cipher = token.data() + HEADER_SIZE;

    SecretBytes note(cipher_size);
    auto* out = reinterpret_cast<unsigned char*>(note.data());
    CipherContext context(EVP_CIPHER_CTX_new());
    int written = 0;
    int final_written = 0;
    if (!context ||
        !EVP_DecryptInit_ex2(context.get(), aes_128_cbc(), encryption_key_.data(), iv, nullptr) ||
        !EVP_DecryptUpdate(context.get(), out, &written, cipher, as_int(cipher_size))) {
        throw std::runtime_error("AES-128-CBC decryption failed");
    }
    // EVP's final step checks every padding byte and refuses 0 and values past 16.
    if (!EVP_DecryptFinal_ex(context.get(), out + written, &final_written)) {
        return std::nullopt;
    }
    note.shrink_to(static_cast<std::size_t>(written + final_written));
    return note;
}

}  // namespace sorvane
