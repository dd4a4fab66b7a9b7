// A step that may wait (a save waits up to five seconds for another instance's lock) run so
// that the window never freezes: it keeps painting and handling the system's messages, so
// Windows never marks it "Not Responding", while the user's input is held back until the step
// ends.
#pragma once

#include <functional>

namespace sorvane {

// Runs `work` on the program's one work thread and returns when it has ended, rethrowing what
// it threw. Meanwhile this, the GUI thread, runs an event loop that leaves user input (keys,
// clicks, a close from the window's frame) queued for later, and shows the busy cursor. `work`
// must not touch a widget: what it needs is read before and written after, on this thread.
void wait_without_freezing(const std::function<void()>& work);

}  // namespace sorvane
