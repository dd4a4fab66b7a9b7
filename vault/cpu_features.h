// What the processor the program runs on can do, for the scans that choose a faster form at run
// time: the program is built for every x86-64 processor, and most of them have more.
#pragma once

namespace sorvane {

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define SORVANE_CAN_ASK_FOR_AVX2 1
inline bool cpu_has_avx2() {
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}
#endif

}  // namespace sorvane
