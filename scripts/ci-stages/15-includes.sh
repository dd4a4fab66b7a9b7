#!/usr/bin/env bash
# The layers depend one way: vault/ includes only vault/ (besides the standard library and
# OpenSSL, never Qt), and app/ and actions/ include nothing from main/, the program's entry.
# Inside vault/, only the platform files (*_posix.cpp, *_windows.cpp, and platform_file.h for
# the handle's type) know which system they run on: every other file works through them.
# And the vault file's own steps depend downwards too: the primitives (text rules, format,
# platform files), the reader, the rules written once over the platform (locked_vault), the
# file's operations (vault_file); a file of one step includes no header of a later one.
set -euo pipefail
cd "$(dirname "$0")/../.."

# Every include line of the tracked C++ files under a folder, as FILE:LINE:TEXT.
includes_in() {
    git ls-files -z "$1/*.cpp" "$1/*.h" |
        xargs -0 -r grep -HnE '^[[:space:]]*#[[:space:]]*include' || true
}

failed=0
report() {
    if [ -n "$2" ]; then
        echo "includes: $1:" >&2
        echo "$2" >&2
        failed=1
    fi
}

platform_files='^vault/[a-z_]+_(posix|windows)\.cpp:'
vault=$(includes_in vault)
report "vault/ includes a file of this project outside vault/" \
    "$(grep -E 'include[[:space:]]*"' <<<"$vault" | grep -vE 'include[[:space:]]*"vault/' || true)"
report "vault/ includes Qt" "$(grep -E 'include[[:space:]]*<(Q|qt)' <<<"$vault" || true)"
report "vault/ reaches the operating system outside its platform files" \
    "$(grep -E 'include[[:space:]]*<(windows|unistd|fcntl|io|share|pthread|sys/[^>]*)\.h>' <<<"$vault" |
        grep -vE "$platform_files" || true)"
report "vault/ has a platform block outside its platform files" \
    "$(git ls-files -z 'vault/*.cpp' 'vault/*.h' | xargs -0 -r grep -HnE \
        '^[[:space:]]*#[[:space:]]*(if|ifdef|ifndef|elif)\b.*\b(_WIN32|_WIN64|__linux__|__APPLE__|__unix__)\b' |
        grep -vE "$platform_files" | grep -vE '^vault/platform_file\.h:' || true)"

# step_of FILE: the step of a vault file (its name without the extension), 0 for the primitives
# and for files outside the chain, which may be included from anywhere below.
step_of() {
    case $(basename "${1%.*}") in
        vault_reader) echo 1 ;;
        locked_vault) echo 2 ;;
        vault_file) echo 3 ;;
        *) echo 0 ;;
    esac
}
upward=""
while IFS=: read -r file line text; do
    [ -n "$file" ] || continue
    included=$(sed -nE 's/.*include[[:space:]]*"(vault\/[^"]+)".*/\1/p' <<<"$text")
    [ -n "$included" ] || continue
    from=$(step_of "$file")
    to=$(step_of "$included")
    # Files outside the chain (sealing, conflict copies...) stand above it and may use all of it.
    case $(basename "${file%.*}") in
        vault_reader | locked_vault | vault_file | text_rules | vault_format | vault_error | platform_file | platform_file_posix | platform_file_windows) ;;
        *) continue ;;
    esac
    if [ "$to" -gt "$from" ]; then
        upward+="$file:$line:$text"$'\n'
    fi
done <<<"$vault"
report "a vault file includes a later step of the vault file (primitives, reader, locked_vault, vault_file)" \
    "${upward%$'\n'}"

for folder in app actions; do
    report "$folder/ includes main/" \
        "$(includes_in "$folder" | grep -E 'include[[:space:]]*["<]main/' || true)"
done
[ "$failed" -eq 0 ] || exit 1
echo "includes: vault/ stands alone, reaches the system only through its platform files and" \
    "its file's steps depend downwards; app/ and actions/ do not reach into main/"
