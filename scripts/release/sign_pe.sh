#!/usr/bin/env bash
# Authenticode-signs one Windows program in place (osslsigncode), with the certificate and key
# of SORVANE_SIGN_PKCS12, whose password is in the file SORVANE_SIGN_PKCS12_PASSWORD_FILE (so
# that it is never on a command line), countersigned by the timestamp server
# SORVANE_SIGN_TIMESTAMP_URL when one is given. Run by scripts/release.sh for sorvane.exe and by
# makensis for Uninstall.exe and setup.exe (!uninstfinalize, !finalize).
#   sign_pe.sh FILE
# SORVANE_SIGNED_COPIES, when set, names a folder that gets a copy of each signed file (the
# uninstaller exists only inside the installer), for checking the signatures afterwards.
set -euo pipefail
file=$1
options=(sign -pkcs12 "$SORVANE_SIGN_PKCS12" -readpass "$SORVANE_SIGN_PKCS12_PASSWORD_FILE"
    -h sha256 -n Sorvane)
if [ -n "${SORVANE_SIGN_TIMESTAMP_URL:-}" ]; then
    options+=(-ts "$SORVANE_SIGN_TIMESTAMP_URL")
fi
rm -f "$file.signed"
osslsigncode "${options[@]}" -in "$file" -out "$file.signed" >/dev/null
mv "$file.signed" "$file"
if [ -n "${SORVANE_SIGNED_COPIES:-}" ]; then
    mkdir -p "$SORVANE_SIGNED_COPIES"
    cp "$file" "$SORVANE_SIGNED_COPIES/$(date +%s%N)-$(basename "$file")"
fi
