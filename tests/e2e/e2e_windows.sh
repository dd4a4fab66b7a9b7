#!/usr/bin/env bash
# The Windows packages under Wine, as a Windows user has them. Run on a private display:
#   with_xvfb.sh bash e2e_windows.sh sorvane-VERSION-win64.zip sorvane-VERSION-win64-setup.exe
# 1. the unpacked ZIP: a start that cannot make Documents\Sorvane (it ends, with a line in the
#    fault log under %LOCALAPPDATA%), then used through its window (e2e_windows.py portable);
# 2. the installer run silently into the prefix, the Start-menu entry, one start and close of
#    the installed program, and a silent uninstall that leaves Documents\Sorvane and its vault.
set -euo pipefail
# shellcheck source=tests/windows/fixed_layout.sh
source "$(dirname "$0")/../windows/fixed_layout.sh"
here=$(cd "$(dirname "$0")" && pwd)
zip_file=$(realpath "$1")
installer=$(realpath "$2")
: "${WORK_DIR:?run under with_xvfb.sh}"

export WINEPREFIX="$WORK_DIR/prefix"
# shellcheck source=tests/windows/wine_env.sh
source "$here/../windows/wine_env.sh"
mkdir -p "$HOME/Documents"
trap 'timeout 30 wineserver -k 2>/dev/null || true' EXIT

step() { echo "e2e: $*"; }

wine_prepare_prefix "$WORK_DIR/wineboot.log"
step "Wine prefix ready; Segoe UI Emoji and Segoe UI Symbol mapped to Symbola"

mkdir "$WORK_DIR/portable"
unzip -q "$zip_file" -d "$WORK_DIR/portable"
exe=$(find "$WORK_DIR/portable" -name sorvane.exe)
step "unpacked $(basename "$zip_file"): $(find "$WORK_DIR/portable" -type f | wc -l) files"

# A file named Sorvane where the application folder goes: the start fails before any window,
# with no box, and says why in the fault log, in the user's local application data.
echo "not a folder" >"$HOME/Documents/Sorvane"
status=0
timeout 120 wine "$exe" </dev/null >"$WORK_DIR/failed_start.log" 2>&1 || status=$?
if [ "$status" -eq 0 ] || [ "$status" -eq 124 ]; then
    echo "a start with a file in the application folder's place ended with $status" >&2
    exit 1
fi
fault_log=$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Local/Sorvane/sorvane.log' | head -1)
[ -n "$fault_log" ] || { echo "the failed start wrote no %LOCALAPPDATA%\Sorvane\sorvane.log" >&2; exit 1; }
grep -Eq $'^[0-9-]{10}T[0-9:]{8}(Z|[-+][0-9:]{5}) Sorvane cannot start: .*Sorvane.*\r$' "$fault_log" ||
    { echo "the fault log does not say why the start failed: $(cat -A "$fault_log")" >&2; exit 1; }
[ "$(wc -l <"$fault_log")" -eq 1 ] || { echo "the fault log has more than its one line" >&2; exit 1; }
rm "$HOME/Documents/Sorvane"
step "a start with a file named Sorvane in the way: ended with $status, and in ${fault_log#"$WINEPREFIX/drive_c/"}: $(tr -d '\r' <"$fault_log")"
timeout 600 /usr/bin/python3 "$here/e2e_windows.py" portable "$exe"

vault="$HOME/Documents/Sorvane/secretfile.txt"
vault_sum=$(sha256sum <"$vault")

install_dir="$WINEPREFIX/drive_c/Program Files/Sorvane"
timeout 180 wine "$installer" /S </dev/null
[ -f "$install_dir/bin/sorvane.exe" ] || { echo "the installer put no bin\\sorvane.exe in place" >&2; exit 1; }
shortcut=$(find "$WINEPREFIX/drive_c" -path '*Start Menu/Programs/Sorvane/Sorvane.lnk' | head -1)
[ -n "$shortcut" ] || { echo "the installer made no Start-menu entry" >&2; exit 1; }
step "silent install: C:\\Program Files\\Sorvane\\bin\\sorvane.exe, Start menu: ${shortcut#"$WINEPREFIX/drive_c/"}"

timeout 300 /usr/bin/python3 "$here/e2e_windows.py" installed "$install_dir/bin/sorvane.exe"

# The uninstaller copies itself away and returns at once; the copy does the work.
timeout 120 wine "$install_dir/Uninstall.exe" /S </dev/null
for _ in $(seq 600); do
    [ -e "$install_dir/bin/sorvane.exe" ] || [ -e "$shortcut" ] || break
    sleep 0.1
done
[ ! -e "$install_dir/bin/sorvane.exe" ] || { echo "the uninstaller left bin\\sorvane.exe" >&2; exit 1; }
[ ! -e "$shortcut" ] || { echo "the uninstaller left the Start-menu entry" >&2; exit 1; }
[ "$(sha256sum <"$vault")" = "$vault_sum" ] || { echo "the uninstall changed or removed the vault" >&2; exit 1; }
step "silent uninstall: program and Start-menu entry gone; Documents\\Sorvane\\secretfile.txt kept unchanged"
step "all Windows end-to-end steps passed"
