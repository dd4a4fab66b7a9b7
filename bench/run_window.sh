#!/usr/bin/env bash
# What a user waits for in the real window, timed by the real program (with
# bench/window_probe.cpp linked in) on a private Xvfb with a temporary HOME:
#   bench/run_window.sh BUILD_DIR [RUNS] [SIZES] [MARKDOWN_OUT]
# SIZES is "full" (vaults of 1k, 100k and 1M entries; notes of 1 MiB and 16 MiB) or "smoke"
# (1k and 10k entries, 64 KiB notes). Each row: the median press-to-painted time over RUNS,
# its limit measured in the same process, the ratio, and the program's CPU time per action.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run_window.sh BUILD_DIR [RUNS] [SIZES] [MARKDOWN_OUT]}" && pwd)
runs=${2:-5}
sizes=${3:-full}
out=${4:-}
[ -z "$out" ] || out=$(realpath -m "$out")

# The script below is expanded by the inner shell, not this one.
# shellcheck disable=SC2016
exec "$here/../tests/e2e/with_xvfb.sh" bash -c '
    set -euo pipefail
    build=$1 runs=$2 sizes=$3 out=$4
    vault="$HOME/Documents/Sorvane/secretfile.txt"
    mkdir -p "$(dirname "$vault")"
    if [ "$sizes" = smoke ]; then
        entries=(1000 10000) names=(1k 10k) notes=(65536) note_names=(64KiB)
    else
        entries=(1000 100000 1000000) names=(1k 100k 1M)
        notes=(1048576 16777216) note_names=(1MiB 16MiB)
    fi
    program() {
        SORVANE_BENCH=$1 SORVANE_BENCH_LABEL=$2 SORVANE_BENCH_RUNS=$runs \
            SORVANE_BENCH_VAULT=$vault SORVANE_BENCH_TITLE=${title:-} \
            SORVANE_BENCH_KEY=${key:-} SORVANE_BENCH_NOTE=${note_file:-} \
            "$build/bench/sorvane_window_bench" 2>/dev/null
    }
    rows=()
    for i in "${!entries[@]}"; do
        mapfile -t made < <("$build/bench/make_vault" "${entries[$i]}" "$vault")
        key=${made[2]}
        rows+=("$(program list "press to painted list/${names[$i]}")")
        echo "${rows[-1]}"
        rows+=("$(program save "Save & Encrypt to painted box/${names[$i]}")")
        echo "${rows[-1]}"
    done
    note_file="$HOME/note.txt"
    for i in "${!notes[@]}"; do
        for shape in lines one-line; do
            mapfile -t made < <("$build/bench/make_vault" 1000 "$vault" "${notes[$i]}" \
                                 "$shape" "$note_file")
            title=${made[1]} key=${made[2]}
            rows+=("$(program decrypt "Decrypt Selected to painted note and box/${note_names[$i]} $shape")")
            echo "${rows[-1]}"
        done
    done
    paste_bytes=${notes[0]}
    "$build/bench/make_vault" 1000 "$vault" "$paste_bytes" one-line "$note_file" >/dev/null
    rows+=("$(program paste "paste to painted note/${note_names[0]} one-line")")
    echo "${rows[-1]}"
    if [ -n "$out" ]; then
        {
            echo "| what the user does | median | limit median | ratio | CPU per action | runs | memory |"
            echo "| --- | ---: | ---: | ---: | ---: | ---: | --- |"
            printf "%s\n" "${rows[@]}"
        } >"$out"
    fi
' bash "$build" "$runs" "$sizes" "$out"
