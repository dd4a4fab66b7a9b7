// Times the real program against the bare window on the current display: from the fork to
// the probe's "first-paint" line (see first_paint_probe.cpp), alternating the two programs so
// both see the same machine load. Then runs the program with the probe pressing Saved Titles,
// and compares the largest resident set of each process (getrusage of the waited child).
//
//   startup_timer RUNS SORVANE BARE_WINDOW VAULT_FILE [MARKDOWN_OUT]
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Both times count in seconds from just before the fork. They stay at -1 until the matching line
// arrives, so a negative value tells main that the program did not report it.
struct ProbeRun {
    double first_paint_s = -1;
    double list_shown_s = -1;
    double max_rss_mib = 0;
};

// Starts the program with its standard output on a pipe, stamps each complete line as it arrives,
// and reaps the child for its memory figure. A program that cannot be executed ends the pipe at
// once, and both times stay at -1.
ProbeRun run_probe(const std::string& program, bool open_list) {
    int out[2];
    if (pipe(out) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    // Taken before the fork, so process creation, exec and library loading all count towards the
    // first paint.
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        if (open_list) {
            // Set in the child only, so the variable does not leak into later runs that should
            // leave the list closed.
            setenv("SORVANE_PROBE_OPEN_LIST", "1", 1);
        }
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips the exit handlers and stream buffers copied
        // from the parent.
        _exit(127);
    }
    // The parent must drop its own write end, or read would not see end of file when the child
    // exits.
    close(out[1]);

    ProbeRun run;
    std::string pending;
    for (;;) {
        pollfd ready{out[0], POLLIN, 0};
        // The two minutes apply to each wait for output, not to the whole run.
        if (poll(&ready, 1, 120'000) <= 0) {
            std::cerr << program << ": no report within two minutes\n";
            kill(child, SIGKILL);
            break;
        }
        char buffer[256];
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        // One stamp serves every line completed by this read.
        const double now = std::chrono::duration<double>(Clock::now() - start).count();
        pending.append(buffer, static_cast<std::size_t>(got));
        // A read may end mid-line: "first-pa" stays in pending until "int\n" completes it, and the
        // line gets the later read's time.
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line == "first-paint") {
                run.first_paint_s = now;
            } else if (line == "list-shown") {
                run.list_shown_s = now;
            }
        }
    }
    close(out[0]);
    int status = 0;
    rusage usage{};
    // wait4 reports this child alone, whereas RUSAGE_CHILDREN would give the largest of all
    // children waited for so far. It also reaps a child killed above.
    wait4(child, &status, 0, &usage);
    run.max_rss_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;  // Linux gives KiB
    return run;
}

// Sorts its own copy, so the caller's order stays. It needs at least one value: {3, 1, 2} gives 2,
// {4, 1, 2, 3} gives 2.5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string fixed(double value, int digits) {
    std::ostringstream text;
    text.setf(std::ios::fixed);
    text.precision(digits);
    text << value;
    return text.str();
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 5) {
        std::cerr << "usage: startup_timer RUNS SORVANE BARE_WINDOW VAULT_FILE [MARKDOWN_OUT]\n";
        return 2;
    }
    // atoi gives 0 for text that is no number, so the floor of 1 also keeps the medians from
    // getting empty lists.
    const int runs = std::max(1, std::atoi(argv[1]));
    const std::string sorvane = argv[2];
    const std::string bare = argv[3];
    struct stat vault {};
    if (stat(argv[4], &vault) != 0) {
        std::cerr << "no vault file at " << argv[4] << "\n";
        return 2;
    }
    // Only the file's size is used here, as the divisor of the memory ratio; run_probe passes its
    // path to neither program.
    const double vault_mib = static_cast<double>(vault.st_size) / (1024.0 * 1024.0);

    // Warm the file cache and the font cache once for both; these runs are not counted.
    run_probe(bare, false);
    run_probe(sorvane, false);

    std::vector<double> sorvane_start, bare_start, bare_rss, list_shown, list_rss;
    for (int i = 0; i < runs; ++i) {
        const ProbeRun b = run_probe(bare, false);
        const ProbeRun s = run_probe(sorvane, false);
        if (b.first_paint_s < 0 || s.first_paint_s < 0) {
            std::cerr << "a program did not report its first paint\n";
            return 1;
        }
        bare_start.push_back(b.first_paint_s);
        bare_rss.push_back(b.max_rss_mib);
        sorvane_start.push_back(s.first_paint_s);
    }
    // At most five openings of the list: 20 runs give 5, 3 runs give 3.
    for (int i = 0; i < std::min(runs, 5); ++i) {
        const ProbeRun s = run_probe(sorvane, true);
        if (s.list_shown_s < 0) {
            std::cerr << "the program did not report its opened list\n";
            return 1;
        }
        // Both stamps start at the same fork, so the difference leaves start-up out: 0.25 s less
        // 0.20 s gives 50 ms.
        list_shown.push_back(s.list_shown_s - s.first_paint_s);
        list_rss.push_back(s.max_rss_mib);
    }

    const double start_ratio = median(sorvane_start) / median(bare_start);
    // The bare window's memory is taken off first: 150 MiB against 60 MiB with a 45 MiB vault
    // prints 2.00x.
    const double extra_rss = median(list_rss) - median(bare_rss);
    std::ostringstream table;
    table << "| measure | Sorvane | bare window | ratio | target |\n"
          << "| --- | ---: | ---: | ---: | ---: |\n"
          << "| start-up to first paint (median of " << runs << ") | "
          << fixed(median(sorvane_start) * 1e3, 1) << " ms | " << fixed(median(bare_start) * 1e3, 1)
          << " ms | " << fixed(start_ratio, 2) << "x | <= 1.20x |\n"
          << "| peak RSS, list of " << fixed(vault_mib, 1) << " MiB vault opened (median of "
          << list_rss.size() << ") | " << fixed(median(list_rss), 0) << " MiB | "
          << fixed(median(bare_rss), 0) << " MiB | " << fixed(extra_rss / vault_mib, 2)
          << "x file size above bare | < 3.00x |\n"
          << "| press on Saved Titles to list painted, same runs | "
          << fixed(median(list_shown) * 1e3, 0) << " ms | - | - | - |\n";
    std::cout << table.str() << std::flush;
    if (argc > 5) {
        std::ofstream(argv[5]) << table.str();
    }
    return 0;
}
