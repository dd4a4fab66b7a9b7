#!/usr/bin/env bash
# Runs a command on a private Xvfb display with a fresh temporary HOME, so the real program
# never sees the machine's own documents folder. Exports WORK_DIR (removed afterwards).
set -euo pipefail

WORK_DIR=$(mktemp -d)
export WORK_DIR
cleanup() {
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$WORK_DIR"
}
trap cleanup EXIT

export HOME="$WORK_DIR/home"
export XDG_RUNTIME_DIR="$WORK_DIR/runtime"
mkdir -p "$HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_DOCUMENTS_DIR QT_QPA_PLATFORM
export QT_QPA_PLATFORM=xcb

# Xvfb picks a free display itself and writes its number to the file.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK_DIR/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$WORK_DIR/display" ] && break
    sleep 0.1
done
[ -s "$WORK_DIR/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$WORK_DIR/display")"

"$@"
