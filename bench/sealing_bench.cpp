// Sealing and opening notes of 64 B to 16 MiB, against raw OpenSSL passes over the same bytes:
// AES-128-CBC and HMAC-SHA256, each with its own context set up for the pass.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <array>
#include <string>
#include <vector>

#include "bench/ratio_report.h"
#include "bench/vault_generator.h"
#include "vault/sealing.h"

namespace sorvane::bench {
namespace {

// Room kept ahead of the ciphertext, as in a Fernet token: 1 version byte, 8 of timestamp and 16
// of IV.
constexpr std::size_t HEADER = 25;
// Size of an HMAC-SHA256 result.
constexpr std::size_t MAC = 32;

struct NoteSize {
    const char* name;
    std::size_t bytes;
};

// The names become the suffixes of the benchmark names, such as "seal/64B", so they must differ
// from one another. The smallest and the largest size are the ones that register_size gives a
// target.
constexpr std::array<NoteSize, 4> SIZES = {{
    {"64B", 64},
    {"4KiB", 4 << 10},
    {"1MiB", 1 << 20},
    {"16MiB", 16 << 20},
}};

// The raw primitives, fetched once so a pass measures only set-up and work.
struct RawCrypto {
    EVP_CIPHER* aes = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    // Any fixed key and IV will do, as only the time counts, but decrypting needs the same pair
    // that encrypted, or the padding would not check out.
    std::array<unsigned char, 16> key{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::array<unsigned char, 16> iv{};

    ~RawCrypto() {
        EVP_CIPHER_free(aes);
        EVP_MAC_free(hmac);
    }

    // One AES-128-CBC pass (PKCS#7 padding by EVP); returns the bytes written.
    int cipher(bool encrypt, const unsigned char* in, int size, unsigned char* out) const {
        EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
        int written = 0;
        int final_written = 0;
        EVP_CipherInit_ex2(context, aes, key.data(), iv.data(), encrypt ? 1 : 0, nullptr);
        EVP_CipherUpdate(context, out, &written, in, size);
        // Handles the last block. Encrypting 64 bytes gives 64 from the update and a 16-byte
        // padding block here, 80 in all; decrypting those 80 gives back 64. When encrypting, `out`
        // therefore needs up to 16 bytes more than `size`.
        EVP_CipherFinal_ex(context, out + written, &final_written);
        EVP_CIPHER_CTX_free(context);
        return written + final_written;
    }

    // One HMAC-SHA256 pass.
    void mac(const unsigned char* in, std::size_t size, unsigned char* out) const {
        EVP_MAC_CTX* context = EVP_MAC_CTX_new(hmac);
        // A writable array, because the OSSL_PARAM constructor takes a non-const pointer. It must
        // live until EVP_MAC_init has read it; the length 0 lets OpenSSL measure the string.
        char digest[] = "SHA256";
        const OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
            OSSL_PARAM_construct_end(),
        };
        std::size_t length = 0;
        EVP_MAC_init(context, key.data(), key.size(), params);
        EVP_MAC_update(context, in, size);
        // Writes 32 bytes, so `out` must have room for MAC bytes.
        EVP_MAC_final(context, out, &length, MAC);
        EVP_MAC_CTX_free(context);
    }
};

// Registers four benchmarks for one size and pairs each real operation with its raw floor. `bytes`
// is captured by value because the benchmarks run after this function has returned.
void register_size(const NoteSize& size, std::vector<RatioPair>& pairs) {
    const std::string suffix = std::string("/") + size.name;
    const std::size_t bytes = size.bytes;

    benchmark::RegisterBenchmark(("seal" + suffix).c_str(), [bytes](benchmark::State& state) {
        // The key and the note are made before the loop, so neither deriving the key nor building
        // the text is timed.
        const Fernet fernet(generate_key("master key").view());
        const std::string note = note_text(bytes, 1);
        for (auto _ : state) {
            benchmark::DoNotOptimize(fernet.encrypt(note));
        }
        // Counts the bytes of the note, not of the longer token, in all four benchmarks, so their
        // throughput figures can be compared directly.
        state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
    });
    benchmark::RegisterBenchmark(("open" + suffix).c_str(), [bytes](benchmark::State& state) {
        const Fernet fernet(generate_key("master key").view());
        const std::string token = fernet.encrypt(note_text(bytes, 1));
        for (auto _ : state) {
            benchmark::DoNotOptimize(fernet.decrypt(token));
        }
        state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
    });

    // Seal's floor: encrypt the note, then MAC the header and ciphertext.
    benchmark::RegisterBenchmark(
        ("raw encrypt+mac" + suffix).c_str(), [bytes](benchmark::State& state) {
            const RawCrypto raw;
            const std::string note = note_text(bytes, 1);
            // Large enough for the most padding: for 64 bytes, 25 + 64 + 16 + 32 = 137, which is
            // just what 25 of header, 80 of ciphertext and 32 of MAC take.
            std::vector<unsigned char> out(HEADER + bytes + 16 + MAC);
            for (auto _ : state) {
                const int written =
                    raw.cipher(true, reinterpret_cast<const unsigned char*>(note.data()),
                               static_cast<int>(note.size()), out.data() + HEADER);
                // The cipher must run first, since the MAC covers its output and is placed right
                // behind it. The header bytes are never filled in; only their length adds to the
                // work.
                raw.mac(out.data(), HEADER + static_cast<std::size_t>(written),
                        out.data() + HEADER + written);
                benchmark::DoNotOptimize(out.data());
            }
            state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
        });
    // Open's floor: MAC the header and ciphertext, then decrypt the ciphertext.
    benchmark::RegisterBenchmark(
        ("raw mac+decrypt" + suffix).c_str(), [bytes](benchmark::State& state) {
            const RawCrypto raw;
            const std::string note = note_text(bytes, 1);
            std::vector<unsigned char> sealed(HEADER + bytes + 16 + MAC);
            // Encrypted once before the loop, so that the timed decryption has valid padding to
            // remove. The size returned, 80 for a 64-byte note, tells both passes where the
            // ciphertext ends.
            const auto cipher_size = static_cast<std::size_t>(
                raw.cipher(true, reinterpret_cast<const unsigned char*>(note.data()),
                           static_cast<int>(note.size()), sealed.data() + HEADER));
            // Leaves a spare block beyond the ciphertext, room that a decrypting update may call
            // for.
            std::vector<unsigned char> plain(cipher_size + 16);
            std::array<unsigned char, MAC> mac{};
            for (auto _ : state) {
                raw.mac(sealed.data(), HEADER + cipher_size, mac.data());
                raw.cipher(false, sealed.data() + HEADER, static_cast<int>(cipher_size),
                           plain.data());
                benchmark::DoNotOptimize(plain.data());
                benchmark::DoNotOptimize(mac.data());
            }
            state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
        });

    // 64 bytes get 3.0, as fixed costs weigh most on a short note, and 16 MiB gets 1.5; 4 KiB and
    // 1 MiB get 0, which means no target.
    const double target = bytes <= 64 ? 3.0 : bytes >= (16u << 20) ? 1.5 : 0;
    pairs.push_back({"seal" + suffix, "raw encrypt+mac" + suffix, target});
    pairs.push_back({"open" + suffix, "raw mac+decrypt" + suffix, target});
}

}  // namespace
}  // namespace sorvane::bench

int main(int argc, char* argv[]) {
    using namespace sorvane::bench;
    const BenchOptions options = take_bench_options(argc, argv);
    std::vector<RatioPair> pairs;
    for (const NoteSize& size : SIZES) {
        // A smoke run keeps only 64B and 4KiB. The sizes left out are not registered at all, so
        // they add no pairs either.
        if (!options.smoke || size.bytes <= 4096) {
            register_size(size, pairs);
        }
    }
    return run_with_ratio_table(argc, argv, options, pairs);
}
