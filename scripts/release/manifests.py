#!/usr/bin/python3
"""The winget and Scoop manifests of a release, made from its files.

  manifests.py OUTDIR VERSION           writes OUTDIR/winget/ and OUTDIR/scoop/sorvane.json
  manifests.py --check OUTDIR VERSION   checks them: every field each format requires, the
                                        hashes against the files, the silent switches

winget (manifest 1.6.0, the three files its community repository takes): the installer, a
nullsoft one, twice: per user ("user" scope, /S) and for everyone ("machine" scope,
/S /ALLUSERS, which asks for administrator rights). Scoop: the ZIP, its top folder taken off,
with bin\\sorvane.exe as the command and a Start-menu shortcut.

The download address is a placeholder the maintainers set once: SORVANE_RELEASE_URL, the folder
the release's files are published in (default https://releases.sorvane.invalid/VERSION/).
"""

import hashlib
import json
import os
import sys

import yaml

IDENTIFIER = "Sorvane.Sorvane"
MANIFEST_VERSION = "1.6.0"
DESCRIPTION = "Short private notes, encrypted under a master key"


def sha256(path):
    with open(path, "rb") as data:
        return hashlib.sha256(data.read()).hexdigest()


def names(version):
    return f"sorvane-{version}-win64.zip", f"sorvane-{version}-win64-setup.exe"


def base_url(version):
    url = os.environ.get("SORVANE_RELEASE_URL", f"https://releases.sorvane.invalid/{version}/")
    return url if url.endswith("/") else url + "/"


def winget(outdir, version):
    _, setup = names(version)
    url, digest = base_url(version) + setup, sha256(os.path.join(outdir, setup)).upper()
    common = {"PackageIdentifier": IDENTIFIER, "PackageVersion": version}

    def installer(scope, switches):
        return {
            "Architecture": "x64", "Scope": scope, "InstallerUrl": url, "InstallerSha256": digest,
            "InstallerSwitches": {"Silent": switches, "SilentWithProgress": switches},
        }

    return {
        f"{IDENTIFIER}.yaml": {**common, "DefaultLocale": "en-US", "ManifestType": "version",
                               "ManifestVersion": MANIFEST_VERSION},
        f"{IDENTIFIER}.installer.yaml": {
            **common, "InstallerType": "nullsoft", "MinimumOSVersion": "10.0.0.0",
            # Exit codes of cmake/nsis/NSIS.template.in.
            "ExpectedReturnCodes": [
                {"InstallerReturnCode": 3, "ReturnResponse": "packageInUse"},
                {"InstallerReturnCode": 4, "ReturnResponse": "alreadyInstalled"},
            ],
            "Installers": [installer("user", "/S"), installer("machine", "/S /ALLUSERS")],
            "ManifestType": "installer", "ManifestVersion": MANIFEST_VERSION,
        },
        f"{IDENTIFIER}.locale.en-US.yaml": {
            **common, "PackageLocale": "en-US", "Publisher": "Sorvane", "PackageName": "Sorvane",
            "License": "Apache-2.0", "ShortDescription": DESCRIPTION,
            "ManifestType": "defaultLocale", "ManifestVersion": MANIFEST_VERSION,
        },
    }


def scoop(outdir, version):
    zip_name, _ = names(version)
    return {
        "version": version,
        "description": DESCRIPTION,
        "homepage": "https://sorvane.invalid/",
        "license": "Apache-2.0",
        "url": base_url(version) + zip_name,
        "hash": sha256(os.path.join(outdir, zip_name)),
        "extract_dir": zip_name[:-len(".zip")],
        "bin": "bin\\sorvane.exe",
        "shortcuts": [["bin\\sorvane.exe", "Sorvane"]],
    }


def write(outdir, version):
    os.makedirs(os.path.join(outdir, "winget"), exist_ok=True)
    os.makedirs(os.path.join(outdir, "scoop"), exist_ok=True)
    for name, manifest in winget(outdir, version).items():
        with open(os.path.join(outdir, "winget", name), "w", encoding="utf-8") as out:
            out.write(f"# {name}: Sorvane {version} for winget (manifest {MANIFEST_VERSION})\n")
            yaml.safe_dump(manifest, out, sort_keys=False, allow_unicode=True)
    with open(os.path.join(outdir, "scoop", "sorvane.json"), "w", encoding="utf-8") as out:
        json.dump(scoop(outdir, version), out, indent=4)
        out.write("\n")


# The fields each format requires (winget's singleton, version, installer and defaultLocale
# schemas of 1.6.0; Scoop's manifest schema) and those the release depends on.
WINGET_REQUIRED = {
    "version": ["PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType",
                "ManifestVersion"],
    "installer": ["PackageIdentifier", "PackageVersion", "Installers", "ManifestType",
                  "ManifestVersion"],
    "defaultLocale": ["PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher",
                      "PackageName", "License", "ShortDescription", "ManifestType",
                      "ManifestVersion"],
}
WINGET_INSTALLER_REQUIRED = ["Architecture", "InstallerUrl", "InstallerSha256"]
SCOOP_REQUIRED = ["version", "homepage", "license", "url", "hash", "bin"]


def check(outdir, version):
    problems = []
    _, setup = names(version)
    setup_digest = sha256(os.path.join(outdir, setup)).upper()
    kinds = {}
    for name in sorted(os.listdir(os.path.join(outdir, "winget"))):
        with open(os.path.join(outdir, "winget", name), encoding="utf-8") as text:
            manifest = yaml.safe_load(text)
        kind = manifest.get("ManifestType")
        kinds[kind] = manifest
        for field in WINGET_REQUIRED.get(kind, []):
            if manifest.get(field) in (None, "", []):
                problems.append(f"winget/{name}: no {field}")
        if manifest.get("PackageVersion") != version:
            problems.append(f"winget/{name}: PackageVersion is not {version}")
    if sorted(kinds) != sorted(WINGET_REQUIRED):
        problems.append(f"winget/: manifests of types {sorted(kinds)}, not {sorted(WINGET_REQUIRED)}")
    installers = kinds.get("installer", {}).get("Installers", [])
    scopes = {}
    for entry in installers:
        for field in WINGET_INSTALLER_REQUIRED:
            if not entry.get(field):
                problems.append(f"winget installer: an entry has no {field}")
        if entry.get("InstallerSha256") != setup_digest:
            problems.append(f"winget installer: InstallerSha256 is not that of {setup}")
        scopes[entry.get("Scope")] = entry.get("InstallerSwitches", {}).get("Silent")
    if scopes != {"user": "/S", "machine": "/S /ALLUSERS"}:
        problems.append(f"winget installer: scopes and silent switches are {scopes}")
    with open(os.path.join(outdir, "scoop", "sorvane.json"), encoding="utf-8") as text:
        manifest = json.load(text)
    for field in SCOOP_REQUIRED:
        if not manifest.get(field):
            problems.append(f"scoop/sorvane.json: no {field}")
    zip_name, _ = names(version)
    if manifest.get("hash") != sha256(os.path.join(outdir, zip_name)):
        problems.append(f"scoop/sorvane.json: hash is not that of {zip_name}")
    if manifest.get("bin") != "bin\\sorvane.exe":
        problems.append("scoop/sorvane.json: bin is not bin\\sorvane.exe")
    for problem in problems:
        print("manifests: " + problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    arguments = sys.argv[1:]
    if arguments[:1] == ["--check"] and len(arguments) == 3:
        sys.exit(check(*arguments[1:]))
    if len(arguments) != 2:
        sys.exit(__doc__)
    write(*arguments)
