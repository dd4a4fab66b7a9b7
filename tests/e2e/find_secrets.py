#!/usr/bin/env python3
"""Looks for the note and the master key, in every form they could leak in, in the files
under the given folders (standard output and error logs included), and in this user's files
under /tmp written since a marker file; each folder only on its own file system. Prints each hit; exits 1 if there is any.

The secrets come in the environment (SECRET_NOTE, SECRET_KEY), never in a file.
"""
import base64
import hashlib
import os
import stat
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
    """The regular files under `folder` on its own file system: another one mounted below it
    (a chroot's /proc, a network share) is not this run's, and is neither entered nor read.
    With `newer_than`, only files of this user changed since then."""
    try:
        device = os.lstat(folder).st_dev
    except OSError:
        return
    for root, dirs, names in os.walk(folder, onerror=lambda error: None):
        kept = []
        for name in dirs:
            try:
                if os.lstat(os.path.join(root, name)).st_dev == device:
                    kept.append(name)
            except OSError:
                pass
        dirs[:] = kept
        for name in names:
            path = os.path.join(root, name)
            try:
                info = os.lstat(path)
            except OSError:
                continue
            if not stat.S_ISREG(info.st_mode) or info.st_dev != device or info.st_size > too_big:
                continue
            if newer_than is not None and (
                info.st_mtime < newer_than or info.st_uid != os.geteuid()
            ):
                continue
            yield path


def search(paths):
    hits = 0
    for path in paths:
        # Never blocks: a FIFO or a device that took a regular file's place since the walk
        # is not opened for reading.
        try:
            descriptor = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOFOLLOW)
        except OSError:
            continue
        try:
            if not stat.S_ISREG(os.fstat(descriptor).st_mode):
                continue
            with os.fdopen(descriptor, "rb", closefd=False) as handle:
                data = handle.read(too_big + 1)
        except OSError:
            continue
        finally:
            os.close(descriptor)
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
