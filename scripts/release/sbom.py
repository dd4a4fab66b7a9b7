#!/usr/bin/python3
"""Prints the release's SBOM, a CycloneDX 1.6 JSON document, on standard output.

  sbom.py OUTDIR VERSION WINDOWS_FOLDER DEPS_PREFIX

It names Sorvane and every component its packages ship, each with the files of it that are
shipped and their SHA-256: in the Windows folder (WINDOWS_FOLDER, the one the ZIP and the
installer hold) Sorvane's own files, Qt and OpenSSL with the Debian source packages they were
built from (DEPS_PREFIX/share/sorvane-notices/versions.txt) and the MinGW-w64 runtime with its
Debian packages of this machine; in the .deb of OUTDIR, Sorvane's files (Qt and OpenSSL come
from the system there, listed as what the package depends on). Everything in it comes from its
inputs and SOURCE_DATE_EPOCH, so the same release gives the same document.
"""

import glob
import hashlib
import io
import json
import os
import subprocess
import sys
import tarfile
import time
import urllib.parse
import uuid

RUNTIME_PACKAGES = {
    "libstdc++-6.dll": "gcc-mingw-w64-x86-64-posix-runtime",
    "libgcc_s_seh-1.dll": "gcc-mingw-w64-x86-64-posix-runtime",
    "libwinpthread-1.dll": "mingw-w64-x86-64-dev",
}
RUNTIME_LICENCES = {
    "gcc-mingw-w64-x86-64-posix-runtime": "GPL-3.0-or-later WITH GCC-exception-3.1",
    "mingw-w64-x86-64-dev": "MIT AND BSD-3-Clause",
}


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def file_component(name, data, ref_prefix):
    return {
        "type": "file",
        "bom-ref": f"{ref_prefix}:{name}",
        "name": name,
        "hashes": [{"alg": "SHA-256", "content": sha256(data)}],
    }


def debian_version(package):
    return subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], check=True,
                          capture_output=True, text=True).stdout


def source_purl(package, version):
    return f"pkg:deb/debian/{package}@{urllib.parse.quote(version, safe='')}?arch=source"


def windows_files(folder):
    """(path inside the folder with forward slashes, bytes) in sorted order."""
    found = []
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as source:
                found.append((os.path.relpath(path, folder).replace(os.sep, "/"), source.read()))
    return sorted(found)


def deb_files(deb):
    fsys = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], check=True,
                          capture_output=True).stdout
    found = []
    with tarfile.open(fileobj=io.BytesIO(fsys)) as archive:
        for member in archive.getmembers():
            if member.isfile():
                found.append((member.name.lstrip("./"), archive.extractfile(member).read()))
    return sorted(found)


def main(outdir, version, folder, deps_prefix):
    versions = {}
    with open(os.path.join(deps_prefix, "share", "sorvane-notices", "versions.txt")) as text:
        for line in text:
            key, _, value = line.rstrip("\n").partition(" ")
            versions[key] = value
    qt_debian, openssl_debian = versions["qt6-base"], versions["openssl"]
    epoch = int(os.environ["SOURCE_DATE_EPOCH"])
    sources_archive = f"sorvane-{version}-third-party-sources.tar"

    sorvane_files, qt_files, openssl_files = [], [], []
    runtime_files = {package: [] for package in RUNTIME_LICENCES}
    for name, data in windows_files(folder):
        base = name.rsplit("/", 1)[-1]
        entry = file_component(name, data, "windows")
        if base.startswith("Qt6") or "/platforms/" in name or "/styles/" in name or \
                "/imageformats/" in name:
            qt_files.append(entry)
        elif base.startswith("libcrypto"):
            openssl_files.append(entry)
        elif base in RUNTIME_PACKAGES:
            runtime_files[RUNTIME_PACKAGES[base]].append(entry)
        else:
            sorvane_files.append(entry)

    debs = sorted(glob.glob(os.path.join(outdir, "sorvane_*.deb")))
    if len(debs) != 1:
        sys.exit(f"sbom.py: not one .deb in {outdir}: {debs}")
    deb_depends = subprocess.run(["dpkg-deb", "--field", debs[0], "Depends"], check=True,
                                 capture_output=True, text=True).stdout.strip()

    def licence(expression):
        return [{"expression": expression}]

    # Our changes to Qt, each whole, as the notices and the sources archive hold them.
    changes_folder = os.path.join(deps_prefix, "share", "sorvane-notices", "qt6-base", "changes")
    qt_patches = []
    for name in versions.get("qt-changes", "").split():
        with open(os.path.join(changes_folder, name), encoding="utf-8") as patch:
            qt_patches.append({"type": "unofficial", "diff": {
                "text": {"contentType": "text/x-diff", "content": patch.read()},
                "url": f"{sources_archive}#build/qt-patches/{name}"}})

    components = [
        {
            "type": "application", "bom-ref": "sorvane-windows", "name": "Sorvane for Windows",
            "version": version, "licenses": licence("Apache-2.0"),
            "description": f"the folder of sorvane-{version}-win64.zip and of the installer",
            "components": sorvane_files,
        },
        {
            "type": "application", "bom-ref": "sorvane-debian", "name": "Sorvane for Debian",
            "version": version, "licenses": licence("Apache-2.0"),
            "description": os.path.basename(debs[0]),
            "properties": [{"name": "debian:Depends", "value": deb_depends}],
            "components": [file_component(name, data, "deb") for name, data in deb_files(debs[0])],
        },
        {
            "type": "library", "bom-ref": "qt", "name": "qtbase", "group": "Qt",
            "version": qt_debian.split("+")[0], "licenses": licence("LGPL-3.0-only"),
            "purl": source_purl("qt6-base", qt_debian),
            "description": "Qt Core, Gui and Widgets with the Windows platform, the Windows "
                           "Vista style and the ICO image format plugins",
            "properties": [{"name": "debian:source", "value": f"qt6-base {qt_debian}"},
                           {"name": "build:options", "value": versions["qt-options"]}],
            "externalReferences": [{"type": "source-distribution", "url": sources_archive}],
            **({"pedigree": {"patches": qt_patches}} if qt_patches else {}),
            "components": qt_files,
        },
        {
            "type": "library", "bom-ref": "openssl", "name": "openssl",
            "version": openssl_debian.split("-")[0], "licenses": licence("Apache-2.0"),
            "purl": source_purl("openssl", openssl_debian),
            "description": "OpenSSL's libcrypto",
            "properties": [{"name": "debian:source", "value": f"openssl {openssl_debian}"},
                           {"name": "build:options", "value": versions["openssl-options"]}],
            "externalReferences": [{"type": "source-distribution", "url": sources_archive}],
            "components": openssl_files,
        },
    ]
    for package, files in runtime_files.items():
        package_version = debian_version(package)
        components.append({
            "type": "library", "bom-ref": package, "name": package, "version": package_version,
            "licenses": licence(RUNTIME_LICENCES[package]),
            "purl": f"pkg:deb/debian/{package}@{urllib.parse.quote(package_version, safe='')}",
            "description": "the MinGW-w64 runtime that Qt's DLLs use",
            "components": files,
        })

    document = {
        "bomFormat": "CycloneDX",
        "specVersion": "1.6",
        # The same release, the same number.
        "serialNumber": "urn:uuid:" + str(uuid.uuid5(uuid.NAMESPACE_URL, json.dumps(
            components, sort_keys=True))),
        "version": 1,
        "metadata": {
            "timestamp": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(epoch)),
            "component": {
                "type": "application", "bom-ref": "sorvane", "name": "Sorvane",
                "version": version, "licenses": licence("Apache-2.0"),
                "description": "Short private notes, encrypted under a master key",
            },
        },
        "components": components,
        "dependencies": [
            {"ref": "sorvane", "dependsOn": ["sorvane-windows", "sorvane-debian"]},
            {"ref": "sorvane-windows",
             "dependsOn": ["qt", "openssl", *RUNTIME_LICENCES.keys()]},
        ],
    }
    json.dump(document, sys.stdout, indent=2, sort_keys=True)
    sys.stdout.write("\n")


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
