// What a user waits for in the window, through the real SorvaneApp on Qt's offscreen
// platform: the click on Saved Titles until its list is shown, and Decrypt Selected until the
// note is in the text area.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/message_boxes.h"
#include "app/sorvane_app.h"
#include "app/title_combo.h"
#include "bench/offscreen_bench_main.h"
#include "bench/plain_pass.h"
#include "bench/ratio_report.h"
#include "bench/silent_faults.h"
#include "bench/vault_generator.h"
#include "main/resource_path.h"
#include "tests/support/vault_entries.h"
#include "vault/base64url.h"
#include "vault/vault_file.h"

namespace sorvane::bench {
namespace {

// Message boxes that only count, so a benchmark never waits for a click.
class CountingMessageBoxes final : public MessageBoxes {
  public:
    void warning(const QString&, const QString& text) override { last = text; }
    void error(const QString&, const QString& text) override { last = text; }
    void information(const QString&, const QString& text) override { last = text; }
    QString last;
};

// The real window on `vault`, shown, as the program builds it.
struct ShownApp {
    explicit ShownApp(const std::filesystem::path& vault)
        : app(&root, vault, resource_path(QStringLiteral("icons/favicon.ico")), boxes,
              faults.report) {
        root.show();
        QCoreApplication::processEvents();
        combo = root.findChild<TitleCombo*>(QStringLiteral("title_combo"));
    }
    QWidget root;
    CountingMessageBoxes boxes;
    SilentFaults faults;
    SorvaneApp app;
    TitleCombo* combo = nullptr;
};

QStringList as_qt(const std::vector<std::string>& titles) {
    QStringList list;
    for (const std::string& title : titles) {
        list.append(QString::fromStdString(title));
    }
    return list;
}

void register_click_to_list(const char* name, std::size_t entries, std::vector<RatioPair>& pairs) {
    const std::string subject = std::string("click-to-list/") + name;
    const std::string limit = std::string("plain pass + bare QComboBox fill/") + name;

    benchmark::RegisterBenchmark(subject.c_str(), [entries](benchmark::State& state) {
        const GeneratedVault& vault = short_note_vault(entries);
        ShownApp shown(vault.path);
        for (auto _ : state) {
            // What a press on the drop-down runs: load_titles, then Qt opens the list.
            shown.combo->showPopup();
            QCoreApplication::processEvents();  // the list's first paint
            state.PauseTiming();
            if (shown.combo->count() != static_cast<int>(vault.entries)) {
                state.SkipWithError("the list does not hold every title");
            }
            shown.combo->hidePopup();
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
    })->Unit(benchmark::kMillisecond);

    benchmark::RegisterBenchmark(limit.c_str(), [entries](benchmark::State& state) {
        const GeneratedVault& vault = short_note_vault(entries);
        const QStringList titles = as_qt(title_list(vault.path));
        QComboBox bare;
        for (auto _ : state) {
            benchmark::DoNotOptimize(plain_pass(vault.path));
            bare.clear();
            bare.addItems(titles);
        }
    })->Unit(benchmark::kMillisecond);

    pairs.push_back({subject, limit, entries >= 100'000 ? 2.0 : 0});
}

// The floor for showing a long note: one plain pass over the vault, the raw MAC and AES passes
// over the token's bytes, and a bare text area given the note's text.
struct RawOpen {
    EVP_CIPHER* aes = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    ~RawOpen() {
        EVP_CIPHER_free(aes);
        EVP_MAC_free(hmac);
    }
    void run(const std::vector<unsigned char>& sealed, std::vector<unsigned char>& plain) const {
        static const unsigned char key[16] = {1};
        char digest[] = "SHA256";
        const OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
            OSSL_PARAM_construct_end(),
        };
        unsigned char mac[32];
        std::size_t length = 0;
        EVP_MAC_CTX* mac_context = EVP_MAC_CTX_new(hmac);
        EVP_MAC_init(mac_context, key, sizeof key, params);
        EVP_MAC_update(mac_context, sealed.data(), sealed.size() - 32);
        EVP_MAC_final(mac_context, mac, &length, sizeof mac);
        EVP_MAC_CTX_free(mac_context);
        benchmark::DoNotOptimize(mac);

        EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
        int written = 0;
        EVP_DecryptInit_ex2(context, aes, key, sealed.data() + 9, nullptr);
        EVP_CIPHER_CTX_set_padding(context, 0);  // the bytes are not a real token's
        EVP_DecryptUpdate(context, plain.data(), &written, sealed.data() + 25,
                          static_cast<int>(sealed.size() - 25 - 32));
        EVP_CIPHER_CTX_free(context);
        benchmark::DoNotOptimize(plain.data());
    }
};

void register_decrypt_to_shown(const char* name, std::size_t note_bytes,
                               std::vector<RatioPair>& pairs) {
    const std::string subject = std::string("decrypt-to-shown/") + name;
    const std::string limit =
        std::string("plain pass + raw mac+decrypt + bare QPlainTextEdit fill/") + name;

    benchmark::RegisterBenchmark(subject.c_str(), [note_bytes](benchmark::State& state) {
        const GeneratedVault& vault = long_note_vault(note_bytes);
        ShownApp shown(vault.path);
        shown.combo->showPopup();
        shown.combo->hidePopup();
        emit shown.combo->activated(
            shown.combo->listed_row(QString::fromStdString(vault.last_title)));
        shown.root.findChild<QLineEdit*>(QStringLiteral("key_entry"))
            ->setText(QString::fromStdString(vault.master_key));
        for (auto _ : state) {
            shown.app.decrypt_selected();
            QCoreApplication::processEvents();  // the text area's first paint of the note
            if (shown.boxes.last != QStringLiteral("Decrypted")) {
                state.SkipWithError("the long note did not open");
                break;
            }
        }
    })->Unit(benchmark::kMillisecond);

    benchmark::RegisterBenchmark(limit.c_str(), [note_bytes](benchmark::State& state) {
        const GeneratedVault& vault = long_note_vault(note_bytes);
        const auto entries = read_entries(vault.path);
        const auto sealed = base64url_decode(*find_token(*entries, vault.last_title));
        std::vector<unsigned char> plain(sealed->size());
        const QString note = QString::fromStdString(note_text(note_bytes, 11));
        const RawOpen raw;
        QWidget window;
        auto* bare = new QPlainTextEdit(&window);
        window.resize(420, 640);
        window.show();
        QCoreApplication::processEvents();
        for (auto _ : state) {
            benchmark::DoNotOptimize(plain_pass(vault.path));
            raw.run(*sealed, plain);
            bare->setPlainText(note);
            QCoreApplication::processEvents();
        }
    })->Unit(benchmark::kMillisecond);

    pairs.push_back({subject, limit, 0});
}

}  // namespace
}  // namespace sorvane::bench

int main(int argc, char* argv[]) {
    using namespace sorvane::bench;
    return run_offscreen_bench(argc, argv,
                               [](const BenchOptions& options, std::vector<RatioPair>& pairs) {
                                   register_click_to_list("1k", 1'000, pairs);
                                   if (!options.smoke) {
                                       register_click_to_list("100k", 100'000, pairs);
                                   }
                                   register_decrypt_to_shown("1MiB", 1 << 20, pairs);
                                   if (!options.smoke) {
                                       register_decrypt_to_shown("16MiB", 16 << 20, pairs);
                                   }
                               });
}
