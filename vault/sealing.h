// The master key turned into a cipher key, and notes sealed into Fernet tokens and opened.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vault/secret_bytes.h"

namespace sorvane {

// The key text for a master key: the SHA-256 digest of its UTF-8 bytes in URL-safe Base64
// with padding, always 44 characters, encoded in constant time (vault/key_text.h).
[[nodiscard]] SecretBytes generate_key(std::string_view master_key_utf8);

// Where sealing takes its time and its IVs from; tests give fixed ones so known-answer
// vectors reproduce exactly.
struct SealingSources {
    std::function<std::uint64_t()> now_seconds;
    std::function<void(std::span<unsigned char>)> random_bytes;

    static SealingSources system();
};

class Fernet {
  public:
    // Throws std::invalid_argument when `key` is not the text of a 32-byte key. The text is
    // decoded in constant time.
    explicit Fernet(std::string_view key, SealingSources sources = SealingSources::system());
    ~Fernet();
    Fernet(const Fernet&) = delete;
    Fernet& operator=(const Fernet&) = delete;

    [[nodiscard]] std::string encrypt(std::string_view note) const;

    // The note's bytes, or nullopt when the token does not open with this key, whatever the
    // cause (a wrong key, a damaged or short token, another version, bad padding): causes are
    // never told apart. The MAC is checked before anything is decrypted, and there is no age
    // limit. Throws only for a fault of the machine (OpenSSL failing, no memory).
    [[nodiscard]] std::optional<SecretBytes> decrypt(std::string_view token) const;

  private:
    std::array<unsigned char, 16> signing_key_{};
    std::array<unsigned char, 16> encryption_key_{};
    SealingSources sources_;
};

}  // namespace sorvane
