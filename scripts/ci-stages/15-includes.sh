#!/usr/bin/env bash
# The layers depend one way: vault/ includes only vault/ (besides the standard library and
# OpenSSL, never Qt), and app/ and actions/ include nothing from main/, the program's entry.
# Inside vault/, only platform_file_posix.cpp and platform_file_windows.cpp talk to the
# operating system: every other file works through vault/platform_file.h.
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

vault=$(includes_in vault)
report "vault/ includes a file of this project outside vault/" \
    "$(grep -E 'include[[:space:]]*"' <<<"$vault" | grep -vE 'include[[:space:]]*"vault/' || true)"
report "vault/ includes Qt" "$(grep -E 'include[[:space:]]*<(Q|qt)' <<<"$vault" || true)"
report "vault/ reaches the operating system outside platform_file_*.cpp" \
    "$(grep -E 'include[[:space:]]*<(windows|unistd|fcntl|io|share|sys/[^>]*)\.h>' <<<"$vault" |
        grep -vE '^vault/platform_file_(posix|windows)\.cpp:' || true)"
for folder in app actions; do
    report "$folder/ includes main/" \
        "$(includes_in "$folder" | grep -E 'include[[:space:]]*["<]main/' || true)"
done
[ "$failed" -eq 0 ] || exit 1
echo "includes: vault/ stands alone and reaches the system only through platform_file;" \
    "app/ and actions/ do not reach into main/"
