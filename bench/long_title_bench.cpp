// The press on Saved Titles until its list is painted, with one huge title in the vault,
// through the real SorvaneApp on Qt's offscreen platform. Its limit is the same press on a
// vault of the same size whose huge line is a token instead: Qt then sees only short titles,
// so what is left is reading the file. The title costs more only by its conversion to Qt's
// text; its display must cost nothing that grows with it.
#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "app/message_boxes.h"
#include "app/sorvane_app.h"
#include "app/title_combo.h"
#include "bench/offscreen_bench_main.h"
#include "bench/ratio_report.h"
#include "bench/vault_generator.h"

namespace sorvane::bench {
namespace {

namespace fs = std::filesystem;

class SilentMessageBoxes final : public MessageBoxes {
  public:
    void warning(const QString&, const QString&) override {}
    void error(const QString&, const QString&) override {}
    void information(const QString&, const QString&) override {}
};

const std::string TOKEN = "gAAAAABkAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==";

// "Bank", then an entry whose title is `bytes` bytes of `letter`; NUL bytes are left as a hole
// in a sparse file, as an attacker would make them cheaply.
fs::path vault_with_long_title(std::size_t bytes, char letter) {
    const fs::path path =
        bench_folder() / ("long_title_" + std::to_string(bytes) + "_" + std::to_string(letter));
    const std::string head = "\n---ENTRY---\nBank\n" + TOKEN + "\n---ENTRY---\n";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << head;
        if (letter != '\0') {
            out << std::string(bytes, letter);
        }
    }
    fs::resize_file(path, head.size() + bytes);
    std::ofstream(path, std::ios::binary | std::ios::app) << '\n' << TOKEN << '\n';
    return path;
}

// "Bank", then an entry "Huge" whose token line is `bytes` bytes long.
fs::path vault_with_long_token(std::size_t bytes) {
    const fs::path path = bench_folder() / ("long_token_" + std::to_string(bytes));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "\n---ENTRY---\nBank\n"
        << TOKEN << "\n---ENTRY---\nHuge\n"
        << std::string(bytes, 'A') << '\n';
    return path;
}

void press_to_painted_list(benchmark::State& state, const fs::path& vault) {
    SilentMessageBoxes boxes;
    QWidget root;
    SorvaneApp app(&root, vault, QString(), boxes);
    root.show();
    QCoreApplication::processEvents();
    auto* combo = root.findChild<TitleCombo*>(QStringLiteral("title_combo"));
    for (auto _ : state) {
        // What a press on the drop-down runs: load_titles, then Qt opens the list.
        combo->showPopup();
        QCoreApplication::processEvents();  // the list's first paint
        state.PauseTiming();
        if (combo->count() != 2 || !combo->view()->isVisible()) {
            state.SkipWithError("the list did not open with both titles");
        }
        combo->hidePopup();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(fs::file_size(vault)));
}

// Two titles of `bytes` bytes, each beside the token line of the same size: one of letters,
// and one of NUL bytes, which the vault's reading looks at one by one as possible line ends.
void register_pairs(const char* name, std::size_t bytes, std::vector<RatioPair>& pairs) {
    const std::string limit = std::string("press-to-list, long token/") + name;
    benchmark::RegisterBenchmark(limit.c_str(), [bytes](benchmark::State& state) {
        press_to_painted_list(state, vault_with_long_token(bytes));
    })->Unit(benchmark::kMillisecond);
    for (const auto& [kind, letter] : {std::pair{"letters", 'T'}, std::pair{"NUL bytes", '\0'}}) {
        const std::string subject =
            std::string("press-to-list, long title of ") + kind + "/" + name;
        benchmark::RegisterBenchmark(subject.c_str(), [bytes, letter](benchmark::State& state) {
            press_to_painted_list(state, vault_with_long_title(bytes, letter));
        })->Unit(benchmark::kMillisecond);
        pairs.push_back({subject, limit, 2.0});
    }
}

}  // namespace
}  // namespace sorvane::bench

int main(int argc, char* argv[]) {
    using namespace sorvane::bench;
    return run_offscreen_bench(argc, argv,
                               [](const BenchOptions& options, std::vector<RatioPair>& pairs) {
                                   if (options.smoke) {
                                       register_pairs("1MB", 1'000'000, pairs);
                                   } else {
                                       register_pairs("100MB", 100'000'000, pairs);
                                   }
                               });
}
