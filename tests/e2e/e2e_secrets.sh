#!/usr/bin/env bash
# Saves a note and opens it again in the real program, typed and clicked with xdotool, then
# checks that neither the note nor the master key (nor the cipher key made from it) is on
# standard output, standard error or in any file under HOME or the temporary folder; the
# vault file holds them only as the token.
#
# Usage: with_xvfb.sh e2e_secrets.sh PATH/TO/sorvane
set -euo pipefail

sorvane=$1
here=$(cd "$(dirname "$0")" && pwd)
fail() {
    echo "e2e_secrets: $*" >&2
    echo "visible windows: $(timeout 5 xdotool search --onlyvisible --name '' getwindowname %@ 2>/dev/null | tr '\n' ' ')" >&2
    [ -f "$WORK_DIR/stderr.log" ] && tail -n 20 "$WORK_DIR/stderr.log" >&2
    exit 1
}

# Debian's python3, where python3-xlib is installed, even when another python3 comes first.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
command -v xdotool >/dev/null || { echo "e2e_secrets: xdotool is missing" >&2; exit 77; }
"$python" -c 'import Xlib' 2>/dev/null || { echo "e2e_secrets: python3-xlib is missing" >&2; exit 77; }

export TMPDIR="$WORK_DIR/tmp"
mkdir -p "$TMPDIR"
title="Bank e2e"
SECRET_NOTE="note-$(od -An -N8 -tx8 /dev/urandom | tr -d ' ') stays sealed"
SECRET_KEY="key-$(od -An -N8 -tx8 /dev/urandom | tr -d ' ') long and typed"
export SECRET_NOTE SECRET_KEY
vault="$HOME/Documents/Sorvane/secretfile.txt"
touch "$WORK_DIR/started"

"$sorvane" >"$WORK_DIR/stdout.log" 2>"$WORK_DIR/stderr.log" &
app=$!
trap 'kill "$app" 2>/dev/null || true' EXIT

window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Sorvane$' | head -n 1)
[ -n "$window" ] || fail "the window did not appear"

# A crash must not put the program's memory, with the key and the note, into a core file.
grep -Eq '^Max core file size +0 +0 ' "/proc/$app/limits" ||
    fail "core files are not off: $(grep 'core file' "/proc/$app/limits")"
# A non-dumpable process's /proc folder belongs to root; only a non-root run can tell.
if [ "$(id -u)" -ne 0 ] && [ "$(stat -c %u "/proc/$app")" != 0 ]; then
    fail "the program is dumpable"
fi

# Places in the fixed 420x640 window (there is no window manager, so it sits at 0,0).
# Every xdotool step is bounded: one that hangs (a focus that never comes, a server that stops
# answering) fails the test with what it was doing instead of running into ctest's timeout.
step() {
    local what=$1
    shift
    timeout 10 xdotool "$@" || fail "xdotool did not finish within 10 s: $what"
}
click() { step "a click at $1,$2" mousemove --window "$window" "$1" "$2" click 1; }
new_title=(210 40)
saved_titles=(210 86)
key_field=(210 542)
save_button=(110 581)
decrypt_button=(310 581)
type_text() { step "typing ${#1} characters" type --delay 15 "$1"; }

# True while a visible window other than the main one matches $1 ("--name" or "--class" and a
# pattern, as for xdotool search). The Saved Titles list is such a window, with the program's
# class and no name.
other_window() {
    local ids
    ids=$(timeout 5 xdotool search --onlyvisible "$@" 2>/dev/null || true)
    [ -n "$ids" ] && grep -qvx "$window" <<<"$ids"
}
# Waits up to 10 s for `other_window ARGS` to become true, or (wait_until_gone) false.
wait_for_window() {
    for _ in $(seq 100); do
        other_window "$@" && return 0
        sleep 0.1
    done
    return 1
}
wait_until_gone() {
    for _ in $(seq 100); do
        other_window "$@" || return 0
        sleep 0.1
    done
    return 1
}

# Waits for the message box titled $1, fails on an "Error" box, and presses OK.
answer_box() {
    local box=""
    for _ in $(seq 100); do
        box=$(timeout 5 xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
        [ -n "$box" ] && break
        if timeout 5 xdotool search --onlyvisible --name '^(Error|Warning|Duplicate Title)$' >/dev/null 2>&1; then
            fail "an error box came instead of \"$1\""
        fi
        sleep 0.1
    done
    [ -n "$box" ] || fail "no \"$1\" box"
    step "the focus on the \"$1\" box" windowfocus --sync "$box"
    step "Return in the \"$1\" box" key --clearmodifiers Return
    wait_until_gone --name "^$1\$" || fail "the \"$1\" box did not close"
    step "the focus back on the main window" windowfocus --sync "$window"
}

step "the focus on the main window" windowfocus --sync "$window"
click "${new_title[@]}"
type_text "$title"
step "Tab Tab" key Tab Tab
type_text "$SECRET_NOTE"
click "${key_field[@]}"
type_text "$SECRET_KEY"
click "${save_button[@]}"
answer_box Success
[ -f "$vault" ] || fail "no vault file at $vault"

# Open it again: pick the title from the freshly read list, type the key, decrypt.
click "${saved_titles[@]}"
wait_for_window --class '^sorvane$' || fail "the Saved Titles list did not open"
step "Down Return in the list" key Down Return
wait_until_gone --class '^sorvane$' || fail "the Saved Titles list did not close"
click "${key_field[@]}"
type_text "$SECRET_KEY"
click "${decrypt_button[@]}"
answer_box Success

"$python" "$here/x11_window.py" close "$window"
for _ in $(seq 100); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
status=0
wait "$app" || status=$?
trap - EXIT
[ "$status" -eq 0 ] || { cat "$WORK_DIR/stderr.log" >&2; fail "the program exited with $status"; }

grep -qxF "$title" "$vault" || fail "the vault has no title line \"$title\""
grep -qE '^gAAAAA[A-Za-z0-9_-]+=*$' "$vault" || fail "the vault has no token line"
"$python" "$here/find_secrets.py" "$WORK_DIR/started" "$HOME" "$TMPDIR" "$WORK_DIR"
echo "e2e_secrets: saved and opened a note; no secret outside its token"
