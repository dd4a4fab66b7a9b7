#!/usr/bin/env bash
# Runs the test executables that do not use Qt (the vault tests, the vault reliability tests
# and the fuzz replays) from build/checked under valgrind's memcheck, and fails on any memory
# error or leak. Qt's own start-up is left to the sanitizer build, where it runs far faster.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=build/checked
source scripts/lib/jobs.sh
source scripts/lib/compiler_cache.sh
if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja "${COMPILER_CACHE[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_UNITY_BUILD=ON -DSORVANE_WERROR=ON >/dev/null
fi
cmake --build "$build" -j "$JOBS"

# Every executable under tests/ and fuzz/ that links no Qt library. A program that brings its
# own operator new and delete (to search what it frees) is left to the sanitizer build:
# valgrind replaces those only in part.
executables=()
while IFS= read -r file; do
    # A library a test preloads into the program is no program of its own.
    [[ $file == *.so ]] && continue
    needed=$(readelf -d "$file" 2>/dev/null || true)
    [[ $needed == *libQt6* ]] && continue
    # Read whole first: under pipefail, grep -q leaving early would fail nm with SIGPIPE.
    symbols=$(nm --defined-only "$file" 2>/dev/null || true)
    [[ $symbols == *' T _Znwm'$'\n'* ]] && continue
    executables+=("$file")
done < <(find "$build/tests" "$build/fuzz" -path '*/CMakeFiles' -prune -o \
    -type f -executable -print | sort)
if [ ${#executables[@]} -eq 0 ]; then
    echo "valgrind: no test executables found under $build" >&2
    exit 1
fi

# A test whose worth is in the volume it writes gains nothing under memcheck, which makes it
# last minutes: the torn-tail race writes 180 MB beside the saves. And valgrind 3.19 runs a
# lock wait of an open file's lock (F_OFD_SETLKW) as a call that cannot block, during which no
# signal comes: a save that waits for a lock held until its deadline, as the held_by_another_save
# fault does, waits for good. Both run in the two other builds.
export GTEST_FILTER='-ConcurrentSavesTest.AWriterWithoutTheLockLosesNothingToTheTornTailCut:*/held_by_another_save'

log_dir=$(mktemp -d)
trap 'rm -rf "$log_dir"' EXIT
# check EXE: the program under memcheck; its verdict goes to NAME.verdict, and NAME.failed
# marks a failure.
check() {
    local exe=$1 name log start
    name=$(basename "$exe")
    log="$log_dir/$name.log"
    start=$SECONDS
    if timeout 900 valgrind --error-exitcode=1 --leak-check=full --track-origins=yes \
        --quiet "$exe" >"$log" 2>&1; then
        echo "valgrind: $name clean ($((SECONDS - start)) s)" >"$log_dir/$name.verdict"
    else
        touch "$log_dir/$name.failed"
        {
            echo "valgrind: $name FAILED ($((SECONDS - start)) s)"
            grep -E -A 12 '^==[0-9]+== [A-Z]|FAILED|Failure' "$log" | head -n 80 || tail -n 40 "$log"
        } >"$log_dir/$name.verdict"
    fi
}
# JOBS programs at a time: each runs on one core, and the tests' files are their own.
for exe in "${executables[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do
        wait -n || true
    done
    check "$exe" &
done
wait
failed=0
for exe in "${executables[@]}"; do
    name=$(basename "$exe")
    if [ -e "$log_dir/$name.failed" ]; then
        failed=1
        cat "$log_dir/$name.verdict" >&2
    else
        cat "$log_dir/$name.verdict"
    fi
done
exit "$failed"
