#!/usr/bin/env bash
# The Windows code paths, proven on Linux: cross-compiles the vault file code, the text rules
# and the start-up locations with their tests for 64-bit Windows (mingw-w64) and runs the
# tests under Wine with a throw-away HOME and prefix and no display. OpenSSL and Qt have no
# mingw build here, so sealing and the window are left out of this build.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${JOBS:-$(nproc)}
build=build/windows
started=$SECONDS

for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres wine wineboot wineserver; do
    command -v "$tool" >/dev/null || { echo "50-windows: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

echo "--- cross build ($build)"
timeout 300 cmake -S . -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSORVANE_WERROR=ON -DSORVANE_WITH_SEALING=OFF -DSORVANE_WITH_GUI=OFF
timeout 600 cmake --build "$build" -j "$jobs"
echo "--- cross build took $((SECONDS - started)) s"

# Wine gets a private prefix and HOME: the documents folder it reports is $HOME/Documents.
work=$(mktemp -d)
cleanup() {
    # The helper processes of the prefix (services, devices) would outlive the tests.
    WINEPREFIX="$work/prefix" timeout 30 wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home" WINEPREFIX="$work/prefix" WINEDEBUG=-all
# No Mono or Gecko: nothing here needs .NET or HTML, and asking for them costs time.
export WINEDLLOVERRIDES="mscoree=;mshtml="
unset DISPLAY WAYLAND_DISPLAY XDG_CONFIG_HOME XDG_DATA_HOME XDG_DOCUMENTS_DIR
# Wine names Unix files in the locale's character set: only UTF-8 holds every name the tests
# use, as NTFS does on Windows.
export LC_ALL=C.UTF-8
mkdir -p "$HOME/Documents" "$WINEPREFIX"

echo "--- warming the Wine prefix"
warm_start=$SECONDS
# A persistent server keeps the prefix's helper processes alive between tests. They start here
# with their output on the log file, so none of them holds a test's output pipe open later.
timeout 60 wineserver -p
timeout 180 wineboot -i >"$work/wineboot.log" 2>&1 </dev/null || {
    cat "$work/wineboot.log" >&2
    exit 1
}
echo "--- prefix ready in $((SECONDS - warm_start)) s"

echo "--- tests under Wine"
test_start=$SECONDS
timeout 300 ctest --test-dir "$build" --output-on-failure -V -j "$jobs" --timeout 120 </dev/null
echo "--- tests took $((SECONDS - test_start)) s; stage took $((SECONDS - started)) s"
