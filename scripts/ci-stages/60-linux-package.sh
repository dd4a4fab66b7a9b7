#!/usr/bin/env bash
# The Linux package: builds the program in Release with Debian's hardening flags, makes the
# .deb and .tar.gz with CPack, checks the .deb with lintian and its control data, contents,
# documents (copyright, changelog, manual page, third-party notices), desktop entry and
# AppStream metainfo,
# unpacks it into a temporary root (never into this machine) and starts the unpacked program
# on a private X server until its window shows, then closes that window and expects a clean
# exit.
set -euo pipefail
cd "$(dirname "$0")/../.."

source scripts/lib/jobs.sh
source scripts/lib/compiler_cache.sh
source scripts/lib/require_tools.sh
source scripts/lib/linux_release_build.sh
build=build/package
started=$SECONDS
require_tools 60-linux-package file dpkg-deb dpkg-shlibdeps dpkg-buildflags lintian \
    desktop-file-validate appstreamcli man xdotool Xvfb /usr/bin/python3

fail() {
    echo "60-linux-package: $*" >&2
    exit 1
}

echo "--- release build ($build)"
linux_release_build "$build"
rm -f "$build"/sorvane_*.deb "$build"/sorvane-*.tar.gz
(cd "$build" && timeout 300 cpack -G "DEB;TGZ")
deb=$(ls "$build"/sorvane_*.deb)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ls "$build"/sorvane-*.tar.gz >/dev/null
echo "--- packages built in $((SECONDS - started)) s"

echo "--- lintian $deb"
# Errors and warnings fail the stage; notes are shown.
lintian --info --display-level '>=info' "$deb" 2>&1 | grep -v '^running with root privileges' |
    tee "$work/lintian" || true
if grep -E '^[EW]: ' "$work/lintian"; then
    fail "lintian reports errors or warnings"
fi

echo "--- dpkg-deb --info $deb"
dpkg-deb --info "$deb" | tee "$work/info"
grep -q '^ Package: sorvane$' "$work/info"
for dependency in libqt6widgets6 libssl3; do
    grep -q "^ Depends:.*\b$dependency\b" "$work/info" || fail "Depends lacks $dependency"
done

echo "--- dpkg-deb --contents $deb"
dpkg-deb --contents "$deb" | tee "$work/contents"
for path in ./usr/bin/sorvane ./usr/share/applications/sorvane.desktop \
    ./usr/share/icons/hicolor/48x48/apps/sorvane.png \
    ./usr/share/icons/hicolor/256x256/apps/sorvane.png \
    ./usr/share/icons/hicolor/scalable/apps/sorvane.svg ./usr/share/doc/sorvane/copyright \
    ./usr/share/doc/sorvane/changelog.gz ./usr/share/doc/sorvane/THIRD-PARTY-NOTICES.txt \
    ./usr/share/man/man1/sorvane.1.gz \
    ./usr/share/metainfo/invalid.sorvane.sorvane.metainfo.xml; do
    grep -q " $path\$" "$work/contents" || fail "$path missing"
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
desktop=$root/usr/share/applications/sorvane.desktop
echo "--- desktop-file-validate"
desktop-file-validate "$desktop"
# The entry must start the installed program and name an installed icon.
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
icon_name=$(sed -n 's/^Icon=//p' "$desktop")
[ -x "$root/usr/bin/$exec_name" ] || fail "Exec=$exec_name is not installed"
ls "$root"/usr/share/icons/hicolor/*/apps/"$icon_name".png >/dev/null

echo "--- appstreamcli validate"
metainfo=$root/usr/share/metainfo/invalid.sorvane.sorvane.metainfo.xml
# Offline: the validator would otherwise try to reach the URLs it finds. Infos are shown and
# pass (the id's top-level domain is one it does not know); warnings and errors fail.
appstreamcli validate --no-net "$metainfo"
# Its launcher is the installed desktop entry, and its release is this package's version on
# the date of the changelog's first entry.
launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
[ -f "$root/usr/share/applications/$launchable" ] ||
    fail "the metainfo launches $launchable, which is not installed"
release=$(sed -n 's|.*<release version="\([^"]*\)" date="\([^"]*\)".*|\1 \2|p' "$metainfo" |
    head -n 1)
changelog_date=$(zcat "$root/usr/share/doc/sorvane/changelog.gz" | sed -n 's/^ -- .*>  //p' |
    head -n 1)
expected="$(sed -n 's/^ Version: //p' "$work/info") $(date -u -d "$changelog_date" +%F)"
[ "$release" = "$expected" ] || fail "the metainfo's release is \"$release\", not \"$expected\""
echo "metainfo: launches $launchable, release $release"

if ldd "$root/usr/bin/sorvane" | grep 'not found'; then
    fail "the unpacked program lacks libraries"
fi

echo "--- licence and notices"
docs=$root/usr/share/doc/sorvane
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$docs/copyright" || fail "the copyright file is not machine-readable"
grep -qx 'License: Apache-2.0' "$docs/copyright" || fail "the copyright file names no Apache-2.0"
# The notices name the Qt and OpenSSL packages of this machine, which the build linked.
for package in libqt6core6 libssl3; do
    version=$(dpkg-query -W -f='${Version}' "$package")
    grep -qF "$package $version" "$docs/THIRD-PARTY-NOTICES.txt" ||
        fail "THIRD-PARTY-NOTICES.txt does not name $package $version"
    echo "notices name $package $version"
done
zcat "$docs/changelog.gz" | head -n 1 | grep -q "^sorvane ($(sed -n 's/^ Version: //p' "$work/info"))" ||
    fail "changelog.gz does not start with this version"
man -l "$root/usr/share/man/man1/sorvane.1.gz" 2>&1 >/dev/null | grep . && fail "the manual page has errors"
# The manual page as man shows it names the fault log, in its default place and in
# XDG_STATE_HOME, each written as the page writes it (~ and the variable unexpanded).
MANWIDTH=80 man -l "$root/usr/share/man/man1/sorvane.1.gz" 2>/dev/null >"$work/manual"
# shellcheck disable=SC2088
for place in '~/.local/state/sorvane/sorvane.log' '$XDG_STATE_HOME/sorvane/sorvane.log'; do
    grep -qF "$place" "$work/manual" || fail "the manual page does not name $place"
done
MANWIDTH=80 man -l "$root/usr/share/man/man1/sorvane.1.gz" 2>/dev/null | head -n 4

echo "--- starting the unpacked program"
timeout 120 tests/e2e/with_xvfb.sh tests/e2e/start_and_close.sh 30 "$root/usr/bin/sorvane"
echo "--- stage took $((SECONDS - started)) s"
