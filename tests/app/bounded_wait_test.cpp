// The wait for a step that may take long: it ends at its bound while the step goes on, starts
// nothing while that step still runs, and hears of the step's end when it comes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "app/wait_without_freezing.h"

namespace sorvane::testing {
namespace {

using namespace std::chrono_literals;

// A step that runs until it is let go.
struct HeldStep {
    std::mutex mutex;
    std::condition_variable released;
    bool let_go = false;

    void hold() {
        std::unique_lock<std::mutex> lock(mutex);
        released.wait(lock, [this] { return let_go; });
    }
    void release() {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            let_go = true;
        }
        released.notify_all();
    }
};

// Runs the GUI thread's events until `done` holds, for at most 20 s.
template <typename Condition>
bool run_events_until(Condition done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

TEST(BoundedWait, EndsAtItsBoundRefusesAnotherStepAndHearsOfTheLateEnd) {
    const auto step = std::make_shared<HeldStep>();
    auto late_ends = std::make_shared<int>(0);
    std::exception_ptr late_failure;
    const WaitOutcome first = wait_without_freezing(
        [step] {
            step->hold();
            throw std::runtime_error("the disk answered at last, with an error");
        },
        100ms,
        [late_ends, &late_failure](const std::exception_ptr& failure) {
            ++*late_ends;
            late_failure = failure;
        });
    EXPECT_EQ(first, WaitOutcome::still_running);
    EXPECT_TRUE(work_still_running());

    bool second_ran = false;
    EXPECT_EQ(wait_without_freezing([&second_ran] { second_ran = true; }, 100ms),
              WaitOutcome::busy);
    EXPECT_FALSE(second_ran);

    step->release();
    ASSERT_TRUE(run_events_until([&] { return *late_ends > 0 && !work_still_running(); }))
        << "the late end was not heard of within 20 s";
    EXPECT_EQ(*late_ends, 1);
    ASSERT_TRUE(late_failure);
    EXPECT_THROW(std::rethrow_exception(late_failure), std::runtime_error);

    // The next step runs again, and a step that ends in time says nothing late.
    const WaitOutcome next =
        wait_without_freezing([&second_ran] { second_ran = true; }, 20s,
                              [late_ends](const std::exception_ptr&) { ++*late_ends; });
    EXPECT_EQ(next, WaitOutcome::finished);
    EXPECT_TRUE(second_ran);
    // Anything it posted was posted before it counted as ended.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(*late_ends, 1);
}

// What a step throws within the bound comes back to the caller.
TEST(BoundedWait, RethrowsWhatAStepThrowsInTime) {
    EXPECT_THROW(wait_without_freezing([] { throw std::runtime_error("cannot open"); }, 20s),
                 std::runtime_error);
    EXPECT_FALSE(work_still_running());
}

}  // namespace
}  // namespace sorvane::testing
