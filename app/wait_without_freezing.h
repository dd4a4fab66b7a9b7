// A step that may wait (a save waits up to five seconds for another instance's lock) run so
// that the window never freezes: it keeps painting and handling the system's messages, so
// Windows never marks it "Not Responding", while the user's input is held back until the step
// ends.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace sorvane {

class WaitWithoutFreezing {
  public:
    // Starts the one thread that every step runs on, for as long as this lives.
    WaitWithoutFreezing();
    ~WaitWithoutFreezing();
    WaitWithoutFreezing(const WaitWithoutFreezing&) = delete;
    WaitWithoutFreezing& operator=(const WaitWithoutFreezing&) = delete;

    // Runs `work` on that thread and returns when it has ended, rethrowing what it threw.
    // Meanwhile this, the GUI thread, runs an event loop that leaves user input (keys, clicks,
    // a close from the window's frame) queued for later, and shows the busy cursor. `work`
    // must not touch a widget: what it needs is read before and written after, on this thread.
    void run(const std::function<void()>& work);

  private:
    void serve();

    std::mutex mutex_;
    std::condition_variable wake_;
    const std::function<void()>* work_ = nullptr;
    bool done_ = false;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace sorvane
