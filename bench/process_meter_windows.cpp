// The probe's process figures on Windows. The memory is the process's committed private memory,
// summed over a walk of its address space with VirtualQuery: the regions of type MEM_PRIVATE
// in state MEM_COMMIT. On Windows PROCESS_MEMORY_COUNTERS_EX::PrivateUsage is that figure, but
// Wine 8 leaves it at 0 and fills PagefileUsage from the resident anonymous pages, which move
// only when committed pages are touched (commit_probe.cpp shows both); the walk counts what is
// committed under Wine as on Windows. Windows keeps no high-water mark of it that can be reset.
#include <windows.h>

#include <cstdint>

#include "bench/process_meter.h"

namespace sorvane::bench {

double cpu_ms() {
    FILETIME created{};
    FILETIME ended{};
    FILETIME kernel{};
    FILETIME user{};
    if (GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user) == 0) {
        return 0;
    }
    const auto ticks = [](const FILETIME& time) {  // of 100 ns
        return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) / 1e4;
}

double memory_mib() {
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    auto* at = static_cast<char*>(system.lpMinimumApplicationAddress);
    auto* const end = static_cast<char*>(system.lpMaximumApplicationAddress);
    std::uint64_t committed = 0;
    MEMORY_BASIC_INFORMATION region{};
    while (at < end && VirtualQuery(at, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
            committed += region.RegionSize;
        }
        at = static_cast<char*>(region.BaseAddress) + region.RegionSize;
    }
    return static_cast<double>(committed) / (1024.0 * 1024.0);
}

void reset_peak_mark() {}

double peak_mark_mib() {
    return 0;
}

}  // namespace sorvane::bench
