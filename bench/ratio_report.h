// Every benchmark here is paired with the limit it is judged against, measured in the same
// run. After the run a table gives each operation's median beside its limit's median and the
// ratio of the two, so figures from machines of different speed stay comparable.
#pragma once

#include <string>
#include <vector>

namespace sorvane::bench {

struct RatioPair {
    std::string subject;  // benchmark name of the operation a user waits for
    std::string limit;    // benchmark name of the lower bound it is compared with
    double target;        // the ratio we aim to stay within (reported, never asserted)
};

// Options of every benchmark program, taken off the command line before Google Benchmark
// sees the rest.
struct BenchOptions {
    bool smoke = false;          // small inputs only, so CI can check the benchmarks still run
    std::string markdown_table;  // when set, the ratio table is also written there as markdown
};

BenchOptions take_bench_options(int& argc, char** argv);

// Runs every registered benchmark with the console reporter, then prints the ratio table for
// the pairs whose two sides both ran. Returns the process exit code.
int run_with_ratio_table(int argc, char** argv, const BenchOptions& options,
                         const std::vector<RatioPair>& pairs);

}  // namespace sorvane::bench
