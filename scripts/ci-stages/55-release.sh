#!/usr/bin/env bash
# The release as scripts/release.sh makes it, checked the way someone who receives it would:
#   1. made from two clones of this commit in two folders of different names, one after the
#      other: the two releases are the same bytes, file for file (scripts/release/compare.py
#      names the first file, and the file inside an archive, that differs and where);
#   2. SHA256SUMS holds every file and matches; the SBOM is valid CycloneDX 1.6 and names
#      Qt, OpenSSL and the MinGW-w64 runtime with the Debian source versions of the build;
#      the winget and Scoop manifests have every field their formats require, and the
#      packages' hashes;
#   3. signed with a throwaway code-signing certificate and OpenPGP key made for this run:
#      the Authenticode signatures of sorvane.exe, Uninstall.exe and setup.exe verify
#      (osslsigncode verify), and so does SHA256SUMS.asc (gpg --verify). No timestamp server
#      can be reached from CI, so these signatures are made without a timestamp.
# Lean, so that it can run in every CI run: the program alone is built (no test suites), both
# builds go through the compiler cache, and the signed release reuses the first clone's builds.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/require_tools.sh
require_tools 55-release git osslsigncode gpg openssl node unzip /usr/bin/python3
started=$SECONDS
fail() {
    echo "55-release: $*" >&2
    exit 1
}
sbom_tools=${XDG_CACHE_HOME:-$HOME/.cache}/sorvane/sbom-tools
[ -d "$sbom_tools/node_modules/@cyclonedx/cyclonedx-library" ] ||
    fail "the SBOM validator is missing in $sbom_tools (scripts/install-deps.sh installs it)"

work=$(mktemp -d)
# The throwaway key's gpg-agent goes with its folder.
trap 'GNUPGHOME="$work/keys/gnupg" gpgconf --kill all 2>/dev/null || true; rm -rf "$work"' EXIT
commit=$(git rev-parse HEAD)
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
    echo "55-release: the working tree has changes; the releases are made from the commit $commit"
version=$(sed -n 's/^project(Sorvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

# release CLONE OUTDIR [ENV...]: scripts/release.sh in CLONE, its output kept in a log.
release() {
    local clone=$1 outdir=$2 status=0
    shift 2
    (cd "$clone" && env "$@" bash scripts/release.sh "$outdir" >"$outdir.log" 2>&1) || status=$?
    if [ "$status" -ne 0 ]; then
        tail -40 "$outdir.log" >&2
        fail "scripts/release.sh in $clone ended with $status"
    fi
    grep '^release: made in' "$outdir.log"
}
clone() {
    git clone --quiet --no-hardlinks . "$1"
    git -C "$1" checkout --quiet --detach "$commit"
}

echo "--- the release, from two clones of $commit in two folders"
clone "$work/first/sorvane"
clone "$work/second/a-folder-of-another-name"
release "$work/first/sorvane" "$work/release-1"
release "$work/second/a-folder-of-another-name" "$work/release-2"
rm -rf "$work/second"
/usr/bin/python3 scripts/release/compare.py "$work/release-1" "$work/release-2" ||
    fail "two builds of $commit differ (above: the first file and offset)"
echo "the two releases are the same bytes"
out=$work/release-1
(cd "$out" && find . -type f -printf '%P %s\n' | LC_ALL=C sort | sed 's/^/  /')

echo "--- SHA256SUMS, the SBOM, the manifests"
(cd "$out" && sha256sum --check --quiet SHA256SUMS) || fail "SHA256SUMS does not match the files"
listed=$(cut -c67- "$out/SHA256SUMS" | LC_ALL=C sort)
present=$(cd "$out" && find . -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort)
[ "$listed" = "$present" ] || fail "SHA256SUMS does not list every file of the release"
sbom=$out/sorvane-$version.cdx.json
NODE_PATH=$sbom_tools/node_modules node scripts/release/validate_sbom.cjs "$sbom"
deps_versions=$(dirname "$(bash scripts/windows-deps.sh 2>/dev/null)")/prefix/share/sorvane-notices/versions.txt
for expected in "qt6-base $(sed -n 's/^qt6-base //p' "$deps_versions")" \
    "openssl $(sed -n 's/^openssl //p' "$deps_versions")" \
    "\"gcc-mingw-w64-x86-64-posix-runtime\"" "\"mingw-w64-x86-64-dev\"" "\"bin/sorvane.exe\""; do
    grep -qF "$expected" "$sbom" || fail "the SBOM does not name $expected"
done
echo "the SBOM names Sorvane, Qt, OpenSSL and the MinGW-w64 runtime with their versions"
/usr/bin/python3 scripts/release/manifests.py --check "$out" "$version"
echo "the winget and Scoop manifests have their required fields and the packages' hashes"
# The installer's version information carries the project's copyright line (sorvane.exe's is
# checked under Wine by tests/windows/resources_test.cpp).
copyright=$(sed -n 's/^set(SORVANE_COPYRIGHT "\(.*\)")$/\1/p' CMakeLists.txt)
/usr/bin/python3 -c 'import sys; sys.exit(sys.argv[1].encode("utf-16-le") not in open(sys.argv[2], "rb").read())' \
    "$copyright" "$out/sorvane-$version-win64-setup.exe" ||
    fail "setup.exe's version information lacks \"$copyright\""
echo "setup.exe: \"$copyright\""

echo "--- signing with a throwaway certificate and key"
keys=$work/keys
mkdir -m 700 "$keys" "$keys/gnupg"
head -c 24 /dev/urandom | base64 >"$keys/password"
openssl req -x509 -newkey rsa:3072 -nodes -days 2 -subj "/CN=Sorvane CI throwaway signer" \
    -addext extendedKeyUsage=codeSigning -keyout "$keys/key.pem" -out "$keys/cert.pem" 2>/dev/null
openssl pkcs12 -export -inkey "$keys/key.pem" -in "$keys/cert.pem" -out "$keys/sign.p12" \
    -passout "file:$keys/password"
export GNUPGHOME=$keys/gnupg
gpg --batch --quiet --passphrase '' --quick-gen-key "Sorvane CI throwaway <ci@sorvane.invalid>" \
    ed25519 sign 2d 2>/dev/null
fingerprint=$(gpg --batch --with-colons --list-secret-keys | awk -F: '$1 == "fpr" {print $10; exit}')
release "$work/first/sorvane" "$work/signed" SORVANE_SIGN_PKCS12="$keys/sign.p12" \
    SORVANE_SIGN_PKCS12_PASSWORD_FILE="$keys/password" SORVANE_SIGN_TIMESTAMP_URL= \
    SORVANE_SIGN_GPG_KEY="$fingerprint" SORVANE_SIGNED_COPIES="$work/signed-copies"
grep -q 'signed WITHOUT a timestamp' "$work/signed.log" || fail "the signed release does not say it has no timestamp"
signed=$work/signed
unzip -p "$signed/sorvane-$version-win64.zip" "sorvane-$version-win64/bin/sorvane.exe" >"$work/sorvane.exe"
# The uninstaller exists only inside the installer: its copy made when it was signed.
uninstaller=$(find "$work/signed-copies" -type f ! -name '*sorvane.exe' ! -name "*-setup.exe" | head -1)
[ -n "$uninstaller" ] || fail "no signed uninstaller was made"
for program in "$work/sorvane.exe" "$uninstaller" "$signed/sorvane-$version-win64-setup.exe"; do
    osslsigncode verify -CAfile "$keys/cert.pem" -in "$program" >"$work/verify.log" 2>&1 ||
        { cat "$work/verify.log" >&2; fail "the signature of $(basename "$program") does not verify"; }
    echo "Authenticode signature verified: $(basename "$program")"
done
gpg --batch --verify "$signed/SHA256SUMS.asc" "$signed/SHA256SUMS" 2>&1 | grep 'Good signature' ||
    fail "SHA256SUMS.asc does not verify"
(cd "$signed" && sha256sum --check --quiet SHA256SUMS) || fail "the signed release's SHA256SUMS does not match"
echo "--- stage took $((SECONDS - started)) s"
