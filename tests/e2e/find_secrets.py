#!/usr/bin/env python3
"""Looks for the note and the master key, in every form they could leak in, in the files
under the given folders (standard output and error logs included), and in the files under
/tmp written since a marker file. Prints each hit; exits 1 if there is any.

The secrets come in the environment (SECRET_NOTE, SECRET_KEY), never in a file.
"""
import base64
import hashlib
import os
import sys

note = os.environ["SECRET_NOTE"]
key = os.environ["SECRET_KEY"]
digest = hashlib.sha256(key.encode()).digest()
needles = {
    "note": note.encode(),
    "note (UTF-16)": note.encode("utf-16-le"),
    "master key": key.encode(),
    "master key (UTF-16)": key.encode("utf-16-le"),
    "cipher key text": base64.urlsafe_b64encode(digest),
    "cipher key bytes": digest,
    "signing key bytes": digest[:16],
    "encryption key bytes": digest[16:],
}
too_big = 64 * 1024 * 1024


def files_under(folder, newer_than=None):
    for root, _, names in os.walk(folder, onerror=lambda error: None):
        for name in names:
            path = os.path.join(root, name)
            try:
                info = os.lstat(path)
            except OSError:
                continue
            if not os.path.isfile(path) or os.path.islink(path) or info.st_size > too_big:
                continue
            if newer_than is not None and info.st_mtime < newer_than:
                continue
            yield path


def search(paths):
    hits = 0
    for path in paths:
        try:
            with open(path, "rb") as handle:
                data = handle.read()
        except OSError:
            continue
        for what, needle in needles.items():
            if needle in data:
                print(f"found the {what} in {path}")
                hits += 1
    return hits


marker, folders = sys.argv[1], sys.argv[2:]
marker_time = os.stat(marker).st_mtime
paths = {path for folder in folders for path in files_under(folder)}
paths |= set(files_under("/tmp", newer_than=marker_time))
hits = search(sorted(paths))
print(f"searched {len(paths)} files for the note and the master key: {hits} found")
sys.exit(1 if hits else 0)
