#!/usr/bin/python3
"""Compares two release folders file by file; on a difference it names the first file that
differs and the first offset, and for a ZIP or a .deb also the file inside it that differs.

  compare.py FOLDER_A FOLDER_B

Ends with 0 when both hold the same files with the same bytes.
"""

import io
import os
import subprocess
import sys
import tarfile
import zipfile


def first_difference(a, b):
    for offset in range(min(len(a), len(b))):
        if a[offset] != b[offset]:
            return offset
    return min(len(a), len(b))


def members(name, data):
    """The files inside a ZIP or a .deb (data.tar), by name; None for other files."""
    if name.endswith(".zip"):
        with zipfile.ZipFile(io.BytesIO(data)) as archive:
            return {info.filename: archive.read(info) for info in archive.infolist()}
    if name.endswith(".deb"):
        result = subprocess.run(["dpkg-deb", "--fsys-tarfile", "/dev/stdin"], input=data,
                                capture_output=True, check=True)
        with tarfile.open(fileobj=io.BytesIO(result.stdout)) as archive:
            return {m.name: archive.extractfile(m).read() if m.isfile() else b""
                    for m in archive.getmembers()}
    return None


def listing(folder):
    found = set()
    for root, _, names in os.walk(folder):
        for name in names:
            found.add(os.path.relpath(os.path.join(root, name), folder))
    return found


def main(folder_a, folder_b):
    names_a, names_b = listing(folder_a), listing(folder_b)
    if names_a != names_b:
        print(f"compare: only in {folder_a}: {sorted(names_a - names_b)}; "
              f"only in {folder_b}: {sorted(names_b - names_a)}")
        return 1
    differing = 0
    for name in sorted(names_a):
        with open(os.path.join(folder_a, name), "rb") as file_a, \
                open(os.path.join(folder_b, name), "rb") as file_b:
            a, b = file_a.read(), file_b.read()
        if a == b:
            print(f"compare: same   {name} ({len(a)} bytes)")
            continue
        differing += 1
        print(f"compare: DIFFER {name}: first at offset {first_difference(a, b)} "
              f"({len(a)} and {len(b)} bytes)")
        inner_a, inner_b = members(name, a), members(name, b)
        if inner_a is not None:
            for inner in sorted(set(inner_a) | set(inner_b)):
                if inner_a.get(inner) != inner_b.get(inner):
                    x, y = inner_a.get(inner, b""), inner_b.get(inner, b"")
                    print(f"compare:   inside it, {inner} differs first at offset "
                          f"{first_difference(x, y)}")
                    break
            else:
                print("compare:   the files inside are the same: the archive's own data differs")
    return 1 if differing else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
