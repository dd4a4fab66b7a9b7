#!/usr/bin/env bash
# Builds OpenSSL's libcrypto and a minimal Qt 6 (Core, Gui, Widgets, Test, the Windows platform
# plugin, the Windows Vista style and the ICO image format) for 64-bit Windows with mingw-w64,
# from Debian's own source packages, and prints the installation prefix on standard output.
#
# The result lives outside the clone, in a cache folder keyed by the two source versions, the
# compiler and the build options below: a second run with the same key builds nothing. A build
# counts as complete only once its stamp file exists, and the stamp is the last thing written,
# so an interrupted build is thrown away and started again.
#
#   prefix=$(scripts/windows-deps.sh)      # progress on standard error
#
# WINDOWS_DEPS_CACHE overrides the cache folder; JOBS the parallel jobs (default: every core).
set -euo pipefail

cache_root=${WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/sorvane/windows-deps}
jobs=${JOBS:-$(nproc)}
triple=x86_64-w64-mingw32
# The machine's own Qt supplies moc, rcc and uic for the cross build; it must be the same
# version as the source package.
qt_host_path=/usr
qt_host_cmake_dir=/usr/lib/x86_64-linux-gnu/cmake

say() { echo "windows-deps: $*" >&2; }
fail() {
    say "$*"
    exit 1
}

for tool in apt-get dpkg-source sha256sum perl make cmake ninja flock \
    "$triple-gcc-posix" "$triple-g++-posix" "$triple-windres" "$triple-ar" "$triple-ranlib"; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done
[ -x /usr/lib/qt6/libexec/moc ] || fail "the host Qt tools are missing (qt6-base-dev-tools)"
[ -d "$qt_host_cmake_dir/Qt6CoreTools" ] || fail "the host Qt CMake files are missing (qt6-base-dev)"

# Everything that changes the built files goes into the key.
openssl_options=(mingw64 "--cross-compile-prefix=$triple-" no-tests shared)
qt_options=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    "-DQT_HOST_PATH=$qt_host_path" "-DQT_HOST_PATH_CMAKE_DIR=$qt_host_cmake_dir"
    # Only the modules Sorvane and its tests use.
    -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_xml=OFF -DFEATURE_dbus=OFF
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_openssl=OFF
    -DFEATURE_vulkan=OFF -DFEATURE_icu=OFF -DFEATURE_glib=OFF -DFEATURE_zstd=OFF
    -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_sql_sqlite=OFF
    # Debian's source drops the bundled wintab.h, which tablet events need.
    -DFEATURE_tabletevent=OFF
    # OpenGL stays on: the Windows platform plugin of 6.4 does not compile without it.
)
toolchain="set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triple-gcc-posix)
set(CMAKE_CXX_COMPILER $triple-g++-posix)
set(CMAKE_RC_COMPILER $triple-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triple)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
"
recipe_revision=1

# A private apt configuration that reads Debian's source indexes; the system's own sources and
# lists stay as they are.
apt_dir=$cache_root/apt
mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial"
# The system's Debian entries, in either of apt's formats: deb822 .sources files (Debian 12's
# images) or one-line "deb URI suite components" entries (what debootstrap writes).
rm -f "$apt_dir/sources/"*
found_sources=0
for candidate in /etc/apt/sources.list.d/*.sources; do
    if ! { [ -f "$candidate" ] && grep -q '^URIs:.*debian' "$candidate"; }; then
        continue
    fi
    sed 's/^Types:.*/Types: deb-src/' "$candidate" \
        >"$apt_dir/sources/$(basename "$candidate" .sources)-src.sources"
    found_sources=1
done
for candidate in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$candidate" ] || continue
    lines=$(sed -n 's/^[[:space:]]*deb[[:space:]]\(.*debian.*\)$/deb-src \1/p' "$candidate")
    [ -n "$lines" ] || continue
    printf '%s\n' "$lines" >"$apt_dir/sources/$(basename "$candidate" .list)-src.list"
    found_sources=1
done
[ "$found_sources" = 1 ] || fail "no Debian entry in /etc/apt/sources.list or /etc/apt/sources.list.d"
apt_private=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/sources"
    -o "Dir::State::Lists=$apt_dir/lists" -o Debug::NoLocking=1)

apt-get -q "${apt_private[@]}" update >"$apt_dir/update.log" 2>&1 ||
    fail "cannot read Debian's source indexes (network?); see $apt_dir/update.log"

# Every version the indexes name, newest first. A mirror may list a version before it serves
# its files, so each is tried in turn.
versions_of() {
    apt-cache "${apt_private[@]}" showsrc --only-source "$1" 2>/dev/null |
        sed -n 's/^Version: //p' | sort -ruV
}
host_qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || true)
qt_versions=()
for version in $(versions_of qt6-base); do
    # moc and rcc of the host must be of the same Qt release as the sources.
    [ "${version%%+*}" = "${host_qt_version%%+*}" ] && qt_versions+=("$version")
done
[ ${#qt_versions[@]} -gt 0 ] || fail "Debian's sources have no qt6-base of the host's Qt ${host_qt_version%%+*}"
mapfile -t openssl_versions < <(versions_of openssl | grep '^3\.0\.' || true)
[ ${#openssl_versions[@]} -gt 0 ] || fail "Debian's sources have no openssl 3.0"
compiler_version=$($triple-g++-posix -dumpfullversion)

# fetch PACKAGE VERSION DIR: downloads the source package into DIR, checks every file against
# the SHA-256 sums of its .dsc and unpacks it into DIR/PACKAGE; fails quietly when the archive
# does not serve that version.
fetch() {
    local package=$1 version=$2 into=$3 dsc sum size name checked=0
    (cd "$into" && apt-get -q "${apt_private[@]}" source --download-only "$package=$version" \
        >>"$into/download.log" 2>&1) || return 1
    dsc=$(cd "$into" && ls "${package}_${version#*:}.dsc")
    while read -r sum size name; do
        [ -n "$name" ] || continue
        [ "$(stat -c %s "$into/$name")" = "$size" ] || fail "$name: size differs from $dsc"
        echo "$sum  $into/$name" | sha256sum -c --quiet - >&2 || fail "$name: checksum differs from $dsc"
        checked=$((checked + 1))
    done < <(sed -n '/^Checksums-Sha256:/,/^[^ ]/{/^ /p}' "$into/$dsc")
    [ "$checked" -gt 0 ] || fail "$dsc lists no SHA-256 checksums"
    say "$dsc: $checked files match their checksums"
    (cd "$into" && dpkg-source -x "$dsc" "$package" >>"$into/unpack.log" 2>&1) ||
        fail "unpacking $dsc failed; see $into/unpack.log"
}

mkdir -p "$cache_root"
exec 9>"$cache_root/build.lock"
flock 9
dir=
for qt_version in "${qt_versions[@]}"; do
    for openssl_version in "${openssl_versions[@]}"; do
        key_text="$recipe_revision|$qt_version|$openssl_version|$compiler_version|${openssl_options[*]}|${qt_options[*]}|$toolchain"
        key_hash=$(printf '%s' "$key_text" | sha256sum | cut -c1-12)
        candidate=$cache_root/qt-${qt_version%%+*}_openssl-${openssl_version%%-*}_$key_hash
        if [ -f "$candidate/complete" ]; then
            say "cache hit: $candidate/prefix (Qt $qt_version, OpenSSL $openssl_version)"
            echo "$candidate/prefix"
            exit 0
        fi
        rm -rf "$candidate"
        mkdir -p "$candidate/src"
        if fetch openssl "$openssl_version" "$candidate/src" && fetch qt6-base "$qt_version" "$candidate/src"; then
            dir=$candidate
            break 2
        fi
        say "Qt $qt_version with OpenSSL $openssl_version cannot be downloaded; trying an older pair"
        rm -rf "$candidate"
    done
done
[ -n "$dir" ] || fail "no version pair of qt6-base and openssl could be downloaded; see $apt_dir"
prefix=$dir/prefix
stamp=$dir/complete
printf '%s\n' "$key_text" >"$dir/key.txt"
mkdir -p "$prefix"
started=$SECONDS
say "building into $dir (Qt $qt_version, OpenSSL $openssl_version, $jobs jobs)"

build_openssl() {
    cd "$dir/src/openssl"
    CC=gcc-posix CXX=g++-posix ./Configure "${openssl_options[@]}" \
        "--prefix=$prefix" --libdir=lib
    # libcrypto is all Sorvane links; libssl comes along with install_dev.
    make -j "$jobs" build_libs
    make install_dev
}

build_qt() {
    printf '%s' "$toolchain" >"$dir/toolchain.cmake"
    cmake -S "$dir/src/qt6-base" -B "$dir/qt-build" -G Ninja \
        "-DCMAKE_TOOLCHAIN_FILE=$dir/toolchain.cmake" "-DCMAKE_INSTALL_PREFIX=$prefix" \
        "${qt_options[@]}"
    cmake --build "$dir/qt-build" -j "$jobs"
    cmake --install "$dir/qt-build"
}

# The two builds share nothing, so they run side by side.
(build_openssl >"$dir/openssl.log" 2>&1) &
openssl_pid=$!
(build_qt >"$dir/qt.log" 2>&1) &
qt_pid=$!
openssl_ok=0 qt_ok=0
wait "$openssl_pid" || openssl_ok=$?
wait "$qt_pid" || qt_ok=$?
[ "$openssl_ok" -eq 0 ] || { tail -20 "$dir/openssl.log" >&2; fail "OpenSSL build failed; see $dir/openssl.log"; }
[ "$qt_ok" -eq 0 ] || { tail -30 "$dir/qt.log" >&2; fail "Qt build failed; see $dir/qt.log"; }

for needed in bin/libcrypto-3-x64.dll bin/Qt6Core.dll bin/Qt6Gui.dll bin/Qt6Widgets.dll \
    bin/Qt6Test.dll plugins/platforms/qwindows.dll plugins/styles/qwindowsvistastyle.dll \
    plugins/imageformats/qico.dll lib/cmake/Qt6/Qt6Config.cmake; do
    [ -e "$prefix/$needed" ] || fail "the build did not install $needed"
done
# The sources and the build trees are not needed any more; the prefix is.
rm -rf "$dir/src" "$dir/qt-build"
say "built in $((SECONDS - started)) s: $(du -sh "$prefix" | cut -f1) in $prefix"
touch "$stamp"
echo "$prefix"
