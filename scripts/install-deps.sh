#!/usr/bin/env bash
# Installs what building, running and testing Sorvane needs on Debian 12 or Ubuntu.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev libssl-dev
    # Qt's own header for the text document's store, which the note area wipes
    qt6-base-private-dev
    libgtest-dev libgmock-dev libbenchmark-dev clang-format
    # the shell scripts' check in the format stage (scripts/ci-stages/10-format.sh)
    shellcheck
    # the compiler cache that keeps later builds short (scripts/lib/compiler_cache.sh), and
    # pkill, which ends the Windows stage of a failed test run (scripts/test.sh)
    ccache procps
    # fuzzing (libFuzzer) and memory checks
    clang llvm valgrind
    # running the real window, and driving it in tests
    xvfb xauth x11-utils xdotool xclip python3 python3-xlib imagemagick
    fonts-dejavu-core fonts-noto-color-emoji
    dbus dbus-x11 at-spi2-core python3-pyatspi
    # the screen reader the window is tested with, its speech server, voice and null sound
    orca speech-dispatcher speech-dispatcher-espeak-ng speech-dispatcher-audio-plugins
    espeak-ng libao4
    openbox
    # the Windows cross build and its tests under Wine (scripts/ci-stages/50-windows.sh)
    g++-mingw-w64-x86-64-posix googletest wine wine64
    # ...Qt and OpenSSL for it from Debian's sources (scripts/windows-deps.sh), the installer,
    # the font Wine maps the emoji fonts to, and the Fernet check of the end-to-end test
    perl patch make nsis unzip fonts-symbola python3-cryptography
    # the Linux package and its checks (scripts/ci-stages/60-linux-package.sh)
    dpkg-dev desktop-file-utils appstream file lintian man-db
    # a real sync tool for the test of synced documents folders (tests/reliability)
    syncthing
    # the release (scripts/release.sh): signatures, their checks, the manifests and the SBOM's
    # validator (scripts/ci-stages/55-release.sh)
    osslsigncode gnupg openssl python3-yaml nodejs
)

# The SBOM's validator (scripts/release/validate_sbom.cjs): the CycloneDX library from npm with
# its JSON-schema validator, pinned, in a folder of its own outside the clone.
sbom_tools=${XDG_CACHE_HOME:-$HOME/.cache}/sorvane/sbom-tools
sbom_packages=(@cyclonedx/cyclonedx-library@10.3.0 ajv@8.21.0 ajv-formats@3.0.1
    ajv-formats-draft2019@1.6.1)
install_sbom_tools() {
    [ "$(cat "$sbom_tools/installed" 2>/dev/null)" = "${sbom_packages[*]}" ] && return 0
    rm -rf "$sbom_tools"
    mkdir -p "$sbom_tools"
    npm install --prefix "$sbom_tools" --no-audit --no-fund --loglevel=error "${sbom_packages[@]}"
    echo "${sbom_packages[*]}" >"$sbom_tools/installed"
}

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi

is_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

missing=()
for package in "${packages[@]}"; do
    is_installed "$package" || missing+=("$package")
done
# Debian's nodejs comes without npm, which is a package of its own; other builds of nodejs
# (NodeSource's) bring it and conflict with that package.
command -v npm >/dev/null || missing+=(npm)
# libFuzzer's runtime: its own package on Debian 12 and newer Ubuntu, part of clang's common
# files on Ubuntu 22.04. Which name exists is known only once the package lists are fresh.
fuzzer_runtime_missing=0
if ! is_installed libclang-rt-dev && ! is_installed libclang-common-14-dev; then
    fuzzer_runtime_missing=1
fi
if [ ${#missing[@]} -eq 0 ] && [ "$fuzzer_runtime_missing" -eq 0 ]; then
    install_sbom_tools
    exit 0
fi

"${sudo[@]}" apt-get update -q
if [ "$fuzzer_runtime_missing" -eq 1 ]; then
    if apt-cache show libclang-rt-dev >/dev/null 2>&1; then
        missing+=(libclang-rt-dev)
    else
        missing+=(libclang-common-14-dev)
    fi
fi
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "${missing[@]}"
install_sbom_tools
