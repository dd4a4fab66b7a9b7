// The main of a benchmark program that times widgets: Qt on its offscreen platform unless the
// caller chose one, the benchmark options taken off the command line, then the pairs that
// `register_pairs(options, pairs)` registers, run and reported beside their limits.
#pragma once

#include <QApplication>
#include <cstdlib>
#include <vector>

#include "bench/ratio_report.h"

namespace sorvane::bench {

template <typename RegisterPairs>
int run_offscreen_bench(int argc, char** argv, RegisterPairs register_pairs) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    const BenchOptions options = take_bench_options(argc, argv);
    int qt_argc = 1;
    QApplication application(qt_argc, argv);
    std::vector<RatioPair> pairs;
    register_pairs(options, pairs);
    return run_with_ratio_table(argc, argv, options, pairs);
}

}  // namespace sorvane::bench
