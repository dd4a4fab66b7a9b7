// A step's wait on a GUI thread whose message queue is never empty: each message it handles
// brings another, as a window that a busy program keeps posting to sees. Windows makes a
// timer's message only when the queue is empty, and Qt's Windows dispatcher handles messages
// within one call for as long as more keep coming: a wait that only a timer or a posted event
// could end never ended.
#include "app/wait_without_freezing.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace sorvane::testing {
namespace {

using namespace std::chrono_literals;

constexpr UINT KEEP_BUSY = WM_APP + 17;

// Posts a message to this thread, and another each time one is handled, until it is gone.
class EndlessMessages : public QAbstractNativeEventFilter {
  public:
    EndlessMessages() {
        QCoreApplication::instance()->installNativeEventFilter(this);
        post();
    }
    ~EndlessMessages() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    EndlessMessages(const EndlessMessages&) = delete;
    EndlessMessages& operator=(const EndlessMessages&) = delete;

    bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override {
        if (static_cast<const MSG*>(message)->message != KEEP_BUSY) {
            return false;
        }
        ++handled;
        post();
        return true;
    }

    int handled = 0;

  private:
    static void post() { ::PostThreadMessageW(::GetCurrentThreadId(), KEEP_BUSY, 0, 0); }
};

// Ends the process, with a line that says why, when the wait has not returned within a
// minute: a wait that never returns is the fault, and would otherwise be seen only as ctest's
// timeout.
class Watchdog {
  public:
    Watchdog()
        : thread_([this] {
              for (int tenth = 0; tenth < 600 && !returned_; ++tenth) {
                  std::this_thread::sleep_for(100ms);
              }
              if (!returned_) {
                  std::fputs("the wait had not returned a minute after its work of 0.3 s\n",
                             stderr);
                  std::fflush(stderr);
                  std::_Exit(3);
              }
          }) {}
    ~Watchdog() {
        returned_ = true;
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

  private:
    std::atomic<bool> returned_{false};
    std::thread thread_;
};

TEST(WaitWithoutFreezing, ReturnsWhenItsWorkEndsThoughMessagesNeverStop) {
    const Watchdog watchdog;
    EndlessMessages busy;
    auto worked = std::make_shared<std::atomic<bool>>(false);
    const WaitOutcome waited = wait_without_freezing(
        [worked] {
            std::this_thread::sleep_for(300ms);
            *worked = true;
        },
        30s);
    EXPECT_EQ(waited, WaitOutcome::finished);
    EXPECT_TRUE(*worked);
    EXPECT_GT(busy.handled, 0) << "the messages were not handled during the wait";
}

}  // namespace
}  // namespace sorvane::testing
