// Opening a token under a fixed key: any bytes either open or are refused, never throw nor
// crash. The same bytes, sealed as a note, must open to themselves, and stop opening
// when any one character of the token is changed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "vault/sealing.h"

namespace {

constexpr std::string_view ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// A fixed time and IV, so that every run of an input seals the same token.
sorvane::SealingSources fixed_sources() {
    return {
        [] { return std::uint64_t{1700000000}; },
        [](std::span<unsigned char> out) { std::fill(out.begin(), out.end(), 0x5A); },
    };
}

const sorvane::Fernet& fernet() {
    static const sorvane::Fernet instance(sorvane::generate_key("fuzzing master key").view(),
                                          fixed_sources());
    return instance;
}

void check_any_token_opens_or_fails(std::string_view token) {
    (void)fernet().decrypt(token);
}

void check_sealed_note_round_trips(std::string_view note) {
    const std::string token = fernet().encrypt(note);
    const auto opened = fernet().decrypt(token);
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
    FUZZ_CHECK(!fernet().decrypt(damaged));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check_any_token_opens_or_fails(bytes);
    check_sealed_note_round_trips(bytes);
    return 0;
}
