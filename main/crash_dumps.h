// A crash must not leave the process's memory, with the master key and the open note in it,
// in a core file or a crash dump.
#pragma once

namespace sorvane {

// Called first thing at start-up. On Linux the process becomes non-dumpable (no core file,
// and other programs of the same user cannot attach to it or read its memory) and its core
// file limit is 0; on other POSIX systems the limit is 0. On Windows no error dialog is shown
// and a crash ends the process at once, before Windows Error Reporting writes a dump.
void keep_secrets_out_of_crash_dumps();

}  // namespace sorvane
