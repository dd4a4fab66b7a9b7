// What the window probe reads about its own process, one implementation per platform
// (process_meter_linux.cpp, process_meter_windows.cpp).
#pragma once

#include <chrono>

namespace sorvane::bench {

// How often the probe samples memory_mib() while it waits for a peak. On Windows a sleep of
// less than a millisecond is a yield (the sampler would take a whole core, and with it the CPU
// time the probe reports), and one walk of the address space takes about 0.2 ms under Wine.
#ifdef _WIN32
inline constexpr std::chrono::microseconds PEAK_SAMPLE_INTERVAL{1000};
#else
inline constexpr std::chrono::microseconds PEAK_SAMPLE_INTERVAL{500};
#endif

// The process's CPU time so far, user and system, in milliseconds.
double cpu_ms();

// The process's memory now, in MiB, as the platform counts what a program costs: resident on
// Linux (its pages in RAM), committed on Windows (the private memory the system has promised
// backing for, which Windows' own tools show a user as the program's memory).
double memory_mib();

// Starts the system's own high-water mark of that memory afresh, where it has one that can be.
void reset_peak_mark();

// That high-water mark since reset_peak_mark(), in MiB; 0 where the system keeps none.
double peak_mark_mib();

}  // namespace sorvane::bench
