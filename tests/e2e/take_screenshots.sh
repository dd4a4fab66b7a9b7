#!/usr/bin/env bash
# Makes docs/screenshots/light.png and dark.png from the real program on a private Xvfb
# display, with a title, a note and a master key typed in. Not part of the test run.
#   tests/e2e/take_screenshots.sh [path/to/sorvane]
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
sorvane=$(realpath "${1:-$repo/build/checked/main/sorvane}")
if [ -z "${SORVANE_ON_XVFB:-}" ]; then
    SORVANE_ON_XVFB=1 exec bash "$repo/tests/e2e/with_xvfb.sh" bash "$0" "$sorvane"
fi
python=/usr/bin/python3
[ -x "$python" ] || python=python3
shots="$repo/docs/screenshots"
mkdir -p "$shots"

"$sorvane" >/dev/null &
pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Sorvane$' | head -n 1)
sleep 0.5

# Points in the window, from its fixed 420x640 layout.
type_into() {  # type_into Y TEXT
    xdotool mousemove --window "$window" 200 "$1" click 1
    xdotool type --delay 20 "$2"
}
type_into 40 "Bank"
type_into 200 "Account 12345678"
xdotool key Return
xdotool type --delay 20 "The PIN is in the safe."
type_into 542 "correct horse"
xdotool mousemove --window "$window" 415 5  # off every widget, so nothing is hovered
sleep 0.5
import -window "$window" "PNG24:$shots/light.png"

xdotool mousemove --window "$window" 210 617 click 1
xdotool mousemove --window "$window" 415 5
sleep 0.5
import -window "$window" "PNG24:$shots/dark.png"

"$python" "$repo/tests/e2e/x11_window.py" close "$window"
wait "$pid"
echo "wrote $shots/light.png and $shots/dark.png"
