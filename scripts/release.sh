#!/usr/bin/env bash
# Makes every file of a release from this checkout into OUTDIR:
#
#   scripts/release.sh OUTDIR
#
#   sorvane-VERSION-win64.zip           the portable Windows folder
#   sorvane-VERSION-win64-setup.exe     the Windows installer
#   sorvane_VERSION_amd64.deb           the Debian package
#   sorvane-VERSION-third-party-sources.tar
#                                       the Debian source packages the Windows Qt and OpenSSL
#                                       were built from, with the script and options of that
#                                       build (THIRD-PARTY-NOTICES.txt names this archive)
#   sorvane-VERSION.cdx.json            the SBOM (CycloneDX): Sorvane and every shipped
#                                       component, with each shipped file's SHA-256
#   winget/, scoop/sorvane.json         package manifests with the installer's and the ZIP's
#                                       SHA-256 and a placeholder download address
#   SHA256SUMS                          the SHA-256 of every file above (and SHA256SUMS.asc,
#                                       its OpenPGP signature, when a key is given)
#
# The same commit gives the same bytes in any folder at any time: every time is taken from
# SOURCE_DATE_EPOCH (the last commit's time unless set), build paths are mapped away
# (-ffile-prefix-map), archives list their files in sorted order (scripts/release/compare.py
# shows where two releases differ).
#
# Signing, when the environment names what to sign with:
#   SORVANE_SIGN_PKCS12, SORVANE_SIGN_PKCS12_PASSWORD_FILE
#       a code-signing certificate with its key (PKCS#12) and a file holding its password:
#       sorvane.exe, Uninstall.exe and setup.exe get Authenticode signatures (osslsigncode);
#   SORVANE_SIGN_TIMESTAMP_URL
#       the timestamp server (RFC 3161) those signatures are countersigned by; empty: none,
#       and the release says so;
#   SORVANE_SIGN_GPG_KEY
#       an OpenPGP key (as gpg names it, in GNUPGHOME): SHA256SUMS.asc.
# Without them the release is unsigned, and the last lines say so.
#
# Builds go to build/release/ (SORVANE_RELEASE_BUILD moves them). JOBS (scripts/lib/jobs.sh) sets
# the parallel jobs.
set -euo pipefail
[ $# -eq 1 ] || { sed -n '2,4p' "$0" >&2; exit 2; }
out=$(realpath -m "$1")
cd "$(dirname "$0")/.."
source scripts/lib/jobs.sh
source scripts/lib/compiler_cache.sh
source scripts/lib/require_tools.sh
source scripts/lib/linux_release_build.sh
require_tools release git cmake cpack ninja makensis dpkg-deb dpkg-buildflags tar sha256sum \
    x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-strip /usr/bin/python3
root=$(realpath -m "${SORVANE_RELEASE_BUILD:-build/release}")
started=$SECONDS
say() { echo "release: $*"; }

# Every time a build or a package records.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH QT_RCC_SOURCE_DATE_OVERRIDE=$SOURCE_DATE_EPOCH TZ=UTC
umask 022
version=$(sed -n 's/^project(Sorvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "release: no version in CMakeLists.txt" >&2; exit 1; }
say "Sorvane $version, commit $(git rev-parse --short HEAD), SOURCE_DATE_EPOCH $SOURCE_DATE_EPOCH"
rm -rf "$out"
mkdir -p "$out" "$root"

# Signing.
sign_pe=
if [ -n "${SORVANE_SIGN_PKCS12:-}" ]; then
    require_tools release osslsigncode
    if [ ! -r "$SORVANE_SIGN_PKCS12" ] || [ ! -r "${SORVANE_SIGN_PKCS12_PASSWORD_FILE:-}" ]; then
        echo "release: SORVANE_SIGN_PKCS12 and SORVANE_SIGN_PKCS12_PASSWORD_FILE must name readable files" >&2
        exit 1
    fi
    export SORVANE_SIGN_PKCS12 SORVANE_SIGN_PKCS12_PASSWORD_FILE SORVANE_SIGN_TIMESTAMP_URL
    sign_pe="/bin/bash $PWD/scripts/release/sign_pe.sh"
fi

# --- Windows: Qt and OpenSSL (cached), the program alone, the folder, the ZIP, the installer
say "Qt and OpenSSL for Windows"
deps_prefix=$(timeout 4800 bash scripts/windows-deps.sh)
windows=$root/windows
say "Windows build ($windows)"
timeout 300 cmake -S . -B "$windows" -G Ninja "${COMPILER_CACHE[@]}" \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSORVANE_WERROR=ON -DBUILD_TESTING=OFF -DSORVANE_BENCHMARKS=OFF \
    "-DCMAKE_CXX_FLAGS=-ffile-prefix-map=$PWD/=" \
    -DSORVANE_WINDOWS_DEPS="$deps_prefix" >"$root/windows-configure.log"
timeout 1200 cmake --build "$windows" -j "$JOBS" --target sorvane
folder_name=sorvane-$version-win64
staged=$root/windows-folder/$folder_name
rm -rf "$root/windows-folder"
# Installs and strips (the strip takes the PE date from SOURCE_DATE_EPOCH).
cmake --install "$windows" --prefix "$staged" >"$root/windows-install.log"
[ -z "$sign_pe" ] || $sign_pe "$staged/bin/sorvane.exe"
/usr/bin/python3 scripts/release/zip_folder.py "$staged" "$out/$folder_name.zip"
rm -rf "$root/windows-packages"
# The installer packs that same folder (CPack would otherwise install it once more).
timeout 600 cpack --config "$windows/CPackConfig.cmake" -G NSIS -B "$root/windows-packages" \
    -D "CPACK_INSTALLED_DIRECTORIES=$staged;." -D CPACK_INSTALL_CMAKE_PROJECTS= \
    -D "CPACK_SORVANE_SIGN_PE=$sign_pe" >"$root/windows-cpack.log" 2>&1 ||
    { cat "$root/windows-cpack.log" >&2; exit 1; }
cp "$root/windows-packages/$folder_name-setup.exe" "$out/"

# --- Linux: the Release build with Debian's hardening flags, and its .deb
linux=$root/linux
say "Linux build ($linux)"
linux_release_build "$linux" >"$root/linux-build.log"
rm -f "$linux"/sorvane_*.deb
(cd "$linux" && timeout 300 cpack -G DEB >"$root/linux-cpack.log" 2>&1) ||
    { cat "$root/linux-cpack.log" >&2; exit 1; }
cp "$linux"/sorvane_*.deb "$out/"

# --- the third-party sources: what the LGPL asks to come with Qt's binaries
sources=$out/sorvane-$version-third-party-sources.tar
sources_dir=$(dirname "$deps_prefix")/sources
[ -d "$sources_dir" ] || { echo "release: $sources_dir is missing (scripts/windows-deps.sh keeps it)" >&2; exit 1; }
bundle=$root/third-party-sources/sorvane-$version-third-party-sources
rm -rf "$root/third-party-sources"
mkdir -p "$bundle/debian-source-packages" "$bundle/build"
cp "$sources_dir"/* "$bundle/debian-source-packages/"
cp scripts/windows-deps.sh cmake/mingw-w64-compilers.cmake "$bundle/build/"
# The changes made to Qt's source, beside the script that applies them.
mkdir -p "$bundle/build/qt-patches"
cp scripts/qt-patches/*.patch "$bundle/build/qt-patches/"
cp "$deps_prefix/share/sorvane-notices/versions.txt" "$bundle/build/"
cp resources/release/third-party-sources-README.txt "$bundle/README.txt"
tar --create --file "$sources" --directory "$root/third-party-sources" --sort=name \
    --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner --mode=u+rw,go+r,go-w \
    --format=gnu "$(basename "$bundle")"

# --- the SBOM and the manifests, from the files made above
say "SBOM and manifests"
/usr/bin/python3 scripts/release/sbom.py "$out" "$version" "$staged" "$deps_prefix" >"$out/sorvane-$version.cdx.json"
/usr/bin/python3 scripts/release/manifests.py "$out" "$version"

# --- the sums, and their signature
sums=$(cd "$out" && find . -type f -printf '%P\n' | LC_ALL=C sort | xargs -d '\n' sha256sum)
printf '%s\n' "$sums" >"$out/SHA256SUMS"
if [ -n "${SORVANE_SIGN_GPG_KEY:-}" ]; then
    require_tools release gpg
    gpg --batch --yes --local-user "$SORVANE_SIGN_GPG_KEY" --armor --detach-sign \
        --output "$out/SHA256SUMS.asc" "$out/SHA256SUMS"
fi

say "made in $((SECONDS - started)) s into $out:"
(cd "$out" && find . -type f -printf '%P %s bytes\n' | LC_ALL=C sort | sed 's/^/  /')
if [ -n "$sign_pe" ]; then
    if [ -n "${SORVANE_SIGN_TIMESTAMP_URL:-}" ]; then
        say "sorvane.exe, Uninstall.exe and setup.exe signed, timestamped by $SORVANE_SIGN_TIMESTAMP_URL"
    else
        say "sorvane.exe, Uninstall.exe and setup.exe signed WITHOUT a timestamp: the signatures stop being valid when the certificate expires"
    fi
else
    say "UNSIGNED: no code-signing certificate given (SORVANE_SIGN_PKCS12)"
fi
if [ -n "${SORVANE_SIGN_GPG_KEY:-}" ]; then
    say "SHA256SUMS signed: SHA256SUMS.asc"
else
    say "SHA256SUMS UNSIGNED: no OpenPGP key given (SORVANE_SIGN_GPG_KEY)"
fi
