#!/usr/bin/env bash
# Runs the test executables that do not use Qt (the vault tests, the vault reliability tests
# and the fuzz replays) from build/checked under valgrind's memcheck, and fails on any memory
# error or leak. Qt's own start-up is left to the sanitizer build, where it runs far faster.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=build/checked
if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANE_WERROR=ON >/dev/null
fi
source scripts/lib/jobs.sh
cmake --build "$build" -j "$JOBS"

# Every executable under tests/ and fuzz/ that links no Qt library. A program that brings its
# own operator new and delete (to search what it frees) is left to the sanitizer build:
# valgrind replaces those only in part.
executables=()
while IFS= read -r file; do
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

log_dir=$(mktemp -d)
trap 'rm -rf "$log_dir"' EXIT
failed=0
for exe in "${executables[@]}"; do
    name=$(basename "$exe")
    log="$log_dir/$name.log"
    start=$SECONDS
    if timeout 900 valgrind --error-exitcode=1 --leak-check=full --track-origins=yes \
        --quiet "$exe" >"$log" 2>&1; then
        echo "valgrind: $name clean ($((SECONDS - start)) s)"
    else
        failed=1
        echo "valgrind: $name FAILED ($((SECONDS - start)) s)" >&2
        grep -E -A 12 '^==[0-9]+== [A-Z]|FAILED|Failure' "$log" | head -n 80 >&2 || tail -n 40 "$log" >&2
    fi
done
exit "$failed"
