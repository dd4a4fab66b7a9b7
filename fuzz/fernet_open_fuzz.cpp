// Opening a token under a fixed key: any bytes either open or are refused, never throw nor
// crash. The same bytes, sealed as a note, must open to themselves, and stop opening
// when any one character of the token is changed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fixed_fernet.h"
#include "fuzz/fuzz_check.h"
#include "vault/sealing.h"

namespace {

constexpr std::string_view ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

using sorvane::fuzz::fixed_fernet;

void check_any_token_opens_or_fails(std::string_view token) {
    (void)fixed_fernet().decrypt(token);
}

void check_sealed_note_round_trips(std::string_view note) {
    const std::string token = fixed_fernet().encrypt(note);
    const auto opened = fixed_fernet().decrypt(token);
    FUZZ_CHECK(opened && opened->view() == note);

    // Change one character, picked by the note's bytes, to another of the alphabet.
    std::size_t pick = note.size();
    for (const char c : note) {
        pick = pick * 31 + static_cast<unsigned char>(c);
    }
    std::string damaged = token;
    const std::size_t at = pick % damaged.size();
    const std::size_t was = ALPHABET.find(damaged[at]);
    damaged[at] = was == std::string_view::npos ? 'A' : ALPHABET[(was + 1 + pick % 63) % 64];
    FUZZ_CHECK(!fixed_fernet().decrypt(damaged));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check_any_token_opens_or_fails(bytes);
    check_sealed_note_round_trips(bytes);
    return 0;
}
