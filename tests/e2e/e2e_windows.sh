#!/usr/bin/env bash
# The Windows packages under Wine, as a Windows user has them. Run on a private display:
#   with_xvfb.sh bash e2e_windows.sh sorvane-VERSION-win64.zip sorvane-VERSION-win64-setup.exe \
#       DEPS_PREFIX/share/sorvane-notices/versions.txt
# (versions.txt: the Qt and OpenSSL versions the build used, from scripts/windows-deps.sh.)
# 1. the ZIP: one folder with README.txt (naming the fault log's place), LICENSE.txt,
#    THIRD-PARTY-NOTICES.txt (naming the build's versions) and CHANGELOG.md beside bin\; a start
#    of its sorvane.exe that cannot make Documents\Sorvane (it ends, with a line in the fault
#    log under %LOCALAPPDATA%), then the program used through its window (e2e_windows.py
#    portable);
# 2. a folder of its own: a silent install into a folder that holds the user's README.txt,
#    LICENSE.txt and other files goes into a Sorvane folder inside it and leaves theirs as they
#    were, and so does its uninstall, which also removes the fault log folder; a folder whose
#    Sorvane folder holds files too is refused (status 5);
# 3. a silent install for this user (/S): the files under the user's local programs folder,
#    the HKCU uninstall entry with every value, the Start-menu link, the notices; the installed
#    program starts and saves a note;
# 4. while the installed program runs, a silent install and a silent uninstall end with
#    status 3 and change nothing;
# 5. the same installer again over it: an upgrade in place, one entry, the program starts;
# 6. with Sorvane installed for this user, a silent install for everyone ends with status 4 and
#    changes nothing, and later the other way round;
# 7. for everyone only under Program Files: /S /ALLUSERS /D=C:\Apps\Sorvane ends with status 5;
#    a silent install for everyone (/S /ALLUSERS): Program Files, HKLM, the common Start menu;
#    the program starts;
# 8. both silent uninstalls: no key and no file of Sorvane's left anywhere in the prefix, and
#    Documents\Sorvane\secretfile.txt the same bytes as before.
# (The exit codes are the installer's, listed in cmake/nsis/NSIS.template.in.)
set -euo pipefail
# shellcheck source=tests/windows/fixed_layout.sh
source "$(dirname "$0")/../windows/fixed_layout.sh"
here=$(cd "$(dirname "$0")" && pwd)
zip_file=$(realpath "$1")
installer=$(realpath "$2")
deps_versions=$(realpath "$3")
: "${WORK_DIR:?run under with_xvfb.sh}"

export WINEPREFIX="$WORK_DIR/prefix"
# shellcheck source=tests/windows/wine_env.sh
source "$here/../windows/wine_env.sh"
# Wine's menu builder mirrors every Start-menu link into the Linux desktop's menus and keeps a
# record of it under HKCU\Software\Wine: Wine's own, which Windows has not.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d"
mkdir -p "$HOME/Documents"
trap 'timeout 30 wineserver -k 2>/dev/null || true' EXIT

step() { echo "e2e: $*"; }
fail() {
    echo "e2e FAILED: $*" >&2
    exit 1
}
e2e_py() { timeout "$1" /usr/bin/python3 "$here/e2e_windows.py" "${@:2}" </dev/null; }

version=$(basename "$installer" | sed -n 's/^sorvane-\(.*\)-win64-setup\.exe$/\1/p')
[ -n "$version" ] || fail "cannot read the version from $(basename "$installer")"
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Sorvane'

# check_texts FOLDER: the licence, the README (which says where the fault log is), the release
# notes and the notices beside bin\, the notices naming the Qt and OpenSSL source packages and
# the MinGW-w64 runtime packages the build used.
check_texts() {
    local folder=$1 notices=$1/THIRD-PARTY-NOTICES.txt expected package
    [ -f "$folder/README.txt" ] || fail "no README.txt in $folder"
    grep -qF '%LOCALAPPDATA%\Sorvane\sorvane.log' "$folder/README.txt" ||
        fail "$folder/README.txt does not say where the fault log is"
    grep -q "^## $version"$'\r$' "$folder/CHANGELOG.md" 2>/dev/null ||
        fail "no CHANGELOG.md with a section for $version in $folder"
    cmp -s <(tr -d '\r' <"$folder/LICENSE.txt") "$here/../../LICENSE" ||
        fail "$folder/LICENSE.txt is not the project's LICENSE"
    [ -f "$notices" ] || fail "no THIRD-PARTY-NOTICES.txt in $folder"
    expected=(
        "qt6-base $(sed -n 's/^qt6-base //p' "$deps_versions")"
        "openssl $(sed -n 's/^openssl //p' "$deps_versions")"
        "GNU LESSER GENERAL PUBLIC LICENSE" "Apache License" "GCC RUNTIME LIBRARY EXCEPTION"
    )
    for package in gcc-mingw-w64-x86-64-posix-runtime mingw-w64-x86-64-dev; do
        expected+=("$package $(dpkg-query -W -f='${Version}' "$package")")
    done
    for text in "${expected[@]}"; do
        grep -qF "$text" "$notices" || fail "$notices does not name \"$text\""
    done
}

# uninstall_value ROOT NAME: one value of Sorvane's uninstall entry under HKCU or HKLM, as
# reg.exe prints it (REG_DWORD in hexadecimal); empty when it is not there.
uninstall_value() {
    timeout 60 wine reg query "$1\\$uninstall_key" /v "$2" 2>/dev/null </dev/null | tr -d '\r' |
        sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}

# check_entry ROOT WINDOWS_FOLDER UNIX_FOLDER: every value of the uninstall entry.
check_entry() {
    local root=$1 folder=$2 unix_folder=$3 name expected size estimated
    local -A values=(
        [DisplayName]=Sorvane [DisplayVersion]=$version [Publisher]=Sorvane
        [DisplayIcon]="$folder\\bin\\sorvane.exe,0" [InstallLocation]=$folder
        [UninstallString]="\"$folder\\Uninstall.exe\""
        [QuietUninstallString]="\"$folder\\Uninstall.exe\" /S"
        [NoModify]=0x1 [NoRepair]=0x1
    )
    for name in "${!values[@]}"; do
        expected=${values[$name]}
        [ "$(uninstall_value "$root" "$name")" = "$expected" ] ||
            fail "$root\\$uninstall_key $name is \"$(uninstall_value "$root" "$name")\", not \"$expected\""
    done
    # EstimatedSize is in KiB: what the folder holds, give or take a tenth.
    estimated=$(($(uninstall_value "$root" EstimatedSize)))
    size=$(du -sk "$unix_folder" | cut -f1)
    { [ $((estimated * 10)) -ge $((size * 9)) ] && [ $((estimated * 10)) -le $((size * 11)) ]; } ||
        fail "EstimatedSize is $estimated KiB, the folder holds $size KiB"
    step "$root\\$uninstall_key: ${#values[@]} values as expected, EstimatedSize $estimated KiB ($size KiB on disk)"
}

# windows_folder VARIABLE: a folder the Windows environment names (LOCALAPPDATA...).
windows_folder() { timeout 60 wine cmd /c "echo %$1%" </dev/null | tr -d '\r'; }

# wait_gone PATH...: the uninstaller copies itself away and returns at once; the copy does
# the work.
wait_gone() {
    local _
    for _ in $(seq 600); do
        local left=0 path
        for path in "$@"; do [ -e "$path" ] && left=1; done
        [ "$left" = 0 ] && return 0
        sleep 0.1
    done
    fail "still there 60 s after the uninstaller started: $*"
}

# expect_status STATUS WHAT COMMAND...: COMMAND (an installer or uninstaller) ends with STATUS.
expect_status() {
    local expected=$1 what=$2 status=0
    shift 2
    timeout 180 "$@" </dev/null || status=$?
    [ "$status" = "$expected" ] || fail "$what ended with status $status, not $expected"
}

# files_state DIR...: every file under the folders with its SHA-256 (a missing folder says so),
# to see that a refused run changed nothing.
files_state() {
    local dir
    for dir in "$@"; do
        if [ -d "$dir" ]; then
            (cd "$dir" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum)
        else
            echo "no $dir"
        fi
    done
}

# entries_state: both uninstall entries' folders and versions.
entries_state() {
    local root
    for root in HKCU HKLM; do
        echo "$root $(uninstall_value "$root" InstallLocation) $(uninstall_value "$root" DisplayVersion)"
    done
}

wine_prepare_prefix "$WORK_DIR/wineboot.log"
step "Wine prefix ready; Segoe UI Emoji and Segoe UI Symbol mapped to Symbola"

# --- the ZIP
mkdir "$WORK_DIR/portable"
unzip -q "$zip_file" -d "$WORK_DIR/portable"
top=("$WORK_DIR/portable"/*)
{ [ ${#top[@]} -eq 1 ] && [ -d "${top[0]}/bin" ]; } || fail "the ZIP does not unpack to one folder with bin inside"
check_texts "${top[0]}"
step "unpacked $(basename "$zip_file"): $(find "${top[0]}" -type f | wc -l) files in $(basename "${top[0]}"), README.txt, LICENSE.txt and THIRD-PARTY-NOTICES.txt (naming $(tr '\n' ' ' <"$deps_versions" | cut -d' ' -f1-4)) beside bin"
exe="${top[0]}/bin/sorvane.exe"

# A file named Sorvane where the application folder goes: the start fails before any window,
# with no box, and says why in the fault log, in the user's local application data.
echo "not a folder" >"$HOME/Documents/Sorvane"
status=0
timeout 120 wine "$exe" </dev/null >"$WORK_DIR/failed_start.log" 2>&1 || status=$?
if [ "$status" -eq 0 ] || [ "$status" -eq 124 ]; then
    fail "a start with a file in the application folder's place ended with $status"
fi
fault_log=$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Local/Sorvane/sorvane.log' | head -1)
[ -n "$fault_log" ] || fail "the failed start wrote no %LOCALAPPDATA%\Sorvane\sorvane.log"
grep -Eq $'^[0-9-]{10}T[0-9:]{8}(Z|[-+][0-9:]{5}) Sorvane cannot start: .*Sorvane.*\r$' "$fault_log" ||
    fail "the fault log does not say why the start failed: $(cat -A "$fault_log")"
[ "$(wc -l <"$fault_log")" -eq 1 ] || fail "the fault log has more than its one line"
rm "$HOME/Documents/Sorvane"
step "a start with a file named Sorvane in the way: ended with $status, and in ${fault_log#"$WINEPREFIX/drive_c/"}: $(tr -d '\r' <"$fault_log")"
fault_log_dir=$(dirname "$fault_log")
e2e_py 600 portable "$exe"

# --- a folder of its own
tools_dir="$WINEPREFIX/drive_c/Tools"
mkdir "$tools_dir"
printf 'the README of my tools\r\n' >"$tools_dir/README.txt"
printf 'the licence of my tools\r\n' >"$tools_dir/LICENSE.txt"
printf 'plans\r\n' >"$tools_dir/plans.txt"
tools_before=$(files_state "$tools_dir")
expect_status 0 "a silent install into C:\Tools, which holds the user's files" \
    wine "$installer" /S '/D=C:\Tools'
[ "$(files_state "$tools_dir" | grep -v ' \./Sorvane/')" = "$tools_before" ] ||
    fail "the install into C:\Tools changed the user's files there"
[ -f "$tools_dir/Sorvane/bin/sorvane.exe" ] || fail "the install into C:\Tools made no C:\Tools\Sorvane\bin\sorvane.exe"
[ "$(uninstall_value HKCU InstallLocation)" = 'C:\Tools\Sorvane' ] ||
    fail "the entry names $(uninstall_value HKCU InstallLocation), not C:\Tools\Sorvane"
step "silent install with /D=C:\Tools, which holds README.txt, LICENSE.txt and plans.txt: into C:\Tools\Sorvane, the user's files unchanged"
# A folder whose Sorvane folder is taken as well: refused, and nothing written.
full_dir="$WINEPREFIX/drive_c/Full"
mkdir -p "$full_dir/Sorvane"
printf 'mine\r\n' >"$full_dir/Sorvane/README.txt"
full_before=$(files_state "$full_dir")
entries_before=$(entries_state)
expect_status 5 "a silent install into C:\Full, whose Sorvane folder holds a file" \
    wine "$installer" /S '/D=C:\Full'
[ "$(files_state "$full_dir")" = "$full_before" ] || fail "the refused install changed C:\Full"
[ "$(entries_state)" = "$entries_before" ] || fail "the refused install changed an uninstall entry"
step "silent install with /D=C:\Full, whose Sorvane folder holds a file: status 5, nothing changed"
rm -r "$full_dir"
[ -f "$fault_log" ] || fail "the fault log went before the uninstall"
timeout 120 wine "$tools_dir/Sorvane/Uninstall.exe" /S </dev/null
wait_gone "$tools_dir/Sorvane" "$fault_log_dir"
[ "$(files_state "$tools_dir")" = "$tools_before" ] || fail "the uninstall changed the user's files in C:\Tools"
[ -z "$(uninstall_value HKCU InstallLocation)" ] || fail "the uninstall left its entry"
step "its silent uninstall: C:\Tools\Sorvane and the fault log folder ${fault_log_dir#"$WINEPREFIX/drive_c/"} gone, the user's files in C:\Tools unchanged"

vault="$HOME/Documents/Sorvane/secretfile.txt"

# --- for me only
user_folder="$(windows_folder LOCALAPPDATA)\\Programs\\Sorvane"
# unix_path WINDOWS_PATH: where the path lies in the prefix, under drive_c (so that a program
# started there has C: as its current drive).
unix_path() { realpath -m "$(winepath -u "$1" 2>/dev/null)"; }
user_dir=$(unix_path "$user_folder")
user_menu=$(unix_path "$(windows_folder APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs\\Sorvane.lnk")
timeout 180 wine "$installer" /S </dev/null || fail "the per-user silent install ended with $?"
[ -f "$user_dir/bin/sorvane.exe" ] || fail "the per-user install put no bin\\sorvane.exe into $user_folder"
[ -f "$user_menu" ] || fail "the per-user install made no Start-menu link $user_menu"
[ -z "$(uninstall_value HKLM DisplayName)" ] || fail "the per-user install wrote an HKLM entry"
check_texts "$user_dir"
step "per-user silent install: $user_folder\\bin\\sorvane.exe, Start menu: ${user_menu#"$WINEPREFIX/drive_c/"}, licence and notices"
check_entry HKCU "$user_folder" "$user_dir"
e2e_py 300 installed "$user_dir/bin/sorvane.exe" "Installed for me"
vault_sum=$(sha256sum <"$vault")

# --- Sorvane running: neither the installer nor the uninstaller changes anything
# beside_running WHAT COMMAND...: COMMAND, run while the installed Sorvane runs, ends with 3
# and leaves the installation as it was.
beside_running() {
    local what=$1 status=0 before
    shift
    before=$(files_state "$user_dir"; entries_state; ls "$user_menu")
    e2e_py 300 running "$user_dir/bin/sorvane.exe" "$@" || status=$?
    [ "$status" = 3 ] || fail "$what beside a running Sorvane ended with status $status, not 3"
    [ "$(files_state "$user_dir"; entries_state; ls "$user_menu")" = "$before" ] ||
        fail "$what beside a running Sorvane changed the installation"
    step "$what beside a running Sorvane: status 3, nothing changed"
}
beside_running "setup.exe /S" wine "$installer" /S
# _? runs the uninstaller in place, so that its status is the one wine returns.
beside_running "Uninstall.exe /S" wine "$user_dir/Uninstall.exe" /S "_?=$user_folder"

# --- the same version over it
timeout 180 wine "$installer" /S </dev/null || fail "the silent upgrade ended with $?"
{ [ -f "$user_dir/bin/sorvane.exe" ] && [ -f "$user_menu" ]; } || fail "the upgrade left no program or link"
check_entry HKCU "$user_folder" "$user_dir"
[ "$(sha256sum <"$vault")" = "$vault_sum" ] || fail "the upgrade changed the vault"
e2e_py 300 installed "$user_dir/bin/sorvane.exe"
step "silent install over it: upgraded in place, one entry, vault unchanged"

# --- for everyone
all_folder="$(windows_folder ProgramW6432)\\Sorvane"
all_dir=$(unix_path "$all_folder")
all_menu=$(unix_path "$(windows_folder ProgramData)\\Microsoft\\Windows\\Start Menu\\Programs\\Sorvane.lnk")
# Installed for this user: an install for everyone would make a second entry and link.
entries_before=$(entries_state)
expect_status 4 "a silent install for everyone beside the one for this user" \
    wine "$installer" /S /ALLUSERS
{ [ ! -e "$all_dir" ] && [ ! -e "$all_menu" ] && [ "$(entries_state)" = "$entries_before" ]; } ||
    fail "the refused install for everyone changed something"
step "silent install for everyone while installed for this user: status 4, nothing changed"
timeout 120 wine "$user_dir/Uninstall.exe" /S </dev/null
wait_gone "$user_dir" "$user_menu"
# For everyone, a folder outside Program Files could be one any user may write.
expect_status 5 "a silent install for everyone into C:\Apps\Sorvane" \
    wine "$installer" /S /ALLUSERS '/D=C:\Apps\Sorvane'
{ [ ! -e "$WINEPREFIX/drive_c/Apps" ] && [ -z "$(uninstall_value HKLM InstallLocation)" ]; } ||
    fail "the refused install for everyone into C:\Apps\Sorvane changed something"
step "silent install for everyone with /D=C:\Apps\Sorvane: status 5, nothing changed"
timeout 180 wine "$installer" /S /ALLUSERS </dev/null || fail "the all-users silent install ended with $?"
[ -f "$all_dir/bin/sorvane.exe" ] || fail "the all-users install put no bin\\sorvane.exe into $all_folder"
[ -f "$all_menu" ] || fail "the all-users install made no Start-menu link $all_menu"
check_texts "$all_dir"
check_entry HKLM "$all_folder" "$all_dir"
e2e_py 300 installed "$all_dir/bin/sorvane.exe"
step "all-users silent install: $all_folder, Start menu: ${all_menu#"$WINEPREFIX/drive_c/"}"
entries_before=$(entries_state)
expect_status 4 "a silent install for this user beside the one for everyone" wine "$installer" /S
{ [ ! -e "$user_dir" ] && [ ! -e "$user_menu" ] && [ "$(entries_state)" = "$entries_before" ]; } ||
    fail "the refused install for this user changed something"
step "silent install for this user while installed for everyone: status 4, nothing changed"

# --- the uninstalls
timeout 120 wine "$all_dir/Uninstall.exe" /S </dev/null
wait_gone "$all_dir" "$all_menu"
for root in HKCU HKLM; do
    timeout 60 wine reg export "$root\\Software" "$WORK_DIR/$root.reg" /y >/dev/null 2>&1 </dev/null ||
        fail "cannot export $root\\Software"
    if iconv -f UTF-16LE -t UTF-8 "$WORK_DIR/$root.reg" | grep -i sorvane; then
        fail "a key or value of Sorvane's is left under $root\\Software"
    fi
done
left=$(find "$WINEPREFIX/drive_c" -iname '*sorvane*' ! -path "$WINEPREFIX/drive_c/users/*/Documents/Sorvane*")
[ -z "$left" ] || fail "files of Sorvane's are left: $left"
[ "$(sha256sum <"$vault")" = "$vault_sum" ] || fail "an uninstall changed or removed the vault"
step "the silent uninstalls: no key under HKCU\\Software or HKLM\\Software and no file named Sorvane left; Documents\\Sorvane\\secretfile.txt kept byte for byte"
step "all Windows end-to-end steps passed"
