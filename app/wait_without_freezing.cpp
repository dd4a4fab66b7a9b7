#include "app/wait_without_freezing.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace sorvane {
namespace {

// How often the event loop looks whether the work has ended. The work thread calls no Qt
// function: when it posted the loop's quit itself, about one save in ten under Wine left the
// loop asleep for good. A tick of the loop's own timer ends it instead; at 20 ms or more Qt
// makes it a plain window timer on Windows, not a multimedia timer with a thread of its own.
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
    }
}

void WorkThread::run(const std::function<void()>& work) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        work_ = &work;
        done_ = false;
        failure_ = nullptr;
    }
    wake_.notify_one();
    const auto finished = [this] {
        const std::lock_guard<std::mutex> lock(mutex_);
        return done_;
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QEventLoop loop;
    QTimer done_check;
    QObject::connect(&done_check, &QTimer::timeout, &loop, [&] {
        if (finished()) {
            loop.quit();
        }
    });
    done_check.start(DONE_CHECK_MS);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop also ends early when the application quits; the work still runs to its end,
    // as it holds the vault and the secrets it was given.
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done_) {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(DONE_CHECK_MS));
        lock.lock();
    }
    const std::exception_ptr failure = failure_;
    lock.unlock();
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
