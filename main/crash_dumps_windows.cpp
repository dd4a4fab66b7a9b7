#include <windows.h>

#include "main/crash_dumps.h"

namespace sorvane {
namespace {

// Ends the process where it crashed. Windows Error Reporting only steps in for an exception
// that no filter handles, so it neither shows its dialog nor writes a dump.
LONG WINAPI end_at_once(EXCEPTION_POINTERS* exception) {
    ::TerminateProcess(::GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// For what still reaches Windows Error Reporting (fail-fast crashes skip every filter): no
// dialog at least. WerSetFlags is looked up, as MinGW's headers declare it only for newer
// Windows targets than the one they default to.
void ask_error_reporting_for_no_dialog() {
    constexpr DWORD WER_FAULT_REPORTING_NO_UI = 0x20;
    using WerSetFlagsFunction = HRESULT(WINAPI*)(DWORD);
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    const FARPROC found = kernel == nullptr ? nullptr : ::GetProcAddress(kernel, "WerSetFlags");
    if (found != nullptr) {
        reinterpret_cast<WerSetFlagsFunction>(reinterpret_cast<void (*)()>(found))(
            WER_FAULT_REPORTING_NO_UI);
    }
}

}  // namespace

void keep_secrets_out_of_crash_dumps() {
    // No "has stopped working" box and no critical-error boxes.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    ask_error_reporting_for_no_dialog();
    ::SetUnhandledExceptionFilter(end_at_once);
}

}  // namespace sorvane
