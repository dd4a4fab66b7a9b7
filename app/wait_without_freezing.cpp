#include "app/wait_without_freezing.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <exception>
#include <thread>

namespace sorvane {
namespace {

// How often the event loop looks whether the work has ended. The work thread calls no Qt
// function: when it posted the loop's quit itself, about one save in ten under Wine left the
// loop asleep for good. A tick of the loop's own timer ends it instead.
constexpr int DONE_CHECK_MS = 10;

}  // namespace

void wait_without_freezing(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done.store(true, std::memory_order_release);
    });
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QEventLoop loop;
    QTimer done_check;
    QObject::connect(&done_check, &QTimer::timeout, &loop, [&] {
        if (done.load(std::memory_order_acquire)) {
            loop.quit();
        }
    });
    done_check.start(DONE_CHECK_MS);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop also ends early when the application quits; the work still runs to its end,
    // as it holds the vault and the secrets it was given.
    worker.join();
    QApplication::restoreOverrideCursor();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace sorvane
