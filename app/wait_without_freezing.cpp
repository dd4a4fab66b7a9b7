#include "app/wait_without_freezing.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace sorvane {
namespace {

// How often the waiting GUI thread wakes to look whether the work has ended, should nothing
// else wake it. At 20 ms or more Qt makes its timer a plain window timer on Windows, not a
// multimedia timer with a thread of its own.
constexpr int DONE_CHECK_MS = 25;

// The one thread every step runs on. It is made at the first step and never ends, and is not
// joined: under Wine, a thread that had run a save and then ended now and then left the C
// runtime's heap locked, so the next free (the join's own) hung. The process's end stops it.
class WorkThread {
  public:
    WorkThread() {
        std::thread([this] { serve(); }).detach();
    }
    WaitOutcome run(std::function<void()> work, std::chrono::milliseconds bound, LateEnd late_end);
    bool busy();

  private:
    void serve();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> work_;
    LateEnd late_end_;
    QAbstractEventDispatcher* waiting_ = nullptr;
    // Set when the wait gave up on the running work at its bound.
    bool abandoned_ = false;
    // From the hand-over of a work until it and everything it holds are gone.
    bool busy_ = false;
    std::exception_ptr failure_;
};

void WorkThread::serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return static_cast<bool>(work_); });
        std::function<void()> work = std::move(work_);
        work_ = nullptr;
        lock.unlock();
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // What the work held (the secrets it was given) goes before it counts as ended.
        work = nullptr;
        lock.lock();
        failure_ = failure;
        if (abandoned_ && late_end_) {
            // Posted before the work counts as ended, so that the program, which does not
            // end while a work runs, is still there to deliver it.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [late_end = std::move(late_end_), failure] { late_end(failure); },
                Qt::QueuedConnection);
        }
        late_end_ = nullptr;
        abandoned_ = false;
        busy_ = false;
        // Thread-safe (an atomic flag and a posted message): the GUI thread's dispatcher
        // returns from the events it is handling, and the wait sees the work has ended. The
        // dispatcher lives as long as the application, and a work that outlived its wait is
        // never running when the application goes (main/main.cpp).
        if (waiting_ != nullptr) {
            waiting_->interrupt();
        }
    }
}

bool WorkThread::busy() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return busy_;
}

WaitOutcome WorkThread::run(std::function<void()> work, std::chrono::milliseconds bound,
                            LateEnd late_end) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (busy_) {
            return WaitOutcome::busy;
        }
        work_ = std::move(work);
        late_end_ = std::move(late_end);
        waiting_ = QAbstractEventDispatcher::instance();
        busy_ = true;
        failure_ = nullptr;
    }
    wake_.notify_one();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The wait looks at the work after every return of the dispatcher, which the work thread
    // brings about when it ends; the timer's ticks wake it meanwhile, and so end the wait at
    // the bound. An event loop that the tick or a posted quit ends is not enough: Qt's Windows
    // dispatcher goes on handling messages within one call for as long as more keep coming,
    // and passes over the ticks of a timer it has already served in that call. Under Wine such
    // a call was seen to last for good, the save long over: the tick never ended the loop,
    // and a posted quit was never delivered.
    QTimer wake_up;
    wake_up.start(DONE_CHECK_MS);
    // Also when the application quits meanwhile: the work holds the vault and the secrets it
    // was given, and runs to its end or to the bound.
    while (busy() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::WaitForMoreEvents);
    }
    wake_up.stop();
    QApplication::restoreOverrideCursor();
    // The input held back meanwhile was already read from the window system; on X11 Qt keeps
    // it aside and looks there again only once the dispatcher is woken. Without this a close
    // from the window's frame made during the wait was handled only at the next input, if any.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        dispatcher->wakeUp();
    }
    std::exception_ptr failure;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (busy_) {
            abandoned_ = true;
            return WaitOutcome::still_running;
        }
        failure = std::exchange(failure_, nullptr);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return WaitOutcome::finished;
}

// Made by the first step and never destroyed: the thread waits on it until the process ends.
// Only the GUI thread reads it.
WorkThread* work_thread = nullptr;

}  // namespace

WaitOutcome wait_without_freezing(std::function<void()> work, std::chrono::milliseconds bound,
                                  LateEnd late_end) {
    if (work_thread == nullptr) {
        work_thread = new WorkThread;
    }
    return work_thread->run(std::move(work), bound, std::move(late_end));
}

bool work_still_running() {
    return work_thread != nullptr && work_thread->busy();
}

}  // namespace sorvane
