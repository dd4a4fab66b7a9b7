#include <windows.h>

#include "main/single_instance_marker.h"

namespace sorvane {

void mark_program_running() {
    // Several windows of Sorvane may run at once; each holds a handle of the one object, which
    // Windows closes when the process ends, however it ends. A failure only means that the
    // installer will not see this instance, so it is not an error at start-up.
    if (::CreateMutexW(nullptr, FALSE, RUNNING_MARKER_NAME) == nullptr) {
        ::CreateMutexW(nullptr, FALSE, RUNNING_MARKER_SESSION_NAME);
    }
}

}  // namespace sorvane
