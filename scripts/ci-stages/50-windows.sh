#!/usr/bin/env bash
# Sorvane for Windows, built and used on Linux:
#   1. Qt and OpenSSL for Windows from Debian's sources (scripts/windows-deps.sh; a cache hit
#      after the first run);
#   2. the cross build (mingw-w64) of the program and of every test suite that runs on Windows;
#   3. the portable ZIP and the NSIS installer (cpack), stripped;
#   4. the suites under Wine, with their names, results and counts;
#   5. the unpacked ZIP used as a user would under Wine and Xvfb, then silent installs for the
#      user and for everyone, an upgrade, starts of the installed program and uninstalls that
#      leave nothing behind but the user's vault (tests/e2e/e2e_windows.sh).
# JOBS (scripts/lib/jobs.sh) sets the parallel jobs of every build and test run here.
set -euo pipefail
# shellcheck source=tests/windows/fixed_layout.sh
source "$(dirname "$0")/../../tests/windows/fixed_layout.sh"
cd "$(dirname "$0")/../.."
source scripts/lib/jobs.sh
source scripts/lib/compiler_cache.sh
source scripts/lib/require_tools.sh
build=build/windows
started=$SECONDS

require_tools 50-windows x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres \
    x86_64-w64-mingw32-objdump x86_64-w64-mingw32-strip wine wineboot wineserver winepath \
    makensis Xvfb xdotool xclip xwininfo unzip iconv /usr/bin/python3

echo "--- Qt and OpenSSL for Windows"
deps_start=$SECONDS
# Bounded well inside CI's 90 minutes, not at 45: on two cores and a cold cache this build
# shares the machine with the rest of the run (scripts/test.sh), and one took over 45 minutes.
deps_prefix=$(timeout 4800 bash scripts/windows-deps.sh)
echo "--- dependencies ready in $((SECONDS - deps_start)) s: $deps_prefix"

echo "--- cross build ($build)"
build_start=$SECONDS
# A build folder made with another prefix (an older key, a changed recipe) starts afresh: its
# cache would keep that prefix's Qt and OpenSSL.
if [ -f "$build/CMakeCache.txt" ] &&
    ! grep -qxF "SORVANE_WINDOWS_DEPS_CONFIGURED:INTERNAL=$deps_prefix" "$build/CMakeCache.txt"; then
    echo "$build was configured with other dependencies; starting it afresh"
    rm -rf "$build"
fi
# Compiled in batches (CMake's unity build), in half the time of one file at a time; the
# Linux package's Release build compiles each of the program's files on its own. The benchmarks
# of a Windows build are the window probe's programs only (bench/run_window_wine.sh runs them);
# built here so that they keep building, for a few seconds more.
timeout 300 cmake -S . -B "$build" -G Ninja "${COMPILER_CACHE[@]}" \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANE_WERROR=ON -DCMAKE_UNITY_BUILD=ON \
    -DSORVANE_WINDOWS_DEPS="$deps_prefix" -DSORVANE_BENCHMARKS=ON
timeout 1200 cmake --build "$build" -j "$JOBS"
echo "--- cross build took $((SECONDS - build_start)) s"
# The stack guard of -fstack-protector-strong (CMakeLists.txt) is in the program: its functions
# call libssp's check, which is linked in.
guards=$(x86_64-w64-mingw32-objdump -d "$build/sorvane.exe" | grep -c 'call.*<__stack_chk_fail>' || true)
[ "$guards" -gt 0 ] || { echo "50-windows: sorvane.exe has no stack guard" >&2; exit 1; }
echo "stack guard: $guards checks in sorvane.exe"

# Wine gets a private prefix and HOME: the documents folder it reports is $HOME/Documents.
work=$(mktemp -d)
cleanup() {
    # The helper processes of the prefix (services, devices) would outlive the tests.
    WINEPREFIX="$work/prefix" timeout 30 wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The packages need nothing of Wine, and are made before the programs under Wine wait for
# the other stages.
echo "--- packages"
pack_start=$SECONDS
rm -rf "$build/packages"
timeout 600 cpack --config "$build/CPackConfig.cmake" -B "$build/packages" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log" >&2
    exit 1
}
zip_file=$(ls "$build"/packages/sorvane-*-win64.zip)
installer=$(ls "$build"/packages/sorvane-*-win64-setup.exe)
for package in "$zip_file" "$installer"; do
    echo "made $(basename "$package"): $(stat -c %s "$package") bytes"
done
# A GUI-subsystem program: no console window opens beside it on Windows.
unzip -p "$zip_file" '*/bin/sorvane.exe' >"$work/sorvane.exe"
headers=$(x86_64-w64-mingw32-objdump -p "$work/sorvane.exe")
grep -q '^Subsystem.*(Windows GUI)' <<<"$headers" ||
    { echo "50-windows: the packaged sorvane.exe is not a GUI-subsystem program" >&2; exit 1; }
# Every shipped binary is stripped: no symbol table left in any .exe or .dll of the ZIP.
unzip -q "$zip_file" -d "$work/unzipped"
while IFS= read -r binary; do
    if x86_64-w64-mingw32-objdump -t "$binary" 2>/dev/null | grep -q '^\[ *[0-9]*\]'; then
        echo "50-windows: $(basename "$binary") in the ZIP is not stripped" >&2
        exit 1
    fi
done < <(find "$work/unzipped" -name '*.dll' -o -name '*.exe')
echo "unpacked: $(du -sb "$work/unzipped" | cut -f1) bytes in $(find "$work/unzipped" -type f | wc -l) files"
# What each shipped binary weighs in this run, largest first (docs/windows.md keeps no sizes).
(cd "$work/unzipped"/* && find . \( -name '*.dll' -o -name '*.exe' \) -printf '%s %P\n') |
    sort -rn | sed 's/^\([0-9]*\) \(.*\)/  \2: \1 bytes/'
echo "--- packages took $((SECONDS - pack_start)) s"

(
    export HOME="$work/home" WINEPREFIX="$work/prefix"
    # shellcheck source=tests/windows/wine_env.sh
    source tests/windows/wine_env.sh
    unset DISPLAY WAYLAND_DISPLAY
    mkdir -p "$HOME/Documents"

    echo "--- warming the Wine prefix"
    warm_start=$SECONDS
    wine_prepare_prefix "$work/wineboot.log"
    echo "--- prefix ready in $((SECONDS - warm_start)) s"

    # The test programs find Qt's and OpenSSL's DLLs, and the runtime that Qt's DLLs use,
    # through Wine's search path; the package carries its own copies instead.
    WINEPATH=$(wine_path_list "$deps_prefix/bin" \
        "$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")" \
        "$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")")
    export WINEPATH QT_PLUGIN_PATH="$deps_prefix/plugins"

    # Beside the rest of a run (scripts/test.sh), the programs under Wine wait until the rest
    # has ended: on a machine kept busy by native builds and tests, suites that pass alone
    # failed (docs/windows.md, "What Wine needs").
    if [ -n "${SORVANE_WINE_TESTS_AFTER:-}" ]; then
        echo "--- waiting for the other stages to end ($SORVANE_WINE_TESTS_AFTER)"
        wait_start=$SECONDS
        until [ -e "$SORVANE_WINE_TESTS_AFTER" ]; do
            if [ $((SECONDS - wait_start)) -gt 5400 ]; then
                echo "50-windows: the other stages did not end within 90 minutes" >&2
                exit 1
            fi
            sleep 1
        done
        echo "--- waited $((SECONDS - wait_start)) s for them"
    fi

    # Wine's desktop process keeps the output of the program it was started for open while
    # any program is on the desktop, and ctest waits for that output (docs/windows.md): it is
    # started for desktop_keeper instead, whose output goes nowhere, and kept for the run.
    keeper_ready="$work/desktop-keeper.ready"
    wine "$build/desktop_keeper.exe" "$(winepath -w "$keeper_ready")" </dev/null >/dev/null 2>&1 &
    keeper=$!
    keeper_start=$SECONDS
    until [ -e "$keeper_ready" ]; do
        if [ $((SECONDS - keeper_start)) -gt 120 ] || ! kill -0 "$keeper" 2>/dev/null; then
            echo "50-windows: desktop_keeper ended or did not take Wine's desktop within 120 s" >&2
            exit 1
        fi
        sleep 0.2
    done

    echo "--- tests under Wine"
    test_start=$SECONDS
    status=0
    # Each test has bounds of its own well inside the 600 s. (Before desktop_keeper, ctest
    # counted a test of a second 204 s to 272 s on two cores while Wine's desktop process held
    # its output.)
    timeout 1800 ctest --test-dir "$build" --output-on-failure -j "$JOBS" --timeout 600 \
        --output-junit "$work/results.xml" </dev/null || status=$?
    echo "--- tests took $((SECONDS - test_start)) s"
    kill "$keeper" 2>/dev/null || true
    timeout 300 ctest --test-dir "$build" --show-only=json-v1 >"$work/tests.json" </dev/null
    /usr/bin/python3 tests/windows/suite_summary.py "$work/tests.json" "$work/results.xml"
    exit "$status"
)

echo "--- the program as a Windows user has it, under Wine and Xvfb"
e2e_start=$SECONDS
timeout 900 bash tests/e2e/with_xvfb.sh bash tests/e2e/e2e_windows.sh "$zip_file" "$installer" \
    "$deps_prefix/share/sorvane-notices/versions.txt" </dev/null
echo "--- end-to-end took $((SECONDS - e2e_start)) s; stage took $((SECONDS - started)) s"
