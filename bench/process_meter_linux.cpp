// The probe's process figures on Linux, from /proc/self.
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "bench/process_meter.h"

namespace sorvane::bench {

// From /proc/self/stat, in ticks of 10 ms.
double cpu_ms() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // Fields after the command name in parentheses: state is field 3, utime 14, stime 15.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) {
            utime = std::stoull(field);
        } else if (i == 15) {
            stime = std::stoull(field);
        }
    }
    return 1000.0 * static_cast<double>(utime + stime) / 100.0;
}

double memory_mib() {
    std::ifstream statm("/proc/self/statm");
    unsigned long long size = 0;
    unsigned long long resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

// Writing 5 to clear_refs resets the kernel's resident high-water mark, VmHWM.
void reset_peak_mark() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

double peak_mark_mib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;  // kB
        }
    }
    return 0;
}

}  // namespace sorvane::bench
