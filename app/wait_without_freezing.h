// A step that may wait (a save waits up to five seconds for another instance's lock) run so
// that the window never freezes: it keeps painting and handling the system's messages, so
// Windows never marks it "Not Responding", while the user's input is held back until the step
// ends, or until a bound passes, for a disk that never answers (a hung network share, a
// stalled FUSE mount) must not take the window with it.
#pragma once

#include <chrono>
#include <exception>
#include <functional>

namespace sorvane {

enum class WaitOutcome {
    finished,       // the work ended within the bound
    still_running,  // the bound passed first: the work goes on, and its end is not waited for
    busy,           // an earlier work was still running, so this one was not started
};

// Called on the GUI thread, from its event loop, when a work that outlived its bound has
// ended: with what it threw, or null.
using LateEnd = std::function<void(std::exception_ptr)>;

// Runs `work` on the program's one work thread and returns when it has ended, rethrowing what
// it threw, or once `bound` has passed; `late_end` then hears of its end, if it ever comes.
// Meanwhile this, the GUI thread, runs an event loop that leaves user input (keys, clicks, a
// close from the window's frame) queued for later, and shows the busy cursor. `work` must not
// touch a widget, and owns everything it uses: it may outlive the caller's scope. While an
// earlier work still runs, nothing starts: one step at a time ever touches what the steps
// share.
WaitOutcome wait_without_freezing(std::function<void()> work, std::chrono::milliseconds bound,
                                  LateEnd late_end = {});

// True while a work that outlived its bound has not ended. The program then ends without
// waiting for it (main/main.cpp): its thread may never come back.
bool work_still_running();

}  // namespace sorvane
