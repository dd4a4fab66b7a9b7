#include "app/wait_without_freezing.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QTimer>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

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
    void run(const std::function<void()>& work);

  private:
    void serve();

    std::mutex mutex_;
    std::condition_variable wake_;
    const std::function<void()>* work_ = nullptr;
    QAbstractEventDispatcher* waiting_ = nullptr;
    bool done_ = false;
    std::exception_ptr failure_;
};

void WorkThread::serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return work_ != nullptr; });
        const std::function<void()>& work = *work_;
        lock.unlock();
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        failure_ = failure;
        work_ = nullptr;
        done_ = true;
        // Thread-safe (an atomic flag and a posted message): the GUI thread's dispatcher
        // returns from the events it is handling, and the wait sees the work has ended.
        waiting_->interrupt();
    }
}

void WorkThread::run(const std::function<void()>& work) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        work_ = &work;
        waiting_ = QAbstractEventDispatcher::instance();
        done_ = false;
        failure_ = nullptr;
    }
    wake_.notify_one();
    const auto finished = [this] {
        const std::lock_guard<std::mutex> lock(mutex_);
        return done_;
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The wait looks at the work after every return of the dispatcher, which the work thread
    // brings about when it ends; the timer's ticks wake it meanwhile. An event loop that the
    // tick or a posted quit ends is not enough: Qt's Windows dispatcher goes on handling
    // messages within one call for as long as more keep coming, and passes over the ticks of
    // a timer it has already served in that call. Under Wine such a call was seen to last for
    // good, the save long over: the tick never ended the loop, and a posted quit was never
    // delivered.
    QTimer wake_up;
    wake_up.start(DONE_CHECK_MS);
    // Also when the application quits meanwhile: the work holds the vault and the secrets it
    // was given, and runs to its end.
    while (!finished()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::WaitForMoreEvents);
    }
    wake_up.stop();
    std::exception_ptr failure;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        failure = failure_;
    }
    QApplication::restoreOverrideCursor();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace

void wait_without_freezing(const std::function<void()>& work) {
    // Never destroyed: the thread waits on it until the process ends.
    static WorkThread* const thread = new WorkThread;
    thread->run(work);
}

}  // namespace sorvane
