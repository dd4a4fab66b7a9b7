// Secret bytes (a master key, a key text, a note) in a buffer of their own, wiped when the
// value goes: at the end of its scope whichever way the scope is left, and when it is moved
// from. It is never copied.
#pragma once

#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "vault/secure_wipe.h"

namespace sorvane {

class SecretBytes {
  public:
    SecretBytes() = default;

    // `size` zero bytes, to be filled through data().
    explicit SecretBytes(std::size_t size) : bytes_(size, '\0') {}

    // A copy of `bytes`; the original stays the caller's to wipe.
    [[nodiscard]] static SecretBytes copy_of(std::string_view bytes) {
        SecretBytes copy(bytes.size());
        if (!bytes.empty()) {
            std::memcpy(copy.data(), bytes.data(), bytes.size());
        }
        return copy;
    }

    SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {
        // A short string moves by copying its characters, which stay behind in the other.
        secure_wipe(other.bytes_);
    }
    SecretBytes& operator=(SecretBytes&& other) noexcept {
        if (this != &other) {
            secure_wipe(bytes_);
            bytes_ = std::move(other.bytes_);
            secure_wipe(other.bytes_);
        }
        return *this;
    }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    ~SecretBytes() { secure_wipe(bytes_); }

    [[nodiscard]] std::string_view view() const { return bytes_; }
    [[nodiscard]] char* data() { return bytes_.data(); }
    [[nodiscard]] std::size_t size() const { return bytes_.size(); }
    [[nodiscard]] bool empty() const { return bytes_.empty(); }

    // Keeps the first `size` bytes (at most all of them) and wipes the rest.
    void shrink_to(std::size_t size) {
        if (size < bytes_.size()) {
            secure_wipe(std::span(reinterpret_cast<unsigned char*>(bytes_.data()) + size,
                                  bytes_.size() - size));
            bytes_.resize(size);
        }
    }

  private:
    std::string bytes_;
};

}  // namespace sorvane
