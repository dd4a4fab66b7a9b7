#!/usr/bin/env bash
# The secret search itself: it finds a secret in a file of this run under /tmp, and reads
# nothing of another file system mounted below /tmp, nor a FIFO (which would block it).
#
# Runs itself again in a private mount namespace, where it may mount a file system of its own.
# Usage: find_secrets_test.sh PATH/TO/find_secrets.py
set -euo pipefail

finder=$1
if [ "${FIND_SECRETS_TEST_INSIDE:-}" != 1 ]; then
    if ! unshare -rm true 2>/dev/null; then
        echo "find_secrets_test: no private mount namespace here" >&2
        exit 77
    fi
    FIND_SECRETS_TEST_INSIDE=1 exec unshare -rm bash "$0" "$@"
fi

work=$(mktemp -d /tmp/find_secrets_test.XXXXXX)
trap 'umount "$work/other" 2>/dev/null || true; rm -rf "$work"' EXIT
touch -d '1 minute ago' "$work/started"
SECRET_NOTE="note-$(od -An -N8 -tx8 /dev/urandom | tr -d ' ')"
SECRET_KEY="key-$(od -An -N8 -tx8 /dev/urandom | tr -d ' ')"
export SECRET_NOTE SECRET_KEY

printf '%s\n' "$SECRET_NOTE" >"$work/this_run"
mkdir "$work/other"
mount -t tmpfs none "$work/other"
printf '%s\n' "$SECRET_NOTE" >"$work/other/another_file_system"
mkfifo "$work/fifo"

status=0
output=$(timeout 120 /usr/bin/python3 "$finder" "$work/started") || status=$?
printf '%s\n' "$output"
[ "$status" -eq 1 ] || { echo "find_secrets_test: exit $status, not 1 (one hit)" >&2; exit 1; }
grep -qxF "found the note in $work/this_run" <<<"$output" ||
    { echo "find_secrets_test: the secret in $work/this_run was not found" >&2; exit 1; }
if grep -qF "$work/other" <<<"$output"; then
    echo "find_secrets_test: a file of another file system was read" >&2
    exit 1
fi
echo "find_secrets_test: found the secret of this run, read no other file system"
