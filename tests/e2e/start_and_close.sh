#!/usr/bin/env bash
# Runs a command that ends by starting Sorvane, waits for its window, checks that the
# application folder was made, closes the window as a window manager would and expects the
# command to exit 0. Run it under with_xvfb.sh, which gives a private display and HOME:
#   tests/e2e/with_xvfb.sh tests/e2e/start_and_close.sh SECONDS COMMAND [ARGUMENTS...]
# SECONDS bounds the wait for the window (a command that builds first needs minutes).
set -euo pipefail

seconds=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
: "${WORK_DIR:?run under with_xvfb.sh}" "${HOME:?}" "${DISPLAY:?}"
# python3-xlib is a Debian package: use the system's Python even when another comes first.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
log="$WORK_DIR/start_and_close.log"

started=$SECONDS
timeout $((seconds + 60)) "$@" >"$log" 2>&1 &
pid=$!
window=$(timeout "$seconds" xdotool search --sync --onlyvisible --name '^Sorvane$' | head -n 1) || true
if [ -z "$window" ]; then
    echo "start_and_close: no window named Sorvane appeared within $seconds s" >&2
    cat "$log" >&2
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    exit 1
fi
echo "--- window $window after $((SECONDS - started)) s: $(xdotool getwindowname "$window"), $(xdotool getwindowgeometry "$window" | tr -s ' \n' ' ')"
if [ ! -d "$HOME/Documents/Sorvane" ]; then
    echo "start_and_close: no application folder" >&2
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    exit 1
fi
"$python" "$here/x11_window.py" close "$window"
status=0
wait "$pid" || status=$?
cat "$log"
if [ "$status" -ne 0 ]; then
    echo "start_and_close: the command ended with status $status" >&2
    exit 1
fi
echo "--- the window closed and the command exited 0"
