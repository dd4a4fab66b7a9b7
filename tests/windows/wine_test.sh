#!/usr/bin/env bash
# How ctest and gtest_discover_tests start a Windows test program: under Wine, with a fixed
# address layout (tests/windows/fixed_layout.sh says why).
# Usage: wine_test.sh WINE PROGRAM.exe ARGS...
#
# Wine's server kills a process with SIGKILL when it is still there about a second after its
# last thread ended, and in a run of every suite at once a test program that had passed was
# once ended so. A program that wrote its whole report first, every test in it passed, is
# then counted as passed, with a line that says so; anything else keeps Wine's status.
set -uo pipefail
# shellcheck source=tests/windows/fixed_layout.sh
source "$(dirname "$0")/fixed_layout.sh"

wine=$1
shift
report=$(mktemp --suffix=.xml)
trap 'rm -f "$report"' EXIT
GTEST_OUTPUT="xml:Z:${report//\//\\}" "$wine" "$@"
status=$?
if [ "$status" -eq 137 ] &&
    grep -Eq '<testsuites tests="[1-9][0-9]*" failures="0" disabled="[0-9]+" errors="0"' "$report" &&
    grep -q '</testsuites>' "$report"; then
    echo "wine_test: Wine ended $(basename "$1") with SIGKILL after the program had finished;" \
        "its report says every test passed" >&2
    exit 0
fi
exit "$status"
