#include "app/error_cue.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <QApplication>
#endif

namespace sorvane {

void SystemErrorCue::sound() {
#ifdef _WIN32
    // The sound the user has set for "Critical Stop", played while the call returns.
    ::MessageBeep(MB_ICONHAND);
#else
    QApplication::beep();
#endif
}

}  // namespace sorvane
