#!/usr/bin/env bash
# Start-up of the Windows program under Wine: from the start of sorvane.exe out of the portable
# ZIP to its window "Sorvane" shown on a private Xvfb (xdotool sees it mapped), RUNS times after
# one unmeasured start, each start in a prefix that is already warm:
#   bench/run_startup_wine.sh ZIP [RUNS]
# Prints each time and their median. The program is ended after each start.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
zip_file=$(realpath "${1:?usage: run_startup_wine.sh ZIP [RUNS]}")
runs=${2:-11}
# The script below is expanded by the inner shell, not this one.
# shellcheck disable=SC2016
exec "$here/../tests/e2e/with_xvfb.sh" bash -c '
    set -euo pipefail
    here=$1 zip_file=$2 runs=$3
    export WINEPREFIX="$WORK_DIR/prefix"
    source "$here/../tests/windows/wine_env.sh"
    export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d"
    mkdir -p "$HOME/Documents"
    trap "timeout 30 wineserver -k 2>/dev/null || true" EXIT
    wine_prepare_prefix "$WORK_DIR/prefix.log"
    unzip -q "$zip_file" -d "$WORK_DIR/unzipped"
    program=$(find "$WORK_DIR/unzipped" -name sorvane.exe)
    start_once() {
        local started shown pid
        started=$(date +%s%N)
        wine "$program" </dev/null >/dev/null 2>&1 &
        pid=$!
        until xdotool search --onlyvisible --name "^Sorvane\$" >/dev/null 2>&1; do
            if (( $(date +%s%N) - started > 60000000000 )); then
                echo "no window within a minute" >&2
                exit 1
            fi
            sleep 0.002
        done
        shown=$(date +%s%N)
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        timeout 30 bash -c "while xdotool search --name \"^Sorvane\\\$\" >/dev/null 2>&1; do sleep 0.05; done"
        echo $(( (shown - started) / 1000000 ))
    }
    start_once >/dev/null
    times=()
    for ((i = 0; i < runs; i++)); do
        times+=("$(start_once)")
    done
    echo "start-up to the window shown under Wine, ms: ${times[*]}"
    printf "%s\n" "${times[@]}" | sort -n | awk "{ t[NR] = \$1 } END {
        printf \"median of %d: %d ms (load %s)\n\", NR, t[int((NR + 1) / 2)], \"$(cut -d" " -f1 /proc/loadavg)\" }"
' bash "$here" "$zip_file" "$runs"
