#!/usr/bin/env bash
# Builds Sorvane twice (warnings as errors; AddressSanitizer with UndefinedBehaviorSanitizer)
# and runs every test on both builds, then the further stages in scripts/ci-stages/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/jobs.sh

run_build() {
    local name=$1
    shift
    echo "=== build: $name"
    cmake -S . -B "build/$name" -G Ninja "$@"
    cmake --build "build/$name" -j "$JOBS"
    echo "=== tests: $name"
    ctest --test-dir "build/$name" --output-on-failure -j "$JOBS" --timeout 600
}

run_build checked -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANE_WERROR=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_build sanitized -DCMAKE_BUILD_TYPE=Debug -DSORVANE_WERROR=ON -DSORVANE_SANITIZE=ON

# Each stage is a script of its own (fuzzing, the Windows build, packages, benchmarks...).
for stage in scripts/ci-stages/*.sh; do
    [ -e "$stage" ] || continue
    echo "=== stage: $(basename "$stage" .sh)"
    bash "$stage"
done

echo "=== all test stages passed"
