#!/usr/bin/env bash
# The Linux package: builds the program in Release, makes the .deb and .tar.gz with CPack,
# checks the .deb's control data, contents and desktop entry, unpacks it into a temporary
# root (never into this machine) and starts the unpacked program on a private X server until
# its window shows, then closes that window and expects a clean exit.
set -euo pipefail
cd "$(dirname "$0")/../.."

source scripts/lib/jobs.sh
build=build/package
started=$SECONDS
for tool in file dpkg-deb dpkg-shlibdeps desktop-file-validate xdotool Xvfb /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "60-linux-package: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

echo "--- release build ($build)"
timeout 300 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DSORVANE_WERROR=ON
timeout 600 cmake --build "$build" -j "$JOBS"
rm -f "$build"/sorvane_*.deb "$build"/sorvane-*.tar.gz
(cd "$build" && timeout 300 cpack -G "DEB;TGZ")
deb=$(ls "$build"/sorvane_*.deb)
ls "$build"/sorvane-*.tar.gz >/dev/null
echo "--- packages built in $((SECONDS - started)) s"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "--- dpkg-deb --info $deb"
dpkg-deb --info "$deb" | tee "$work/info"
grep -q '^ Package: sorvane$' "$work/info"
for dependency in libqt6widgets6 libssl3; do
    grep -q "^ Depends:.*\b$dependency\b" "$work/info" ||
        { echo "60-linux-package: Depends lacks $dependency" >&2; exit 1; }
done

echo "--- dpkg-deb --contents $deb"
dpkg-deb --contents "$deb" | tee "$work/contents"
for path in ./usr/bin/sorvane ./usr/share/applications/sorvane.desktop \
    ./usr/share/icons/hicolor/48x48/apps/sorvane.png \
    ./usr/share/icons/hicolor/256x256/apps/sorvane.png \
    ./usr/share/icons/hicolor/scalable/apps/sorvane.svg; do
    grep -q " $path\$" "$work/contents" || { echo "60-linux-package: $path missing" >&2; exit 1; }
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
desktop=$root/usr/share/applications/sorvane.desktop
echo "--- desktop-file-validate"
desktop-file-validate "$desktop"
# The entry must start the installed program and name an installed icon.
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
icon_name=$(sed -n 's/^Icon=//p' "$desktop")
[ -x "$root/usr/bin/$exec_name" ] || { echo "60-linux-package: Exec=$exec_name is not installed" >&2; exit 1; }
ls "$root"/usr/share/icons/hicolor/*/apps/"$icon_name".png >/dev/null
if ldd "$root/usr/bin/sorvane" | grep 'not found'; then
    echo "60-linux-package: the unpacked program lacks libraries" >&2
    exit 1
fi

echo "--- starting the unpacked program"
timeout 120 tests/e2e/with_xvfb.sh tests/e2e/start_and_close.sh 30 "$root/usr/bin/sorvane"
echo "--- stage took $((SECONDS - started)) s"
