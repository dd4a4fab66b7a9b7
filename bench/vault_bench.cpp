// The vault queries a user waits on, on files of a thousand to a million entries, against one
// pass over the same file that counts the markers: streamed through one reused buffer (the
// floor of a streamed reader), and read whole into a fresh buffer (the plain pass).
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "bench/plain_pass.h"
#include "bench/ratio_report.h"
#include "bench/vault_generator.h"
#include "tests/support/vault_entries.h"
#include "vault/joined_titles.h"
#include "vault/vault_file.h"

namespace sorvane::bench {
namespace {

struct VaultSize {
    const char* name;
    std::size_t entries;
};

// Kept in rising order; main's smoke option leaves only the sizes up to 1,000 entries, which here
// is 1k.
constexpr std::array<VaultSize, 3> SIZES = {{
    {"1k", 1'000},
    {"100k", 100'000},
    {"1M", 1'000'000},
}};

void register_size(const VaultSize& size, std::vector<RatioPair>& pairs) {
    const std::string suffix = std::string("/") + size.name;
    const std::size_t entries = size.entries;
    const std::string limit = "plain pass" + suffix;

    benchmark::RegisterBenchmark(limit.c_str(), [entries](benchmark::State& state) {
        const GeneratedVault& vault = short_note_vault(entries);
        for (auto _ : state) {
            if (plain_pass(vault.path) != vault.entries) {
                state.SkipWithError("the pass did not count one marker an entry");
                break;
            }
        }
        state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(vault.bytes));
    })->Unit(benchmark::kMillisecond);

    const std::string streamed = "streamed pass" + suffix;
    benchmark::RegisterBenchmark(streamed.c_str(), [entries](benchmark::State& state) {
        const GeneratedVault& vault = short_note_vault(entries);
        for (auto _ : state) {
            if (streamed_pass(vault.path) != vault.entries) {
                state.SkipWithError("the pass did not count one marker an entry");
                break;
            }
        }
        state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(vault.bytes));
    })->Unit(benchmark::kMillisecond);

    benchmark::RegisterBenchmark(("joined_titles" + suffix).c_str(), [entries](
                                                                         benchmark::State& state) {
        const GeneratedVault& vault = short_note_vault(entries);
        for (auto _ : state) {
            benchmark::DoNotOptimize(joined_titles(vault.path));
        }
        state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(vault.bytes));
    })->Unit(benchmark::kMillisecond);

    // The list as the window refreshes it on every opening: read again into the titles of the
    // last reading, which are the same, so each is compared where it is and none is copied.
    benchmark::RegisterBenchmark(
        ("refresh same titles" + suffix).c_str(),
        [entries](benchmark::State& state) {
            const GeneratedVault& vault = short_note_vault(entries);
            JoinedTitles titles;
            refresh_joined_titles(vault.path, titles);
            for (auto _ : state) {
                if (refresh_joined_titles(vault.path, titles)) {
                    state.SkipWithError("the same file read again changed the list");
                    break;
                }
            }
            state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(vault.bytes));
        })
        ->Unit(benchmark::kMillisecond);

    // A title that is not there: the save of a new note, which must look at every entry.
    benchmark::RegisterBenchmark(("title_exists new" + suffix).c_str(), [entries](benchmark::State&
                                                                                      state) {
        const GeneratedVault& vault = short_note_vault(entries);
        for (auto _ : state) {
            benchmark::DoNotOptimize(title_exists(vault.path, "a title nobody saved"));
        }
        state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(vault.bytes));
    })->Unit(benchmark::kMillisecond);

    // The last entry's token: the decryption lookup's longest walk.
    benchmark::RegisterBenchmark(
        ("look_up_token last" + suffix).c_str(),
        [entries](benchmark::State& state) {
            const GeneratedVault& vault = short_note_vault(entries);
            for (auto _ : state) {
                benchmark::DoNotOptimize(look_up_token(vault.path, vault.last_title));
            }
            state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(vault.bytes));
        })
        ->Unit(benchmark::kMillisecond);

    pairs.push_back({"joined_titles" + suffix, streamed, 1.3});
    pairs.push_back({"refresh same titles" + suffix, streamed, 1.3});
    pairs.push_back({"title_exists new" + suffix, streamed, 1.1});
    pairs.push_back({"look_up_token last" + suffix, streamed, 0});
    pairs.push_back({"joined_titles" + suffix, limit, 0});
    pairs.push_back({"title_exists new" + suffix, limit, 0});
    pairs.push_back({"look_up_token last" + suffix, limit, 0});
}

}  // namespace
}  // namespace sorvane::bench

int main(int argc, char* argv[]) {
    using namespace sorvane::bench;
    const BenchOptions options = take_bench_options(argc, argv);
    std::vector<RatioPair> pairs;
    for (const VaultSize& size : SIZES) {
        // Sizes left out here get neither benchmarks nor pairs, so the table is not asked for
        // results that were not run.
        if (!options.smoke || size.entries <= 1000) {
            register_size(size, pairs);
        }
    }
    return run_with_ratio_table(argc, argv, options, pairs);
}
