#!/usr/bin/env bash
# What a user waits for in the real window, timed by the real program (with
# bench/window_probe.cpp linked in) on a private Xvfb with a temporary HOME:
#   bench/run_window.sh BUILD_DIR [RUNS] [SIZES] [MARKDOWN_OUT]
# SIZES is "full" (lists of 10k, 100k, 1M and 3M entries, saves into the same four, notes
# of 1 MiB and 16 MiB, titles of 100 MB) or "smoke" (1k and 10k entries, 64 KiB notes, titles
# of 1 MB). Each row: the median press-to-painted time over RUNS, its limit measured in the same
# process (the streamed pass over the vault: bench/plain_pass.h), the ratio, the program's CPU
# time per action and, for the list, its peak memory while the list opens beside its memory
# once the list is open; then the limit with the plain pass in the streamed pass's place, the
# limits with the streamed pass counting the markers sixteen offsets a step and by memmem
# (softer floors, as they were measured before), and the load average. Then the growth of the list's time and peak memory with the entries, as the
# exponent of a power law between the smallest and the largest vault.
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
        lists=(1000 10000) list_names=(1k 10k) saves=(1000 10000) save_names=(1k 10k)
        notes=(65536) note_names=(64KiB) title_bytes=1000000 title_name=1MB
    else
        lists=(10000 100000 1000000 3000000) list_names=(10k 100k 1M 3M)
        saves=(10000 100000 1000000 3000000) save_names=(10k 100k 1M 3M)
        notes=(1048576 16777216) note_names=(1MiB 16MiB) title_bytes=100000000 title_name=100MB
    fi
    program() {
        SORVANE_BENCH=$1 SORVANE_BENCH_LABEL=$2 SORVANE_BENCH_RUNS=$runs \
            SORVANE_BENCH_VAULT=$vault SORVANE_BENCH_TITLE=${title:-} \
            SORVANE_BENCH_KEY=${key:-} SORVANE_BENCH_NOTE=${note_file:-} \
            SORVANE_BENCH_LIMIT_VAULT=${limit_vault:-} \
            "$build/bench/sorvane_window_bench" 2>/dev/null
    }
    rows=()
    row() {
        rows+=("$(program "$@") load $(cut -d" " -f1 /proc/loadavg) |")
        echo "${rows[-1]}"
    }
    for i in "${!lists[@]}"; do
        "$build/bench/make_vault" "${lists[$i]}" "$vault" >/dev/null
        row list "press to painted list/${list_names[$i]}"
    done
    for i in "${!saves[@]}"; do
        mapfile -t made < <("$build/bench/make_vault" "${saves[$i]}" "$vault")
        key=${made[2]}
        row save "Save & Encrypt to painted box/${save_names[$i]}"
    done
    note_file="$HOME/note.txt"
    for i in "${!notes[@]}"; do
        for shape in lines one-line; do
            mapfile -t made < <("$build/bench/make_vault" 1000 "$vault" "${notes[$i]}" \
                                 "$shape" "$note_file")
            title=${made[1]} key=${made[2]}
            row decrypt "Decrypt Selected to painted note and box/${note_names[$i]} $shape"
        done
    done
    paste_bytes=${notes[0]}
    "$build/bench/make_vault" 1000 "$vault" "$paste_bytes" one-line "$note_file" >/dev/null
    row paste "paste to painted note/${note_names[0]} one-line"

    # One very long title, beside the same vault with that line as a token instead: the title
    # costs more only by what the list does with it. Letters, and NUL bytes (valid UTF-8).
    token=gAAAAABkAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==
    limit_vault="$HOME/limit.txt"
    for letter in T NUL; do
        {
            printf "\n---ENTRY---\nBank\n%s\n---ENTRY---\n" "$token"
            if [ "$letter" = NUL ]; then
                head -c "$title_bytes" /dev/zero
            else
                head -c "$title_bytes" /dev/zero | tr "\0" T
            fi
            printf "\n%s\n" "$token"
        } >"$vault.part"
        mv "$vault.part" "$vault"
        {
            printf "\n---ENTRY---\nBank\n%s\n---ENTRY---\nHuge\n" "$token"
            head -c "$title_bytes" /dev/zero | tr "\0" A
            printf "\n"
        } >"$limit_vault"
        kind="letters"
        [ "$letter" = NUL ] && kind="NUL bytes"
        row list "press to painted list/title of $kind, $title_name (limit: the line as a token)"
    done
    unset limit_vault
    rm -f "$HOME/limit.txt"

    # The growth between the smallest and the largest list: t ~ n^k, so k = ln(t2/t1)/ln(n2/n1).
    growth=$(printf "%s\n" "${rows[@]}" | awk -F"|" -v n1="${lists[0]}" -v n2="${lists[-1]}" \
        -v first="press to painted list/${list_names[0]} " \
        -v last="press to painted list/${list_names[-1]} " '"'"'
        function number(text) { sub(/^ */, "", text); return text + 0 }
        function peak(text) { sub(/.*peak /, "", text); return text + 0 }
        $2 == " " first { t1 = number($3); m1 = peak($8) }
        $2 == " " last { t2 = number($3); m2 = peak($8) }
        END {
            if (t1 > 0 && t2 > 0) {
                printf "Growth from %d to %d entries: time ~ n^%.2f, peak memory ~ n^%.2f\n",
                    n1, n2, log(t2 / t1) / log(n2 / n1), log(m2 / m1) / log(n2 / n1)
            }
        }'"'"')
    echo "$growth"
    if [ -n "$out" ]; then
        {
            echo "| what the user does | median | limit median | ratio | CPU per action | runs | memory | limit with the plain pass | limit with sixteen a step | limit with memmem | load |"
            echo "| --- | ---: | ---: | ---: | ---: | ---: | --- | ---: | ---: | ---: | ---: |"
            printf "%s\n" "${rows[@]}"
            echo
            echo "$growth"
        } >"$out"
    fi
' bash "$build" "$runs" "$sizes" "$out"
