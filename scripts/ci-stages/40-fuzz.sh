#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer),
# replays every saved regression, then fuzzes each target for a bounded time from its seed
# corpus. Any crash, sanitizer report, leak, timeout or memory blow-up fails the stage, and the
# input that caused it is kept under build/fuzz/findings/ to be added to fuzz/regressions/.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${FUZZ_SECONDS:-60}
# Every fuzz/*_fuzz.cpp is a target, as fuzz/CMakeLists.txt finds them.
targets=()
for source in fuzz/*_fuzz.cpp; do
    name=$(basename "$source" .cpp)
    targets+=("${name%_fuzz}")
done
build=build/fuzz
source scripts/lib/jobs.sh
source scripts/lib/compiler_cache.sh

# Qt is kept out of sight: a build without the window must not need it. The vault is read a
# byte at a time, so every marker and character of every input falls across two reads.
cmake -S . -B "$build" -G Ninja "${COMPILER_CACHE[@]}" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSORVANE_FUZZ=ON -DSORVANE_WITH_GUI=OFF -DBUILD_TESTING=OFF -DSORVANE_WERROR=ON \
    -DSORVANE_VAULT_READ_SIZE=1 -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON >/dev/null
cmake --build "$build" -j "$JOBS" --target "${targets[@]/#/fuzz_}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

failed=0
for target in "${targets[@]}"; do
    regressions=(fuzz/regressions/"$target"/*)
    [ -e "${regressions[0]}" ] || continue
    if ! "$build/fuzz/fuzz_$target" "${regressions[@]}" >"$work/$target.replay.log" 2>&1; then
        echo "fuzz: $target fails on a saved regression:" >&2
        tail -n 30 "$work/$target.replay.log" >&2
        failed=1
    fi
done

# The targets run side by side; each has its own copy of the seeds to grow.
pids=()
for target in "${targets[@]}"; do
    mkdir -p "$work/$target/corpus" "$work/$target/artifacts"
    cp fuzz/corpus/"$target"/* "$work/$target/corpus/"
    options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$work/$target/artifacts/")
    [ -f "fuzz/$target.dict" ] && options+=(-dict="fuzz/$target.dict")
    timeout $((seconds + 120)) "$build/fuzz/fuzz_$target" "${options[@]}" "$work/$target/corpus" \
        >"$work/$target.log" 2>&1 &
    pids+=($!)
done

printf '%-12s %12s %8s %9s\n' target executions seconds findings
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    status=0
    wait "${pids[$i]}" || status=$?
    log="$work/$target.log"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log")
    findings=$(find "$work/$target/artifacts" -type f | wc -l)
    printf '%-12s %12s %8s %9s\n' "$target" "${runs:-?}" "${took:-?}" "$findings"
    if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
        failed=1
        mkdir -p "$build/findings/$target"
        cp "$work/$target/artifacts/"* "$build/findings/$target/" 2>/dev/null || true
        echo "fuzz: $target failed (exit $status); inputs kept in $build/findings/$target/," \
            "add each to fuzz/regressions/$target/" >&2
        grep -m 20 -E 'ERROR|SUMMARY|property failed|deadly signal|Test unit written' "$log" >&2 || true
    fi
done
exit "$failed"
