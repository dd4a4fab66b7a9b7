#include "app/wait_without_freezing.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QTimer>
#include <chrono>

namespace sorvane {
namespace {

// How often the event loop looks whether the work has ended. The work thread calls no Qt
// function: when it posted the loop's quit itself, about one save in ten under Wine left the
// loop asleep for good. A tick of the loop's own timer ends it instead; at 20 ms or more Qt
// makes it a plain window timer on Windows, not a multimedia timer with a thread of its own.
constexpr int DONE_CHECK_MS = 25;

}  // namespace

// One thread for the window's whole life, not one per save: under Wine, a thread that had
// run a save and ended now and then left the C runtime's heap locked, and the next free hung.
WaitWithoutFreezing::WaitWithoutFreezing() : thread_([this] { serve(); }) {}

WaitWithoutFreezing::~WaitWithoutFreezing() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void WaitWithoutFreezing::serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || work_ != nullptr; });
        if (work_ == nullptr) {
            return;
        }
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

void WaitWithoutFreezing::run(const std::function<void()>& work) {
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

}  // namespace sorvane
