// A save while another instance holds the vault for its own save, that instance being a real
// process (vault_holder). The window never freezes meanwhile: it paints, its timers fire and
// it shows the busy cursor, and a second press starts no second save. A hold of a second is
// waited out and the save goes through; a hold longer than a save waits (released only after
// 10 s) ends the save with its trace (the line, the log, the sound), no box and nothing
// written, the fields kept.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QObject>
#include <QProcess>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/captured_stderr.h"
#include "tests/support/fault_log_lines.h"
#include "tests/support/file_bytes.h"
#include "tests/support/sorvane_window.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vault_entries.h"
#include "vault/vault_file.h"

namespace sorvane::testing {
namespace {

namespace fs = std::filesystem;
using Kind = RecordedBox::Kind;

const QString HOLDER_KEY = QStringLiteral("the key typed while another saves");
const QString HELD_NOTE = QStringLiteral("a note saved while the vault is held");
// Bounds the waits on the other process, which under Wine starts slowly on a busy machine.
constexpr int PROCESS_WAIT_MS = 60'000;

// Another instance holding the vault from its title check until let go.
class HeldVault {
  public:
    HeldVault(const fs::path& vault, const QString& title) {
        QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/vault_holder");
#ifdef _WIN32
        program += QStringLiteral(".exe");
#endif
        const std::u8string path = vault.u8string();
        holder_.start(program,
                      {QString::fromUtf8(reinterpret_cast<const char*>(path.c_str())), title});
        while (!holding_ && holder_.waitForReadyRead(PROCESS_WAIT_MS)) {
            holding_ = holder_.readAll().contains("holding");
        }
    }
    ~HeldVault() {
        if (finished() == -1 && holder_.state() != QProcess::NotRunning) {
            holder_.kill();
            holder_.waitForFinished(PROCESS_WAIT_MS);
        }
    }
    HeldVault(const HeldVault&) = delete;
    HeldVault& operator=(const HeldVault&) = delete;

    bool holding() const {
        return holding_;
    }
    bool let_go_yet() const {
        return let_go_;
    }

    void let_go() {
        if (!let_go_) {
            let_go_ = true;
            holder_.write("go\n");
            holder_.closeWriteChannel();
        }
    }

    // Its exit code once it has saved its entry, or -1 when it did not end in time. (Qt's
    // wait answers false for a process that has already ended.)
    int finished() {
        let_go();
        if (holder_.state() != QProcess::NotRunning && !holder_.waitForFinished(PROCESS_WAIT_MS)) {
            return -1;
        }
        return holder_.exitStatus() == QProcess::NormalExit ? holder_.exitCode() : -1;
    }

  private:
    QProcess holder_;
    bool holding_ = false;
    bool let_go_ = false;
};

// A timer that lets `other` go after `ms`, if this thread's event loop runs that long; it goes
// before `other` does.
std::unique_ptr<QTimer> let_go_after(int ms, HeldVault& other) {
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, [&other] { other.let_go(); });
    timer->start(ms);
    return timer;
}

// What the window does while a save waits: its paints, and what a timer of its own sees.
class WhileTheSaveWaits : public QObject {
  public:
    explicit WhileTheSaveWaits(SorvaneWindow& window) : window_(window) {
        window_.root.installEventFilter(this);
        // Each tick asks for a repaint, as an uncovered window does, and notes the cursor.
        ticker_.setInterval(50);
        QObject::connect(&ticker_, &QTimer::timeout, [this] {
            ++ticks;
            const QCursor* cursor = QApplication::overrideCursor();
            busy_cursor_seen |= cursor != nullptr && cursor->shape() == Qt::WaitCursor;
            if (ticks == 2) {
                // A press that gets past the held-back input, as an accessibility action does.
                window_.save_btn()->click();
            }
            window_.root.update();
        });
        ticker_.start();
    }
    ~WhileTheSaveWaits() override { window_.root.removeEventFilter(this); }

    void stop() {
        ticker_.stop();
        painting_ = false;
    }

    int ticks = 0;
    int paints = 0;
    bool busy_cursor_seen = false;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (painting_ && event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }

  private:
    SorvaneWindow& window_;
    QTimer ticker_;
    bool painting_ = true;
};

class HeldVaultTest : public ::testing::Test {
  protected:
    TempDir dir;
    const fs::path vault = dir / "secretfile.txt";
    SorvaneWindow window{vault};

    void SetUp() override { window.show(); }
};

TEST_F(HeldVaultTest, AHoldOfASecondIsWaitedOutWhileTheWindowPaints) {
    HeldVault other(vault, QStringLiteral("Held"));
    ASSERT_TRUE(other.holding()) << "vault_holder did not take the vault";
    window.fill(QStringLiteral("Bank"), HELD_NOTE, HOLDER_KEY);
    WhileTheSaveWaits waiting(window);
    // Only the window's own event loop can let the other instance go.
    const auto release = let_go_after(1000, other);

    window.click_save();
    waiting.stop();

    EXPECT_EQ(window.boxes.boxes, (std::vector<RecordedBox>{{Kind::information, "Success",
                                                             "Encrypted & saved successfully!"}}));
    EXPECT_TRUE(other.let_go_yet());
    EXPECT_EQ(other.finished(), 0);
    // The other instance's entry, then this one's, once: the second press saved nothing.
    EXPECT_EQ(title_list(vault), (std::vector<std::string>{"Held", "Bank"}));
    EXPECT_GT(waiting.ticks, 2);
    EXPECT_GT(waiting.paints, 0);
    EXPECT_TRUE(waiting.busy_cursor_seen);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the busy cursor stayed";
    EXPECT_EQ(window.cue.sounded, 0);
    EXPECT_EQ(window.fault_log(), "");
}

TEST_F(HeldVaultTest, AHoldLongerThanASaveWaitsEndsTheSaveWithItsTraceAndWritesNothing) {
    HeldVault other(vault, QStringLiteral("Held"));
    ASSERT_TRUE(other.holding()) << "vault_holder did not take the vault";
    window.fill(QStringLiteral("Bank"), HELD_NOTE, HOLDER_KEY);
    const auto before = read_bytes_if_present(vault);
    WhileTheSaveWaits waiting(window);
    // Ten seconds, twice what a save waits: a save still waiting then would go through.
    const auto release = let_go_after(10'000, other);

    const CapturedStderr error;
    window.click_save();
    waiting.stop();

    EXPECT_FALSE(other.let_go_yet()) << "the save waited out the ten seconds";
    EXPECT_TRUE(window.boxes.boxes.empty());
    EXPECT_EQ(read_bytes_if_present(vault), before) << "the failed save wrote";
    EXPECT_EQ(error.text().rfind("Save & Encrypt failed: ", 0), 0u) << error.text();
    expect_one_fault_recorded(window.cue.sounded, window.fault_log(), error.text());
    expect_no_secret_in(window.fault_log(),
                        secret_forms(HELD_NOTE.toStdString(), HOLDER_KEY.toStdString()));
    EXPECT_EQ(window.new_title_entry()->text(), QStringLiteral("Bank"));
    EXPECT_EQ(window.text_box()->toPlainText(), HELD_NOTE);
    EXPECT_EQ(window.key_entry()->text(), HOLDER_KEY);
    EXPECT_GT(waiting.ticks, 2);
    EXPECT_GT(waiting.paints, 0);
    EXPECT_TRUE(waiting.busy_cursor_seen);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the busy cursor stayed";

    EXPECT_EQ(other.finished(), 0);
    EXPECT_EQ(title_list(vault), std::vector<std::string>{"Held"});
}

}  // namespace
}  // namespace sorvane::testing
