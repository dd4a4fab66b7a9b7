#include "vault/random_pool.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstring>
#include <stdexcept>

namespace sorvane {
namespace {

void draw(std::span<unsigned char> out) {
    if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
        throw std::runtime_error("no secure random bytes available");
    }
}

}  // namespace

RandomPool::~RandomPool() {
    OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

void RandomPool::take(std::span<unsigned char> out) {
    if (out.size() > bytes_.size()) {
        draw(out);
        return;
    }
    const unsigned generation = fork_generation();
    if (generation != generation_ || used_ + out.size() > bytes_.size()) {
        draw(bytes_);
        used_ = 0;
        generation_ = generation;
    }
    std::memcpy(out.data(), bytes_.data() + used_, out.size());
    OPENSSL_cleanse(bytes_.data() + used_, out.size());
    used_ += out.size();
}

}  // namespace sorvane
