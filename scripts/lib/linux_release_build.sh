# shellcheck shell=bash
# Sourced by scripts/release.sh and scripts/ci-stages/60-linux-package.sh, which build the Linux
# package alike:
#   linux_release_build BUILD_DIR
# configures and builds the program in Release, without tests, with Debian's hardening flags
# (dpkg-buildflags, hardening=+all; they map the checkout's path away with -ffile-prefix-map,
# so the same commit builds the same binary in any folder). Run from the top of the checkout,
# with scripts/lib/jobs.sh and scripts/lib/compiler_cache.sh sourced.
linux_release_build() {
    local build=$1 compile_flags
    hardening() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
    # Without -g: the package's binary is stripped, and its build ID, which is computed before
    # that, would follow the debug information, whose paths differ between a build through the
    # compiler cache (which makes them relative) and one without it.
    compile_flags=" $(hardening CXXFLAGS) $(hardening CPPFLAGS) "
    compile_flags=${compile_flags// -g / }
    timeout 300 cmake -S . -B "$build" -G Ninja "${COMPILER_CACHE[@]}" -DCMAKE_BUILD_TYPE=Release \
        -DBUILD_TESTING=OFF -DSORVANE_BENCHMARKS=OFF -DSORVANE_WERROR=ON \
        "-DCMAKE_CXX_FLAGS=$compile_flags" \
        "-DCMAKE_EXE_LINKER_FLAGS=$(hardening LDFLAGS)"
    timeout 600 cmake --build "$build" -j "$JOBS"
}
