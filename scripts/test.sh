#!/usr/bin/env bash
# Builds Sorvane twice (warnings as errors; AddressSanitizer with UndefinedBehaviorSanitizer)
# and runs every test on both builds, then the further stages in scripts/ci-stages/.
#
# The Windows stage (50-windows.sh) shares nothing with the others but the machine; on a cold
# cache it first builds Qt and OpenSSL for Windows, longer than everything else together. So
# it starts beside the rest, its output kept in build/logs/50-windows.log and shown whole once
# it has ended, and the run fails if it fails. Its tests under Wine wait for the rest to end
# (SORVANE_WINE_TESTS_AFTER): beside the native builds and tests a save under Wine takes ten
# times as long, and twelve instances saving at once had saves refused (docs/windows.md).
# SORVANE_WINDOWS_BESIDE=0 runs the whole stage in its turn instead.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/jobs.sh
source scripts/lib/compiler_cache.sh
started=$SECONDS
# The cache's counts from here on are this run's, shown at the end.
[ "$COMPILER_CACHE_ON" = 1 ] && ccache --zero-stats >/dev/null

run_build() {
    local name=$1
    shift
    echo "=== build: $name"
    cmake -S . -B "build/$name" -G Ninja "${COMPILER_CACHE[@]}" "$@"
    cmake --build "build/$name" -j "$JOBS"
    echo "=== tests: $name"
    ctest --test-dir "build/$name" --output-on-failure -j "$JOBS" --timeout 600
}

windows_stage=scripts/ci-stages/50-windows.sh
windows_log=build/logs/50-windows.log
windows_pid=
native_done=$PWD/build/logs/native-stages.done
# show_windows_log: the Windows stage's output so far, framed, once.
show_windows_log() {
    echo "=== stage: 50-windows (ran beside the others; $windows_log)"
    cat "$windows_log"
    echo "=== end of 50-windows"
}
# On any exit before the Windows stage was waited for, it is ended with everything it started:
# every process of its session (ninja and ctest give their children process groups of their
# own, so the stage's group alone is not all of it).
stop_windows() {
    if [ -n "$windows_pid" ] && kill -0 "$windows_pid" 2>/dev/null; then
        pkill -TERM -s "$windows_pid" 2>/dev/null || true
        show_windows_log
    fi
}
if [ -e "$windows_stage" ] && [ "${SORVANE_WINDOWS_BESIDE:-1}" != 0 ]; then
    mkdir -p build/logs
    rm -f "$native_done"
    echo "=== stage: 50-windows starts beside the others; its output follows when it ends"
    # A session of its own, so that stop_windows reaches every process it started.
    SORVANE_WINE_TESTS_AFTER=$native_done setsid bash "$windows_stage" >"$windows_log" 2>&1 </dev/null &
    windows_pid=$!
    trap stop_windows EXIT
fi

# Both builds compile their files in batches (CMake's unity build), in half the time of one
# file at a time; the Release build of the Linux package (60-linux-package.sh) compiles the
# program's files one at a time, so each of them is still seen to compile on its own. The
# benchmarks are run from the checked build only.
run_build checked -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANE_WERROR=ON -DCMAKE_UNITY_BUILD=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_build sanitized -DCMAKE_BUILD_TYPE=Debug -DSORVANE_WERROR=ON -DSORVANE_SANITIZE=ON \
    -DCMAKE_UNITY_BUILD=ON -DSORVANE_BENCHMARKS=OFF

# Each stage is a script of its own (fuzzing, the Windows build, packages, benchmarks...).
for stage in scripts/ci-stages/*.sh; do
    [ -e "$stage" ] || continue
    if [ -n "$windows_pid" ] && [ "$stage" = "$windows_stage" ]; then
        continue
    fi
    echo "=== stage: $(basename "$stage" .sh)"
    bash "$stage"
done

if [ -n "$windows_pid" ]; then
    touch "$native_done"
    echo "=== waiting for 50-windows"
    status=0
    wait "$windows_pid" || status=$?
    windows_pid=
    show_windows_log
    if [ "$status" -ne 0 ]; then
        echo "=== 50-windows failed (exit $status)" >&2
        exit "$status"
    fi
fi

if [ "$COMPILER_CACHE_ON" = 1 ]; then
    echo "=== the compiler cache in this run ($CCACHE_DIR)"
    ccache --show-stats || true
fi
echo "=== all test stages passed in $((SECONDS - started)) s"
