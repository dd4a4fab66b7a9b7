// Linked into a bench-only build of the program (main/main.cpp unchanged): once the window
// has been painted, it does what a user does, several times, and times each from the press to
// the paint of what the user waits for, beside a limit measured in the same process:
//   SORVANE_BENCH=list     press on Saved Titles          to the opened list painted
//   SORVANE_BENCH=save     press on Save & Encrypt        to the "Success" box painted
//   SORVANE_BENCH=decrypt  press on Decrypt Selected      to the box and the note painted
//   SORVANE_BENCH=paste    Ctrl+V of SORVANE_BENCH_NOTE   to the note area painted
// The limit of every action is the streamed pass over the vault file (read through one reused
// buffer of 1 MiB plus marker search); save adds an append of an entry's size to a file beside
// it, flushed to disk; decrypt adds, and paste has alone, a bare QPlainTextEdit of the note
// area's size filled with the same note in short lines, to its paint. With
// SORVANE_BENCH_LIMIT_VAULT, the limit of list is instead the same press with that file put in
// the vault's place (and put back after). Beside it the row gives the limit as it would be with
// the plain pass (the file read whole into a fresh buffer) in the streamed pass's place.
// SORVANE_BENCH_VAULT is the vault file, SORVANE_BENCH_TITLE and SORVANE_BENCH_KEY the entry to
// open, SORVANE_BENCH_RUNS the count, SORVANE_BENCH_LABEL the row's name; SORVANE_BENCH_ALONE=1
// leaves the limit out, so that a profile of the program shows the action alone. Prints one
// Markdown table row, then quits. For list the row also gives the peak memory while the list
// opens (see PeakMemory) beside the memory once it is open, and 300 ms after it closed: resident
// memory on Linux, committed memory on Windows (bench/process_meter.h).
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/plain_pass.h"
#include "bench/process_meter.h"

namespace {

// What Save & Encrypt appends for a short note: the marker, the title and a token.
constexpr std::size_t SAVED_ENTRY_BYTES = 160;

std::string env(const char* name, const char* fallback = "") {
    const char* value = std::getenv(name);
    return value != nullptr ? value : fallback;
}

using sorvane::bench::cpu_ms;
using sorvane::bench::memory_mib;

// The largest memory while it runs: the system's own high-water mark (on Linux the kernel's
// VmHWM, reset when this starts), or what a thread reading the memory every half millisecond
// (every millisecond on Windows) saw, whichever is larger. The kernel counts resident pages per CPU
// and folds them in from time to time, so its mark alone can miss a peak that lasts a few
// milliseconds; Windows keeps no mark of committed memory that can be reset, so there the thread's
// samples are all.
class PeakMemory {
  public:
    PeakMemory() : sampler_([this] { sample(); }) { sorvane::bench::reset_peak_mark(); }
    ~PeakMemory() { stop(); }

    double stop_mib() {
        stop();
        return std::max(sampled_mib_, sorvane::bench::peak_mark_mib());
    }

  private:
    void sample() {
        while (!stopped_) {
            sampled_mib_ = std::max(sampled_mib_, memory_mib());
            std::this_thread::sleep_for(sorvane::bench::PEAK_SAMPLE_INTERVAL);
        }
    }
    void stop() {
        stopped_ = true;
        if (sampler_.joinable()) {
            sampler_.join();
        }
    }

    std::atomic<bool> stopped_{false};
    double sampled_mib_ = 0;
    std::thread sampler_;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

QString in_short_lines(const QString& note) {
    if (note.contains(QLatin1Char('\n'))) {
        return note;
    }
    QString lines;
    lines.reserve(note.size() + note.size() / 64 + 1);
    for (qsizetype i = 0; i < note.size(); i += 64) {
        lines.append(QStringView(note).mid(i, 64)).append(QLatin1Char('\n'));
    }
    return lines;
}

template <typename Widget>
Widget* find_in_windows(const char* name) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* found = window->findChild<Widget*>(QLatin1String(name))) {
            return found;
        }
    }
    return nullptr;
}

void press(QWidget* widget, bool release) {
    const QPointF centre = QRectF(widget->rect()).center();
    QMouseEvent down(QEvent::MouseButtonPress, centre, widget->mapToGlobal(centre), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &down);
    if (release) {
        QMouseEvent up(QEvent::MouseButtonRelease, centre, widget->mapToGlobal(centre),
                       Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &up);
    }
}

class WindowProbe : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType()) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(watched);
        if (!started_ && widget->isWindow()) {
            started_ = true;
            QTimer::singleShot(0, this, [this] { start(); });
            return false;
        }
        for (auto& [target, painted] : waiting_) {
            if (!painted && (widget == target || target->isAncestorOf(widget))) {
                painted = true;
            }
        }
        if (!waiting_.empty() && !timer_armed_ &&
            std::all_of(waiting_.begin(), waiting_.end(), [](auto& w) { return w.second; })) {
            // A zero timer fires after this paint and the flush that ends it.
            timer_armed_ = true;
            QTimer::singleShot(0, this, [this] { painted(); });
        }
        return false;
    }

  private:
    // Waits for the paint of every widget whose test says it is the one, then runs `done`.
    void wait_for(std::vector<QWidget*> targets, std::function<void()> done) {
        waiting_.clear();
        for (QWidget* target : targets) {
            waiting_.emplace_back(target, false);
        }
        timer_armed_ = false;
        on_painted_ = std::move(done);
        // Nothing the probe waits for takes a minute; a run that never paints is reported.
        const int awaited = ++awaited_;
        QTimer::singleShot(60000, this, [this, awaited] {
            if (awaited == awaited_ && on_painted_) {
                std::printf("| %s | no paint within a minute |\n",
                            env("SORVANE_BENCH_LABEL").c_str());
                std::fflush(stdout);
                std::_Exit(1);
            }
        });
    }

    void painted() {
        const double elapsed = static_cast<double>(clock_.nsecsElapsed()) / 1e6;
        waiting_.clear();
        auto done = std::move(on_painted_);
        on_painted_ = nullptr;
        last_ms_ = elapsed;
        if (done) {
            done();
        }
    }

    void start() {
        scenario_ = env("SORVANE_BENCH", "list");
        runs_ = std::max(1, std::atoi(env("SORVANE_BENCH_RUNS", "5").c_str()));
        vault_ = env("SORVANE_BENCH_VAULT");
        limit_vault_ = env("SORVANE_BENCH_LIMIT_VAULT");
        combo_ = find_in_windows<QComboBox>("title_combo");
        text_box_ = find_in_windows<QPlainTextEdit>("text_box");
        if (combo_ == nullptr || text_box_ == nullptr) {
            std::printf("| %s | the window has no title_combo or text_box |\n",
                        env("SORVANE_BENCH_LABEL").c_str());
            QCoreApplication::exit(1);
            return;
        }
        if (scenario_ == "decrypt" || scenario_ == "paste") {
            QFile file(QString::fromStdString(env("SORVANE_BENCH_NOTE")));
            if (file.open(QIODevice::ReadOnly)) {
                note_ = QString::fromUtf8(file.readAll());
            }
            bare_window_ = new QWidget;
            bare_window_->resize(420, 640);
            bare_ = new QPlainTextEdit(bare_window_);
            bare_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            bare_->setGeometry(text_box_->geometry());
            bare_window_->show();
            lines_ = in_short_lines(note_);
        }
        if (scenario_ == "decrypt") {
            // Choosing the title is set-up, not timed: the list read once, the item picked.
            combo_->showPopup();
            combo_->hidePopup();
            emit combo_->activated(
                combo_->findText(QString::fromStdString(env("SORVANE_BENCH_TITLE"))));
        }
        if (scenario_ == "paste") {
            QGuiApplication::clipboard()->setText(note_);
        }
        QTimer::singleShot(0, this, [this] { next_run(); });
    }

    // One run: the limit and the action, in turn order alternating from run to run.
    void next_run() {
        if (run_ == runs_) {
            report();
            return;
        }
        const bool limit_first = run_ % 2 == 0;
        if (limit_first) {
            measure_limit([this] { measure_action([this] { end_run(); }); });
        } else {
            measure_action([this] { measure_limit([this] { end_run(); }); });
        }
    }

    // A pause between runs: QComboBox takes a press that comes right after its list closed
    // for the click that closed it, and ignores it.
    void end_run() {
        ++run_;
        QTimer::singleShot(300, this, [this] {
            if (scenario_ == "list") {
                closed_mib_.push_back(memory_mib());
            }
            next_run();
        });
    }

    void measure_limit(std::function<void()> done) {
        if (env("SORVANE_BENCH_ALONE") == "1") {
            limit_ms_.push_back(0);
            done();
            return;
        }
        if (!limit_vault_.empty()) {
            // The same press, with the limit's file in the vault's place.
            swap_in_limit_vault(true);
            press_list(limit_ms_, nullptr, nullptr, [this, done] {
                swap_in_limit_vault(false);
                done();
            });
            return;
        }
        if (scenario_ != "paste") {
            // Both passes, the plain one untimed by the limit: the row gives what it would add.
            clock_.start();
            sorvane::bench::plain_pass(vault_);
            const double plain = static_cast<double>(clock_.nsecsElapsed()) / 1e6;
            clock_.start();
            sorvane::bench::streamed_pass(vault_);
            const double streamed = static_cast<double>(clock_.nsecsElapsed()) / 1e6;
            plain_over_streamed_ms_.push_back(plain - streamed);
            clock_.start();
            sorvane::bench::streamed_pass_sixteen_a_step(vault_);
            const double sixteen = static_cast<double>(clock_.nsecsElapsed()) / 1e6;
            sixteen_over_streamed_ms_.push_back(sixteen - streamed);
#ifndef _WIN32
            clock_.start();
            sorvane::bench::streamed_pass_with_memmem(vault_);
            const double with_memmem = static_cast<double>(clock_.nsecsElapsed()) / 1e6;
            memmem_over_streamed_ms_.push_back(with_memmem - streamed);
#endif
        }
        clock_.start();
        if (scenario_ != "paste") {
            sorvane::bench::streamed_pass(vault_);
        }
        if (scenario_ == "save") {
            sorvane::bench::append_and_flush(vault_ + ".limit-appends", SAVED_ENTRY_BYTES);
        }
        if (bare_ == nullptr) {
            limit_ms_.push_back(static_cast<double>(clock_.nsecsElapsed()) / 1e6);
            done();
            return;
        }
        bare_->setPlainText(lines_);
        bare_->viewport()->update();
        wait_for(std::vector<QWidget*>{bare_->viewport()}, [this, done] {
            limit_ms_.push_back(last_ms_);
            bare_->clear();
            QTimer::singleShot(0, this, done);
        });
    }

    void swap_in_limit_vault(bool in) {
        const std::string subject = vault_ + ".subject";
        if (in) {
            std::rename(vault_.c_str(), subject.c_str());
            std::rename(limit_vault_.c_str(), vault_.c_str());
        } else {
            std::rename(vault_.c_str(), limit_vault_.c_str());
            std::rename(subject.c_str(), vault_.c_str());
        }
    }

    // A press on Saved Titles until the opened list is painted; the time goes to `times`, the
    // CPU time and memory to the others when given.
    void press_list(std::vector<double>& times, std::vector<double>* cpu_times,
                    std::vector<std::pair<double, double>>* memory, std::function<void()> done) {
        const double cpu = cpu_ms();
        auto peak = std::make_shared<PeakMemory>();
        wait_for(std::vector<QWidget*>{combo_->view()},
                 [this, &times, cpu_times, memory, done, cpu, peak] {
                     times.push_back(last_ms_);
                     if (cpu_times != nullptr) {
                         cpu_times->push_back(cpu_ms() - cpu);
                     }
                     const double peak_mib = peak->stop_mib();
                     if (memory != nullptr) {
                         memory->emplace_back(peak_mib, memory_mib());
                     }
                     combo_->hidePopup();
                     QTimer::singleShot(0, this, done);
                 });
        clock_.start();
        press(combo_, false);
    }

    void measure_action(std::function<void()> done) {
        if (scenario_ == "list") {
            press_list(action_ms_, &cpu_ms_, &memory_mib_, std::move(done));
            return;
        }
        if (scenario_ == "paste") {
            text_box_->clear();
            text_box_->setFocus();
            const double cpu = cpu_ms();
            wait_for(std::vector<QWidget*>{text_box_->viewport()}, [this, done, cpu] {
                action_ms_.push_back(last_ms_);
                cpu_ms_.push_back(cpu_ms() - cpu);
                QTimer::singleShot(0, this, done);
            });
            clock_.start();
            QKeyEvent key(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("v"));
            QApplication::sendEvent(text_box_, &key);
            QKeyEvent key_up(QEvent::KeyRelease, Qt::Key_V, Qt::ControlModifier);
            QApplication::sendEvent(text_box_, &key_up);
            return;
        }
        // save and decrypt: the fields as a user leaves them, then the button.
        auto* key_entry = find_in_windows<QLineEdit>("key_entry");
        key_entry->setText(QString::fromStdString(env("SORVANE_BENCH_KEY")));
        QPushButton* button = nullptr;
        if (scenario_ == "save") {
            find_in_windows<QLineEdit>("new_title_entry")
                ->setText(QStringLiteral("bench save %1 %2").arg(run_).arg(std::rand()));
            text_box_->setPlainText(QStringLiteral("a short note to save"));
            button = find_in_windows<QPushButton>("save_btn");
        } else {
            text_box_->clear();
            button = find_in_windows<QPushButton>("decrypt_btn");
        }
        QCoreApplication::processEvents();
        // The box is modal: it runs its own event loop inside the button's handler, so it is
        // found and closed from a timer armed on its first paint.
        const double cpu = cpu_ms();
        QApplication::instance()->installEventFilter(&box_finder_);
        box_finder_.on_box = [this, cpu](QWidget* box) {
            std::vector<QWidget*> targets{box};
            if (scenario_ == "decrypt") {
                targets.push_back(text_box_->viewport());
            }
            wait_for(targets, [this, box, cpu] {
                action_ms_.push_back(last_ms_);
                cpu_ms_.push_back(cpu_ms() - cpu);
                box->close();
            });
        };
        clock_.start();
        press(button, true);  // returns once the box is closed
        QApplication::instance()->removeEventFilter(&box_finder_);
        QTimer::singleShot(0, this, done);
    }

    void report() {
        const double action = median(action_ms_);
        const double limit = median(limit_ms_);
        double cpu_total = 0;
        for (double cpu : cpu_ms_) {
            cpu_total += cpu;
        }
        std::string memory = "-";
        if (!memory_mib_.empty()) {
            std::vector<double> peaks;
            std::vector<double> steady;
            for (const auto& [peak, open] : memory_mib_) {
                peaks.push_back(peak);
                steady.push_back(open);
            }
            char text[160];
            std::snprintf(text, sizeof text,
                          "peak %.0f MiB, steady %.0f MiB (%.2fx), closed %.0f MiB", median(peaks),
                          median(steady), median(peaks) / median(steady), median(closed_mib_));
            memory = text;
        }
        // The limit with another pass in the streamed pass's place, from what that pass took more.
        const auto limit_with = [&](const std::vector<double>& more_ms) -> std::string {
            if (more_ms.empty()) {
                return "-";
            }
            const double other = limit + median(more_ms);
            char text[64];
            std::snprintf(text, sizeof text, "%.1f ms (%.2fx)", other, action / other);
            return text;
        };
        const std::string plain_limit = limit_with(plain_over_streamed_ms_);
        const std::string sixteen_limit = limit_with(sixteen_over_streamed_ms_);
        const std::string memmem_limit = limit_with(memmem_over_streamed_ms_);
        std::printf("| %s | %.1f ms | %.1f ms | %.2fx | %.1f ms | %d | %s | %s | %s | %s |\n",
                    env("SORVANE_BENCH_LABEL", scenario_.c_str()).c_str(), action, limit,
                    limit > 0 ? action / limit : 0.0,
                    cpu_total / static_cast<double>(cpu_ms_.size()), runs_, memory.c_str(),
                    plain_limit.c_str(), sixteen_limit.c_str(), memmem_limit.c_str());
        std::fflush(stdout);
        QCoreApplication::quit();
    }

    // Finds the message box a button's handler shows.
    struct BoxFinder : QObject {
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Show && watched->isWidgetType() &&
                watched->inherits("QMessageBox") && on_box) {
                auto found = std::move(on_box);
                on_box = nullptr;
                found(static_cast<QWidget*>(watched));
            }
            return false;
        }
        std::function<void(QWidget*)> on_box;
    };

    bool started_ = false;
    std::string scenario_;
    std::string vault_;
    std::string limit_vault_;
    int runs_ = 5;
    int run_ = 0;
    QComboBox* combo_ = nullptr;
    QPlainTextEdit* text_box_ = nullptr;
    QWidget* bare_window_ = nullptr;
    QPlainTextEdit* bare_ = nullptr;
    QString note_;
    QString lines_;
    QElapsedTimer clock_;
    std::vector<std::pair<QWidget*, bool>> waiting_;
    bool timer_armed_ = false;
    int awaited_ = 0;
    std::function<void()> on_painted_;
    double last_ms_ = 0;
    std::vector<double> action_ms_;
    std::vector<double> limit_ms_;
    std::vector<double> plain_over_streamed_ms_;    // the plain pass's time less the streamed one's
    std::vector<double> sixteen_over_streamed_ms_;  // the same for sixteen offsets a step
    std::vector<double> memmem_over_streamed_ms_;   // the same for the streamed pass with memmem
    std::vector<double> cpu_ms_;
    std::vector<std::pair<double, double>> memory_mib_;  // peak while opening, then steady
    std::vector<double> closed_mib_;                     // memory 300 ms after the list closed
    BoxFinder box_finder_;
};

void install_probe() {
    QCoreApplication::instance()->installEventFilter(new WindowProbe);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(install_probe)
