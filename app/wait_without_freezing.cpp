#include "app/wait_without_freezing.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <exception>
#include <thread>

namespace sorvane {

void wait_without_freezing(const std::function<void()>& work) {
    QEventLoop loop;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued, so the loop ends even when the work ends before the loop has begun.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QApplication::setOverrideCursor(Qt::WaitCursor);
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
