// Start-up keeps the process's memory out of crash dumps on Windows: no error dialogs, and a
// filter of its own that ends the process before Windows Error Reporting is asked.
#include "main/crash_dumps.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace sorvane::testing {
namespace {

LONG WINAPI stand_in_filter(EXCEPTION_POINTERS*) {
    return EXCEPTION_CONTINUE_SEARCH;
}

TEST(CrashDumps, NoErrorDialogAndAFilterThatEndsTheProcess) {
    // Whatever the process started with (the C runtime's filter, an inherited error mode) is
    // replaced by stand-ins first, so that only start-up's own settings can pass.
    ::SetErrorMode(0);
    ::SetUnhandledExceptionFilter(stand_in_filter);

    keep_secrets_out_of_crash_dumps();
    const UINT mode = ::GetErrorMode();
    EXPECT_NE(mode & SEM_NOGPFAULTERRORBOX, 0u);
    EXPECT_NE(mode & SEM_FAILCRITICALERRORS, 0u);
    const LPTOP_LEVEL_EXCEPTION_FILTER installed = ::SetUnhandledExceptionFilter(nullptr);
    EXPECT_NE(installed, nullptr);
    EXPECT_NE(installed, &stand_in_filter);
    ::SetUnhandledExceptionFilter(installed);
}

}  // namespace
}  // namespace sorvane::testing
