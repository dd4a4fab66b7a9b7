/*
 * Runs the registered benchmarks and turns their times into a table of ratios. take_bench_options
 * must come first, because it removes the flags that Google Benchmark would reject.
 * run_with_ratio_table then passes a CollectingReporter to the library, which fills it with times
 * by benchmark name, and afterwards asks it for the two medians of each pair.
 */
#include "bench/ratio_report.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

namespace sorvane::bench {
namespace {

// Collects the real time of every repetition, by benchmark name, while the console reporter
// prints as usual.
class CollectingReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports) {
            if (run.error_occurred) {
                continue;
            }
            // Rebuilt from the function name and arguments alone, without the settings such as
            // repetitions that run_name also carries, so it equals the name given at registration
            // and in the RatioPair.
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) {
                name += "/" + run.run_name.args;
            }
            // The adjusted time is per iteration in the run's own unit, and the multiplier is that
            // unit's count per second: 250 ms / 1000 = 0.25 s.
            const double seconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            // With --benchmark_report_aggregates_only only the aggregates arrive here.
            if (run.run_type == Run::RT_Iteration) {
                seconds_[name].push_back(seconds);
            } else if (run.aggregate_name == "median") {
                reported_median_[name] = seconds;
            }
        }
        ConsoleReporter::ReportRuns(reports);
    }

    // Median over the repetitions, or a negative number when the benchmark did not run.
    double median_seconds(const std::string& name) const {
        // The library's own median wins when there is one; otherwise it is worked out from the
        // single runs.
        if (const auto reported = reported_median_.find(name); reported != reported_median_.end()) {
            return reported->second;
        }
        const auto found = seconds_.find(name);
        if (found == seconds_.end() || found->second.empty()) {
            return -1;
        }
        std::vector<double> values = found->second;
        std::sort(values.begin(), values.end());
        const std::size_t middle = values.size() / 2;
        // Times of 3, 1 and 2 ms give 2 ms; 1, 2, 3 and 4 ms give (2 + 3) / 2 = 2.5 ms.
        return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    }

  private:
    std::map<std::string, std::vector<double>> seconds_;
    std::map<std::string, double> reported_median_;
};

// Picks the largest unit in which the value is at least 1, so 0.0025 becomes "2.50 ms";
// nanoseconds take whatever is smaller.
std::string format_time(double seconds) {
    char text[32];
    if (seconds >= 1) {
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    } else if (seconds >= 1e-3) {
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    } else if (seconds >= 1e-6) {
        std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.0f ns", seconds * 1e9);
    }
    return text;
}

std::string format_ratio(double ratio) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", ratio);
    return text;
}

}  // namespace

BenchOptions take_bench_options(int& argc, char** argv) {
    BenchOptions options;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const std::string table_flag = "--ratio_table_markdown=";
        if (argument == "--smoke") {
            options.smoke = true;
        } else if (argument.rfind(table_flag, 0) == 0) {
            options.markdown_table = argument.substr(table_flag.size());
        } else {
            // Moves the arguments that are kept to the front, in order. From {prog, --smoke, --x},
            // argc becomes 2 and argv {prog, --x, null}.
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return options;
}

int run_with_ratio_table(int argc, char** argv, const BenchOptions& options,
                         const std::vector<RatioPair>& pairs) {
    benchmark::Initialize(&argc, argv);
    // Stops before any benchmark runs if an argument is left that the library does not know.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::ostringstream table;
    table << "| operation | median | limit | limit median | ratio | target |\n"
          << "| --- | ---: | --- | ---: | ---: | ---: |\n";
    bool any = false;
    for (const RatioPair& pair : pairs) {
        const double subject = reporter.median_seconds(pair.subject);
        const double limit = reporter.median_seconds(pair.limit);
        // Skips a pair when either side has no median, for example when a filter left it out, and
        // keeps the division below from a zero limit.
        if (subject < 0 || limit <= 0) {
            continue;
        }
        any = true;
        const double ratio = subject / limit;
        // A ratio above its target is only marked "(over)"; the exit code stays 0. A target of 0
        // means none and prints as "-".
        table << "| " << pair.subject << " | " << format_time(subject) << " | " << pair.limit
              << " | " << format_time(limit) << " | " << format_ratio(ratio) << " | "
              << (pair.target > 0 ? "<= " + format_ratio(pair.target) : std::string("-"))
              << (pair.target > 0 && ratio > pair.target ? " (over)" : "") << " |\n";
    }
    // Without a single complete pair nothing is printed, and an existing markdown file is left as
    // it was.
    if (any) {
        std::cout << "\nMedians and ratios to the limit measured in this run:\n"
                  << table.str() << std::flush;
        if (!options.markdown_table.empty()) {
            std::ofstream(options.markdown_table) << table.str();
        }
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace sorvane::bench
