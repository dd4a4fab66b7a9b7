// Which of Windows' figures for a process's committed memory moves, under Wine, when memory is
// committed and then touched: PROCESS_MEMORY_COUNTERS_EX::PrivateUsage and PagefileUsage (the
// same figure on Windows) as Wine fills them, the walk of the address space the window probe
// uses (process_meter_windows.cpp), and the working set beside them. Prints one line at each step:
//   commit_probe [MIB]   (200 MiB unless given)
#include <windows.h>
// psapi.h needs the types windows.h declares.
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/process_meter.h"

namespace {

void report(const char* step) {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                         sizeof counters);
    constexpr double MIB = 1024.0 * 1024.0;
    std::printf(
        "%-24s PrivateUsage %6.1f MiB  PagefileUsage %6.1f MiB  walk %6.1f MiB  "
        "working set %6.1f MiB\n",
        step, static_cast<double>(counters.PrivateUsage) / MIB,
        static_cast<double>(counters.PagefileUsage) / MIB, sorvane::bench::memory_mib(),
        static_cast<double>(counters.WorkingSetSize) / MIB);
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::size_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200;
    const std::size_t bytes = mib << 20;
    report("start");
    void* reserved = VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_READWRITE);
    report("reserved");
    if (reserved == nullptr ||
        VirtualAlloc(reserved, bytes, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
        std::printf("VirtualAlloc failed: %lu\n", GetLastError());
        return 1;
    }
    report("committed, untouched");
    std::memset(reserved, 1, bytes);
    report("committed and touched");
    VirtualFree(reserved, bytes, MEM_DECOMMIT);
    report("decommitted");
    VirtualFree(reserved, 0, MEM_RELEASE);
    report("released");
    return 0;
}
