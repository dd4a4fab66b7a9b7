#!/usr/bin/env bash
# Runs a command on a private Xvfb display with a fresh temporary HOME, so the real program
# never sees the machine's own documents folder. Exports WORK_DIR (removed afterwards).
# XVFB_SCREEN chooses the screen as WIDTHxHEIGHTxDEPTH (default 1024x768x24).
set -euo pipefail

screen=${XVFB_SCREEN:-1024x768x24}

WORK_DIR=$(mktemp -d)
export WORK_DIR
cleanup() {
    local status=$?
    if [ -n "${xvfb_pid:-}" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        # A caught signal ends `wait` early; wait on until the server is gone.
        while kill -0 "$xvfb_pid" 2>/dev/null; do
            wait "$xvfb_pid" 2>/dev/null || true
        done
    fi
    rm -rf "$WORK_DIR"
    exit "$status"
}
trap cleanup EXIT

export HOME="$WORK_DIR/home"
export XDG_RUNTIME_DIR="$WORK_DIR/runtime"
mkdir -p "$HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_DOCUMENTS_DIR QT_QPA_PLATFORM
export QT_QPA_PLATFORM=xcb

# Starts Xvfb on display $1 and waits until it is ready; fails when the display is taken.
# Naming the display makes Xvfb take the display's lock file, which -displayfd skips: servers
# started side by side with -displayfd can share a display and remove each other's socket.
# An X server that starts with SIGUSR1 ignored sends SIGUSR1 to its parent once it is ready
# (and after each reset, which -noreset turns off; the signal stays caught all the same).
start_xvfb() {
    xvfb_ready=0
    trap 'xvfb_ready=1' USR1
    (
        trap '' USR1
        exec Xvfb ":$1" -screen 0 "$screen" -nolisten tcp -noreset >/dev/null 2>&1
    ) &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ "$xvfb_ready" = 1 ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    trap : USR1
    [ "$xvfb_ready" = 1 ] && return 0
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
    return 1
}
first_display=$((100 + RANDOM % 800))
for display in $(seq "$first_display" $((first_display + 50))); do
    start_xvfb "$display" && break
done
[ -n "${xvfb_pid:-}" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"

"$@"
