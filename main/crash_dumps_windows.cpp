#include <werapi.h>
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

}  // namespace

void keep_secrets_out_of_crash_dumps() {
    // No "has stopped working" box and no critical-error boxes.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    // For what still reaches Windows Error Reporting (fail-fast crashes skip every filter):
    // no dialog at least.
    ::WerSetFlags(WER_FAULT_REPORTING_NO_UI);
    ::SetUnhandledExceptionFilter(end_at_once);
}

}  // namespace sorvane
