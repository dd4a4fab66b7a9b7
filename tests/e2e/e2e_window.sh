#!/usr/bin/env bash
# The built program on a real X server: start-up, the window it shows, the folder it makes,
# and a close the way a window manager asks for one. Run it under with_xvfb.sh, which gives a
# private display and a temporary HOME:
#   tests/e2e/with_xvfb.sh tests/e2e/e2e_window.sh build/checked/main/sorvane
set -euo pipefail

sorvane=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
# python3-xlib is a Debian package, so use the system's Python even when another comes first
# in PATH.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
# shellcheck source=scripts/lib/require_tools.sh
source "$here/../../scripts/lib/require_tools.sh"
require_tools e2e_window xdotool xwininfo xprop
"$python" -c "import Xlib" || { echo "FAIL: python3-xlib is missing" >&2; exit 1; }
: "${WORK_DIR:?run under with_xvfb.sh}" "${HOME:?}" "${DISPLAY:?}"

app_dir="$HOME/Documents/Sorvane"
fault_log="$HOME/.local/state/sorvane/sorvane.log"
out="$WORK_DIR/stdout"
err="$WORK_DIR/stderr"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
check() {  # check WHAT EXPECTED ACTUAL
    if [ "$2" = "$3" ]; then
        echo "ok: $1"
    else
        fail "$1: expected '$2', got '$3'"
    fi
}
show_output() {
    echo "--- its standard output:"
    cat "$out"
    echo "--- its standard error:"
    cat "$err"
}

# Starts the program in the background, counting the windows it maps. Sets run_pid.
start() {
    "$python" "$here/x11_window.py" run 60 "$sorvane" >"$out" 2>"$err" &
    run_pid=$!
}

# Waits for the run started by start() to end (it gives up on the program after 60 s); sets
# run_status.
finish() {
    run_status=0
    wait "$run_pid" || run_status=$?
}

find_window() {
    timeout 20 xdotool search --sync --onlyvisible --name '^Sorvane$' | head -n 1
}

# Lists a folder's files with their sizes, times and checksums, to see that nothing changed.
snapshot() {
    (cd "$1" && find . -printf '%p %y %s %T@\n' | sort && find . -type f -exec sha256sum {} + | sort)
}

echo "=== a first start: the window, the application folder, a close by the window manager"
start
window=$(find_window) || true
if [ -z "$window" ]; then
    fail "no window titled Sorvane appeared"
    show_output
    kill "$run_pid" 2>/dev/null || true
    wait "$run_pid" || true
    exit 1
fi
check "one window titled Sorvane" 1 "$(xdotool search --onlyvisible --name '^Sorvane$' | wc -l)"
check "window title" "Sorvane" "$(xdotool getwindowname "$window")"
geometry=$(xwininfo -id "$window")
check "window width" 420 "$(awk '/^ *Width:/ {print $2}' <<<"$geometry")"
check "window height" 640 "$(awk '/^ *Height:/ {print $2}' <<<"$geometry")"
hints=$(xprop -id "$window" WM_NORMAL_HINTS)
check "smallest size" "420 by 640" "$(sed -n 's/.*minimum size: //p' <<<"$hints")"
check "largest size" "420 by 640" "$(sed -n 's/.*maximum size: //p' <<<"$hints")"
# The icon is built into the program, so it loads wherever the program starts from.
# Read the whole property first: grep -q stops reading early, and under pipefail xprop's
# broken pipe would count as a missing icon.
icon_property=$(xprop -id "$window" _NET_WM_ICON)
if grep -q 'Icon (' <<<"$icon_property"; then
    echo "ok: window icon set"
else
    fail "the window has no icon"
fi
if [ -d "$app_dir" ]; then
    echo "ok: $app_dir exists"
else
    fail "$app_dir was not created"
fi
check "files in the application folder" "" "$(ls -A "$app_dir" 2>&1)"

"$python" "$here/x11_window.py" close "$window"
finish
check "exit status after WM_DELETE_WINDOW" 0 "$run_status"
check "windows mapped" "mapped=1" "$(grep '^mapped=' "$out")"
check "standard output" "" "$(grep -v '^mapped=' "$out")"
check "standard error" "" "$(cat "$err")"
check "files in the application folder after the run" "" "$(ls -A "$app_dir" 2>&1)"
check "a fault log after a run without faults" "no" "$([ -e "$fault_log" ] && echo yes || echo no)"
[ "$failures" -eq 0 ] || show_output

echo "=== a start with the folder and a vault already there changes nothing on disk"
printf '\n---ENTRY---\nBank\ngAAAAABkAAAA\n' >"$app_dir/secretfile.txt"
before=$(snapshot "$HOME/Documents")
sleep 1.1  # a write during the run would show as a newer time
start
window=$(find_window) || true
if [ -n "$window" ]; then
    "$python" "$here/x11_window.py" close "$window"
    finish
    check "exit status" 0 "$run_status"
else
    fail "no window on the second start"
    kill "$run_pid" 2>/dev/null || true
    wait "$run_pid" || true
fi
check "documents folder unchanged" "$before" "$(snapshot "$HOME/Documents")"

echo "=== a file named Sorvane in the way: no window, one line on standard error and in the fault log, non-zero exit"
rm -rf "$app_dir"
echo "not a folder" >"$app_dir"
status=0
"$python" "$here/x11_window.py" run 30 "$sorvane" >"$out" 2>"$err" || status=$?
if [ "$status" -eq 0 ] || [ "$status" -eq 124 ]; then
    fail "exit status $status, expected a failure"
else
    echo "ok: exit status $status"
fi
check "windows mapped" "mapped=0" "$(grep '^mapped=' "$out")"
check "lines on standard error" 1 "$(wc -l <"$err")"
echo "    stderr: $(cat "$err")"
check "lines in the fault log" 1 "$(wc -l <"$fault_log" 2>/dev/null || echo none)"
# The time, then the line of standard error.
log_line=$(cat "$fault_log" 2>/dev/null || true)
check "the fault log's line after its time" "$(cat "$err")" "${log_line#* }"
if grep -Eq '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(Z|[-+][0-9]{2}:[0-9]{2}) ' <<<"$log_line"; then
    echo "ok: the fault log's line begins with the time: $log_line"
else
    fail "the fault log's line does not begin with the time: '$log_line'"
fi
check "the file in the way is untouched" "not a folder" "$(cat "$app_dir")"

if [ "$failures" -ne 0 ]; then
    show_output
    echo "$failures check(s) failed"
    exit 1
fi
echo "all window checks passed"
