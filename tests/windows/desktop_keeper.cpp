// Holds Wine's desktop for a run of the Windows suites:
//
//   desktop_keeper READY_FILE    connects to the desktop, makes READY_FILE, then sleeps until
//                                it is ended
//
// Wine starts its desktop process (explorer.exe /desktop) for the first program that needs the
// desktop, and that process keeps the program's standard output open for as long as any
// program is on the desktop. ctest waits for a test's output to end, so under a run of GUI
// suites a test that took a second was counted minutes. Started first, with its output going
// nowhere, this program is the one the desktop process is started for, and it keeps that
// process alive until the suites end.
#include <windows.h>

int wmain(int argc, wchar_t* argv[]) {
    if (argc != 2) {
        return 1;
    }
    // Connects this thread to the desktop; Wine starts the desktop process and waits for it.
    (void)::GetDesktopWindow();
    const HANDLE ready = ::CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready == INVALID_HANDLE_VALUE) {
        return 2;
    }
    ::CloseHandle(ready);
    ::Sleep(INFINITE);
    return 0;
}
