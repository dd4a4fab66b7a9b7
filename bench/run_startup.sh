#!/usr/bin/env bash
# Start-up and peak memory of the real program against the bare window, on a private Xvfb
# with a temporary HOME: bench/run_startup.sh BUILD_DIR [RUNS] [ENTRIES] [MARKDOWN_OUT]
# The program's vault is a generated one of ENTRIES entries (a million by default).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run_startup.sh BUILD_DIR [RUNS] [ENTRIES] [MARKDOWN_OUT]}" && pwd)
runs=${2:-15}
entries=${3:-1000000}
out=${4:-}
[ -z "$out" ] || out=$(realpath -m "$out")

# The inner script's variables are the inner shell's, hence the single quotes.
# shellcheck disable=SC2016
exec "$here/../tests/e2e/with_xvfb.sh" bash -c '
    set -euo pipefail
    vault="$HOME/Documents/Sorvane/secretfile.txt"
    mkdir -p "$(dirname "$vault")"
    "$0/bench/make_vault" "$2" "$vault"
    "$0/bench/startup_timer" "$1" "$0/bench/sorvane_first_paint" "$0/bench/bare_window" \
        "$vault" $3
' "$build" "$runs" "$entries" "$out"
