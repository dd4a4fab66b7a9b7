// Secrets leave no copy in memory the program gives back. Every block freed through operator
// delete is searched first for the secret a test watches, so a secret still in a freed buffer
// is found without reading memory after it is gone.
#include <gtest/gtest.h>
#include <malloc.h>
#include <openssl/sha.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "vault/base64url.h"
#include "vault/sealing.h"
#include "vault/secret_bytes.h"

namespace {

// The search state is shared by both operator delete forms and freed_with. The view does not own
// its text, so the secret passed in must stay alive while watching is on.
bool watching = false;
std::string_view watched;
int found = 0;

// Must run before free. It covers the usable size, which can exceed the size asked for, and adds
// one per block however often the secret occurs in it.
void search_freed_block(void* block) {
    if (watching && block != nullptr &&
        ::memmem(block, ::malloc_usable_size(block), watched.data(), watched.size()) != nullptr) {
        ++found;
    }
}

}  // namespace

void* operator new(std::size_t size) {
    // malloc(0) may return null, which would be taken here for a lack of memory, so an empty
    // request asks for one byte.
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    search_freed_block(block);
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    search_freed_block(block);
    std::free(block);
}

namespace sorvane::testing {
namespace {

// How many freed blocks held `secret` while `action` ran.
int freed_with(std::string_view secret, const std::function<void()>& action) {
    watched = secret;
    found = 0;
    watching = true;
    action();
    watching = false;
    return found;
}

// Both texts are too long for the buffer inside a std::string, so copies go to the heap and pass
// through operator delete, where the search can see them.
const std::string NOTE = "a note that must not outlive its use, well past any short string";
const std::string MASTER_KEY = "a master key typed by hand, long enough to live on the heap";

// Has to give the same text that generate_key makes: a search for any other text would count 0
// whatever was freed.
std::string key_text_of(std::string_view master_key) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(master_key.data()), master_key.size(),
           digest.data());
    return base64url_encode(digest);
}

// The zeros expected further down mean something only because this test gets a 1. NOTE itself is
// not freed during the action, so the one block is the copy's buffer.
TEST(SecretWipe, APlainStringLeavesItsBytesBehind) {
    // The search itself works: an ordinary string is freed with the secret in it.
    EXPECT_EQ(freed_with(NOTE, [] { const std::string copy(NOTE); }), 1);
}

TEST(SecretWipe, SecretBytesAreWipedOnEveryWayOut) {
    const struct {
        const char* what;
        std::function<void()> action;
    } cases[] = {
        {"end of scope", [] { const auto secret = SecretBytes::copy_of(NOTE); }},
        {"exception",
         [] {
             // The catch belongs inside the action, since an exception leaving it would skip the
             // line in freed_with that turns watching off.
             try {
                 const auto secret = SecretBytes::copy_of(NOTE);
                 throw std::runtime_error("a fault");
             } catch (const std::runtime_error&) {
             }
         }},
        {"moved, then both go",
         [] {
             auto from = SecretBytes::copy_of(NOTE);
             // Locals go in reverse order, so the new owner is destroyed first and the moved-from
             // object after it, both while the search is on.
             const SecretBytes to(std::move(from));
         }},
        {"moved onto another secret",
         [] {
             auto from = SecretBytes::copy_of(NOTE);
             auto to = SecretBytes::copy_of(MASTER_KEY);
             to = std::move(from);
         }},
        {"shrunk, then gone",
         [] {
             auto secret = SecretBytes::copy_of(NOTE);
             secret.shrink_to(3);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(freed_with(NOTE, c.action), 0);
    }
}

TEST(SecretWipe, TheKeyTextAndTheOpenedNoteAreWiped) {
    const std::string key_text = key_text_of(MASTER_KEY);
    EXPECT_EQ(freed_with(key_text, [] { const SecretBytes key = generate_key(MASTER_KEY); }), 0);

    // The cipher and the token are made before watching starts, so the count covers decryption and
    // the opened note alone.
    const Fernet fernet(key_text);
    const std::string token = fernet.encrypt(NOTE);
    EXPECT_EQ(freed_with(NOTE,
                         [&] {
                             const auto note = fernet.decrypt(token);
                             // A failed ASSERT returns from the lambda only, so freed_with still
                             // finishes and switches the search off.
                             ASSERT_TRUE(note.has_value());
                             EXPECT_EQ(note->view(), NOTE);
                         }),
              0);
    EXPECT_EQ(freed_with(key_text, [&] { const Fernet other(key_text); }), 0);
}

}  // namespace
}  // namespace sorvane::testing
