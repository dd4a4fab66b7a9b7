#include "vault/secure_wipe.h"

#include <openssl/crypto.h>

namespace sorvane {

void secure_wipe(std::span<unsigned char> bytes) {
    OPENSSL_cleanse(bytes.data(), bytes.size());
}

// Wipes the whole buffer, not only the current size: shrinking a string keeps its old bytes.
void secure_wipe(std::string& text) {
    text.resize(text.capacity());
    OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

}  // namespace sorvane
