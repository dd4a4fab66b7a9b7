#include <sys/resource.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "main/crash_dumps.h"

namespace sorvane {

void keep_secrets_out_of_crash_dumps() {
#ifdef __linux__
    // Covers what the limit does not: a core_pattern that pipes cores to a handler ignores
    // RLIMIT_CORE, and ptrace or /proc/<pid>/mem would reach the memory too.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

}  // namespace sorvane
