#!/usr/bin/env bash
# Builds the benchmarks optimised and runs all of them with their limits, as reported in
# docs/performance.md: bench/run_all.sh [BUILD_DIR] [RESULTS_DIR]
# Each benchmark is repeated five times in random order with its limit; the tables give
# medians. Takes several minutes and about 1 GB of temporary files.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/jobs.sh
build=${1:-build/bench}
results=${2:-$build/bench-results}
mkdir -p "$results"
results=$(cd "$results" && pwd)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
    -DSORVANE_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j "$JOBS" --target \
    sealing_bench vault_bench app_bench make_vault startup_timer \
    sorvane_first_paint bare_window sorvane_window_bench

runs=(--benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
      --benchmark_min_time=1 --benchmark_report_aggregates_only=true)
echo "cores: $(nproc), $(lscpu | sed -n 's/^Model name: *//p')"
# The machine may be shared: each program's load average, before and after it, goes beside its
# table.
load() { cut -d' ' -f1-3 /proc/loadavg; }
run() {
    local name=$1
    shift
    local before
    before=$(load)
    "$@"
    echo "load average ($name): $before before, $(load) after" | tee -a "$results/load.txt"
}
: >"$results/load.txt"
run sealing "$build/bench/sealing_bench" "${runs[@]}" --ratio_table_markdown="$results/sealing.md"
run vault "$build/bench/vault_bench" "${runs[@]}" --ratio_table_markdown="$results/vault.md"
run app "$build/bench/app_bench" "${runs[@]}" --ratio_table_markdown="$results/app.md" 2>/dev/null
run startup bash bench/run_startup.sh "$build" 21 1000000 "$results/startup.md"
run window bash bench/run_window.sh "$build" 5 full "$results/window.md"
# The Windows program's list and Save under Wine, when there is a Windows build with the window
# probe (scripts/ci-stages/50-windows.sh makes one); optional, as that build takes long to set up.
windows_build=${SORVANE_WINDOWS_BUILD:-build/windows}
if grep -qx 'SORVANE_BENCHMARKS:BOOL=ON' "$windows_build/CMakeCache.txt" 2>/dev/null; then
    cmake --build "$windows_build" -j "$JOBS" --target make_vault sorvane_window_bench
    run window-wine bash bench/run_window_wine.sh "$windows_build" 5 full "$results/window-wine.md"
else
    echo "no Windows build with the window probe in $windows_build: the rows under Wine are left out"
fi
echo "tables written to $results"
