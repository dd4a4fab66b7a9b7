#!/usr/bin/env bash
# What a user waits for in the window of the Windows program, under Wine on a private Xvfb with
# a temporary HOME and a warm prefix: bench/window_probe.cpp linked into the Windows build of
# the program (sorvane_window_bench.exe), timing each press to its paint beside the streamed
# pass over the same vault in the same process, as bench/run_window.sh does on Linux:
#   bench/run_window_wine.sh WINDOWS_BUILD_DIR [RUNS] [SIZES] [MARKDOWN_OUT]
# WINDOWS_BUILD_DIR is a cross build configured with -DSORVANE_BENCHMARKS=ON (see
# docs/performance.md); its Qt and OpenSSL are those of the prefix it was configured with. SIZES
# is "full" (lists of 1M and 3M entries, a save into 1M) or "smoke" (1k and 10k, a save into 1k).
# The vaults are written by the Windows make_vault.exe, through the program's own entry text,
# so their lines end in CR LF as the Windows program writes them; the smallest list is also
# timed with the same vault's lines ending in LF. The rows are those of
# run_window.sh, with the load average; their memory is committed memory (process_meter.h).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run_window_wine.sh WINDOWS_BUILD_DIR [RUNS] [SIZES] [MARKDOWN_OUT]}" && pwd)
runs=${2:-5}
sizes=${3:-full}
out=${4:-}
[ -z "$out" ] || out=$(realpath -m "$out")
for program in sorvane_window_bench.exe make_vault.exe; do
    [ -f "$build/$program" ] || {
        echo "run_window_wine.sh: no $program in $build (configure it with -DSORVANE_BENCHMARKS=ON)" >&2
        exit 1
    }
done
deps=$(sed -n 's/^SORVANE_WINDOWS_DEPS_CONFIGURED:INTERNAL=//p' "$build/CMakeCache.txt")
[ -d "$deps/bin" ] || { echo "run_window_wine.sh: $build names no Windows dependencies" >&2; exit 1; }
runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
threads=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")

# The script below is expanded by the inner shell, not this one.
# shellcheck disable=SC2016
exec "$here/../tests/e2e/with_xvfb.sh" bash -c '
    set -euo pipefail
    here=$1 build=$2 runs=$3 sizes=$4 out=$5 deps=$6 runtime=$7 threads=$8
    export WINEPREFIX="$WORK_DIR/prefix"
    source "$here/../tests/windows/wine_env.sh"
    export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d"
    mkdir -p "$HOME/Documents/Sorvane"
    trap "timeout 30 wineserver -k 2>/dev/null || true" EXIT
    wine_prepare_prefix "$WORK_DIR/prefix.log"
    # Qt, OpenSSL and the compiler runtime found through the search path, as the Windows suites
    # find them; the ZIP carries the same DLLs beside sorvane.exe.
    WINEPATH=$(wine_path_list "$deps/bin" "$runtime" "$threads")
    export WINEPATH QT_PLUGIN_PATH="$deps/plugins"

    if [ "$sizes" = smoke ]; then
        lists=(1000 10000) list_names=(1k 10k) saves=(1000) save_names=(1k)
    else
        lists=(1000000 3000000) list_names=(1M 3M) saves=(1000000) save_names=(1M)
    fi
    vault="$HOME/Documents/Sorvane/secretfile.txt"
    vault_windows=$(winepath -w "$vault")
    # The desktop process of Wine keeps the output of the program of the first window open as
    # long as it runs (docs/windows.md): every output goes to a file, read once its program ends.
    output="$WORK_DIR/output.txt"
    cr=$(printf "\r")
    make_vault() {
        timeout 900 wine "$build/make_vault.exe" "$1" "$vault_windows" </dev/null >"$output" 2>/dev/null
        mapfile -t made <"$output"
        made[2]=${made[2]%"$cr"}
        # Every line of the file ends in CR LF, as the Windows program appends its entries.
        if LC_ALL=C grep -q -v "$cr\$" "$vault"; then
            echo "run_window_wine.sh: make_vault.exe wrote a line without CR LF" >&2
            exit 1
        fi
    }
    program() {
        SORVANE_BENCH=$1 SORVANE_BENCH_LABEL=$2 SORVANE_BENCH_RUNS=$runs \
            SORVANE_BENCH_VAULT=$vault_windows SORVANE_BENCH_KEY=${key:-} \
            timeout 900 wine "$build/sorvane_window_bench.exe" </dev/null >"$output" 2>/dev/null || true
        tr -d "$cr" <"$output"
    }
    rows=()
    row() {
        rows+=("$(program "$@") load $(cut -d" " -f1 /proc/loadavg) |")
        echo "${rows[-1]}"
    }
    for i in "${!lists[@]}"; do
        make_vault "${lists[$i]}"
        row list "press to painted list under Wine, CR LF/${list_names[$i]}"
    done
    # The smallest list again with its lines ending in LF, as a vault written on Linux and
    # carried over: the reader takes both, and what the CR costs shows beside the row above.
    make_vault "${lists[0]}"
    sed "s/$cr\$//" "$vault" >"$vault.lf"
    mv "$vault.lf" "$vault"
    row list "press to painted list under Wine, LF/${list_names[0]}"
    for i in "${!saves[@]}"; do
        make_vault "${saves[$i]}"
        key=${made[2]}
        row save "Save & Encrypt to painted box under Wine, CR LF/${save_names[$i]}"
    done
    if [ -n "$out" ]; then
        {
            echo "| what the user does | median | limit median | ratio | CPU per action | runs | committed memory | limit with the plain pass | limit with sixteen a step | limit with memmem | load |"
            echo "| --- | ---: | ---: | ---: | ---: | ---: | --- | ---: | ---: | ---: | ---: |"
            printf "%s\n" "${rows[@]}"
        } >"$out"
    fi
' bash "$here" "$build" "$runs" "$sizes" "$out" "$deps" "$runtime" "$threads"
