// What the window probe reads about its own process, one implementation per platform
// (process_meter_linux.cpp, process_meter_windows.cpp).
#pragma once

namespace sorvane::bench {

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
