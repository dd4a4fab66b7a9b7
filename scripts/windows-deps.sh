#!/usr/bin/env bash
# Builds OpenSSL's libcrypto and a minimal Qt 6 (Core, Gui, Widgets, Test, the Windows and the
# offscreen platform plugins, the Windows Vista style and the ICO image format) for 64-bit
# Windows with mingw-w64, from Debian's own source packages, and prints the installation prefix
# on standard output. The prefix also holds what the packages' third-party notices are made
# from: share/sorvane-notices/ with the versions and options of the build (versions.txt) and the
# licence texts and Debian copyright files of both source trees.
#
# The result lives outside the clone, in a cache folder keyed by the two source versions, the
# compiler, the toolchain and the build options below: a second run with the same key builds
# nothing. A build counts as complete only once its stamp file exists, and the stamp is the last
# thing written, so an interrupted build is thrown away and started again. Each key has a lock
# of its own: a run that finds its key built never waits for the build of another key.
#
#   prefix=$(scripts/windows-deps.sh)      # progress on standard error
#
# WINDOWS_DEPS_CACHE overrides the cache folder; JOBS the parallel jobs (scripts/lib/jobs.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/lib/jobs.sh
source "$here/lib/jobs.sh"
# shellcheck source=scripts/lib/require_tools.sh
source "$here/lib/require_tools.sh"

cache_root=${WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/sorvane/windows-deps}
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

require_tools windows-deps apt-get dpkg-source sha256sum perl patch make cmake ninja flock \
    "$triple-gcc-posix" "$triple-g++-posix" "$triple-windres" "$triple-ar" "$triple-ranlib"
[ -x /usr/lib/qt6/libexec/moc ] || fail "the host Qt tools are missing (qt6-base-dev-tools)"
[ -d "$qt_host_cmake_dir/Qt6CoreTools" ] || fail "the host Qt CMake files are missing (qt6-base-dev)"

# Everything that changes the built files goes into the key.
openssl_options=(mingw64 "--cross-compile-prefix=$triple-" no-tests shared
    # libcrypto would otherwise read openssl.cnf from OPENSSLDIR at its first use: a path of
    # this build machine (under the cache), which on Windows means that folder on the current
    # drive, where any local user may create it and have every Sorvane load a provider DLL.
    no-autoload-config
    # Sorvane uses SHA-256, AES-128-CBC, HMAC and the random source through EVP: the ciphers,
    # digests and protocols below are never called, and leaving them out makes libcrypto
    # smaller and its build shorter.
    no-aria no-bf no-blake2 no-camellia no-cast no-cmp no-cms no-comp no-ct no-des no-dtls
    no-engine no-idea no-md4 no-mdc2 no-ocsp no-rc2 no-rc4 no-rc5 no-rmd160 no-seed no-siphash
    no-sm2 no-sm3 no-sm4 no-srp no-ts no-whirlpool
)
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
    # Widgets, dialogs and documents the program never shows (it has one fixed window with
    # labels, line edits, a combo box, a plain text edit, buttons and message boxes). The
    # features that depend on these (date edits, for one) go with them. Main windows, tool
    # bars and menu bars stay (Qt 6.4's compatibility code includes their headers), and so do
    # tab widgets and input dialogs (the Vista style uses them).
    -DFEATURE_graphicsview=OFF -DFEATURE_mdiarea=OFF -DFEATURE_dockwidget=OFF
    -DFEATURE_calendarwidget=OFF -DFEATURE_lcdnumber=OFF -DFEATURE_dial=OFF
    -DFEATURE_splashscreen=OFF -DFEATURE_toolbox=OFF
    -DFEATURE_wizard=OFF -DFEATURE_filedialog=OFF -DFEATURE_colordialog=OFF
    -DFEATURE_fontdialog=OFF -DFEATURE_progressdialog=OFF
    -DFEATURE_errormessage=OFF -DFEATURE_undoview=OFF -DFEATURE_treewidget=OFF
    -DFEATURE_tablewidget=OFF -DFEATURE_listwidget=OFF -DFEATURE_columnview=OFF
    -DFEATURE_datawidgetmapper=OFF -DFEATURE_keysequenceedit=OFF -DFEATURE_fontcombobox=OFF
    -DFEATURE_textbrowser=OFF -DFEATURE_syntaxhighlighter=OFF -DFEATURE_commandlinkbutton=OFF
    -DFEATURE_pdf=OFF -DFEATURE_textodfwriter=OFF -DFEATURE_textmarkdownreader=OFF
    -DFEATURE_textmarkdownwriter=OFF -DFEATURE_movie=OFF -DFEATURE_systemtrayicon=OFF
    -DFEATURE_sessionmanager=OFF -DFEATURE_undostack=OFF
    # Optimized for size (-Os): a tenth less compile time and smaller DLLs (measured on two
    # cores: 1,607 s against 1,773 s for the whole build), for a program that draws one small
    # window.
    -DFEATURE_optimize_size=ON
)
# Only these folders of the Qt build are built and installed (with what they depend on): the
# modules Sorvane and its tests link and the plugins they load. The OpenGL widgets, the
# Direct2D and the minimal platform plugins and the framebuffer helpers are configured but
# never built (the OpenGL module is: the Windows platform plugin links it). Turning Direct2D
# off instead would drop the DirectWrite font database from Qt6Gui, which the Windows plugin
# of 6.4 still links.
qt_folders=(src/entrypoint src/corelib src/gui src/widgets src/testlib
    src/plugins/platforms/windows src/plugins/platforms/offscreen
    src/plugins/styles/windowsvista src/plugins/imageformats/ico)
qt_skipped_folders=(src/openglwidgets src/plugins/platforms/direct2d src/plugins/platforms/minimal
    src/platformsupport/devicediscovery src/platformsupport/fbconvenience)
# Changes to Qt, applied to Debian's source before it is built; each file says why it is there.
qt_patches=()
for patch in "$here"/qt-patches/*.patch; do
    if [ -e "$patch" ]; then
        qt_patches+=("$patch")
    fi
done
qt_patch_text=
[ ${#qt_patches[@]} -eq 0 ] || qt_patch_text=$(cat "${qt_patches[@]}")
toolchain_file=$here/../cmake/mingw-w64-compilers.cmake
toolchain=$(cat "$toolchain_file")
recipe_revision=2

# A private apt configuration that reads Debian's source indexes; the system's own sources and
# lists stay as they are.
apt_dir=$cache_root/apt
mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial"
# Runs side by side (a CI run and a build by hand) take turns at this folder until the versions
# are known: apt's own lock is off for it.
exec 8>"$apt_dir.lock"
flock 8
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
flock -u 8

# fetch PACKAGE VERSION DIR [download-only]: downloads the source package into DIR, checks every
# file against the SHA-256 sums of its .dsc and unpacks it into DIR/PACKAGE (not with
# download-only); fails quietly when the archive does not serve that version.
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
    [ "${4:-}" = download-only ] && return 0
    (cd "$into" && dpkg-source -x "$dsc" "$package" >>"$into/unpack.log" 2>&1) ||
        fail "unpacking $dsc failed; see $into/unpack.log"
}

# keep_sources FROM DIR: the source packages the prefix was built from (each .dsc and the
# files it lists, checked by fetch) go to DIR/sources, which the release ships as the
# third-party sources (scripts/release.sh): the LGPL's offer of Qt's source, kept with the
# release itself.
keep_sources() {
    local from=$1 into=$2/sources.part dsc name
    rm -rf "$into"
    mkdir -p "$into"
    for dsc in "$from"/*.dsc; do
        cp "$dsc" "$into/"
        while read -r _ _ name; do
            [ -n "$name" ] && cp "$from/$name" "$into/"
        done < <(sed -n '/^Checksums-Sha256:/,/^[^ ]/{/^ /p}' "$dsc")
    done
    mv "$into" "$2/sources"
}

mkdir -p "$cache_root"
dir=
for qt_version in "${qt_versions[@]}"; do
    for openssl_version in "${openssl_versions[@]}"; do
        key_text="$recipe_revision|$qt_version|$openssl_version|$compiler_version|${openssl_options[*]}|${qt_options[*]}|${qt_folders[*]}|${qt_skipped_folders[*]}|$toolchain|$qt_patch_text"
        key_hash=$(printf '%s' "$key_text" | sha256sum | cut -c1-12)
        candidate=$cache_root/qt-${qt_version%%+*}_openssl-${openssl_version%%-*}_$key_hash
        # Held until the script ends: a second run of the same key waits here and then finds
        # it built.
        exec 9>"$candidate.lock"
        flock 9
        if [ -f "$candidate/complete" ]; then
            # A prefix built before the sources were kept gets them now, the same versions.
            if [ ! -d "$candidate/sources" ]; then
                rm -rf "$candidate/download"
                mkdir -p "$candidate/download"
                fetch openssl "$openssl_version" "$candidate/download" download-only &&
                    fetch qt6-base "$qt_version" "$candidate/download" download-only ||
                    fail "the sources of Qt $qt_version and OpenSSL $openssl_version cannot be downloaded"
                keep_sources "$candidate/download" "$candidate"
                rm -rf "$candidate/download"
            fi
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
say "building into $dir (Qt $qt_version, OpenSSL $openssl_version, $JOBS jobs)"

build_openssl() {
    cd "$dir/src/openssl"
    CC=gcc-posix CXX=g++-posix ./Configure "${openssl_options[@]}" \
        "--prefix=$prefix" --libdir=lib
    # libcrypto is all Sorvane links; libssl comes along with install_dev.
    make -j "$JOBS" build_libs
    make install_dev
}

build_qt() {
    local patch
    for patch in "${qt_patches[@]}"; do
        patch -p1 --forward --batch -d "$dir/src/qt6-base" <"$patch"
    done
    cp "$toolchain_file" "$dir/toolchain.cmake"
    cmake -S "$dir/src/qt6-base" -B "$dir/qt-build" -G Ninja \
        "-DCMAKE_TOOLCHAIN_FILE=$dir/toolchain.cmake" "-DCMAKE_INSTALL_PREFIX=$prefix" \
        "${qt_options[@]}"
    cmake --build "$dir/qt-build" -j "$JOBS" --target "${qt_folders[@]/%//all}"
    # Every folder's own install rules, but those of the folders left unbuilt.
    local script folder skipped
    while IFS= read -r script; do
        folder=${script#"$dir/qt-build/"}
        folder=${folder%cmake_install.cmake}
        folder=${folder%/}
        for skipped in "${qt_skipped_folders[@]}"; do
            [[ $folder == "$skipped" || $folder == "$skipped"/* ]] && continue 2
        done
        cmake -DCMAKE_INSTALL_LOCAL_ONLY=ON -P "$script"
    done < <(find "$dir/qt-build" -name cmake_install.cmake | sort)
    # The unbuilt modules leave a stray Dependencies file each, and no package to find.
    for folder in "$prefix"/lib/cmake/*/; do
        compgen -G "$folder*Config.cmake" >/dev/null || rm -r "$folder"
    done
}

# What the third-party notices of the packages name: the versions and options of this build and
# the licence texts of both source trees.
keep_notices() {
    local notices=$prefix/share/sorvane-notices
    mkdir -p "$notices/qt6-base/changes" "$notices/openssl"
    local patch changes=()
    for patch in "${qt_patches[@]}"; do
        cp "$patch" "$notices/qt6-base/changes/"
        changes+=("$(basename "$patch")")
    done
    {
        echo "qt6-base $qt_version"
        echo "qt-changes ${changes[*]}"
        echo "openssl $openssl_version"
        echo "compiler $triple-g++-posix $compiler_version"
        echo "qt-options ${qt_options[*]}"
        echo "openssl-options ${openssl_options[*]}"
    } >"$notices/versions.txt"
    cp "$dir/src/qt6-base/debian/copyright" "$notices/qt6-base/copyright"
    cp "$dir/src/qt6-base/LICENSES/"*.txt "$notices/qt6-base/"
    cp "$dir/src/openssl/debian/copyright" "$notices/openssl/copyright"
    cp "$dir/src/openssl/LICENSE.txt" "$notices/openssl/LICENSE.txt"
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

keep_notices
for needed in bin/libcrypto-3-x64.dll bin/Qt6Core.dll bin/Qt6Gui.dll bin/Qt6Widgets.dll \
    bin/Qt6Test.dll plugins/platforms/qwindows.dll plugins/platforms/qoffscreen.dll \
    plugins/styles/qwindowsvistastyle.dll plugins/imageformats/qico.dll \
    lib/cmake/Qt6/Qt6Config.cmake share/sorvane-notices/versions.txt; do
    [ -e "$prefix/$needed" ] || fail "the build did not install $needed"
done
# The sources and the build trees are not needed any more; the prefix is, and the Qt build's
# ninja log beside the other logs says how long each file took.
cp "$dir/qt-build/.ninja_log" "$dir/qt-ninja.log"
keep_sources "$dir/src" "$dir"
rm -rf "$dir/src" "$dir/qt-build"
say "built in $((SECONDS - started)) s: $(du -sh "$prefix" | cut -f1) in $prefix"
touch "$stamp"
echo "$prefix"
