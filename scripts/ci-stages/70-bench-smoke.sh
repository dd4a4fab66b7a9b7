#!/usr/bin/env bash
# Builds the benchmarks and runs every one of them once, briefly, on small inputs, so they
# keep working. Nothing here judges a time: the figures are in docs/performance.md.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/jobs.sh
source scripts/lib/compiler_cache.sh

# The checked build of scripts/test.sh already holds the benchmarks; reuse it.
build=build/checked
if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja "${COMPILER_CACHE[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_UNITY_BUILD=ON -DSORVANE_WERROR=ON \
        -DSORVANE_BENCHMARKS=ON >/dev/null
fi
cmake --build "$build" -j "$JOBS" --target \
    sealing_bench vault_bench app_bench make_vault startup_timer \
    sorvane_first_paint bare_window sorvane_window_bench

brief=(--smoke --benchmark_min_time=0.01)
"$build/bench/sealing_bench" "${brief[@]}"
"$build/bench/vault_bench" "${brief[@]}"
"$build/bench/app_bench" "${brief[@]}" 2>/dev/null
# Start-up against the bare window under Xvfb: two runs each, on a vault of 1000 entries.
bash bench/run_startup.sh "$build" 2 1000
# The real window under Xvfb, once each, on small vaults and notes.
bash bench/run_window.sh "$build" 1 smoke
echo "benchmark smoke run: every benchmark ran"
