#!/usr/bin/python3
"""Packs a folder into a ZIP that is the same bytes wherever and whenever it is made.

  zip_folder.py FOLDER ZIP_FILE

The ZIP holds FOLDER itself (its name is the top folder inside), its files and folders in
sorted order, each with the time of SOURCE_DATE_EPOCH (required), no owner and no extra
fields, deflated at level 9. File modes are fixed (0644, or 0755 for .exe and .dll): Windows
reads none of them, and they would otherwise follow the umask of the machine.
"""

import os
import sys
import time
import zipfile


def main(folder, zip_file):
    epoch = int(os.environ["SOURCE_DATE_EPOCH"])
    # ZIP times are local times of day from 1980 on, with two-second steps.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    top = os.path.basename(os.path.normpath(folder))
    entries = []
    for root, dirs, names in os.walk(folder):
        dirs.sort()
        relative = os.path.relpath(root, folder)
        prefix = top if relative == "." else f"{top}/{relative}"
        entries.append((prefix + "/", None))
        entries.extend((f"{prefix}/{name}", os.path.join(root, name)) for name in names)
    entries.sort()
    with zipfile.ZipFile(zip_file, "w") as archive:
        for name, path in entries:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.create_system = 3  # Unix, so that the modes below are read
            if path is None:
                info.external_attr = (0o40755 << 16) | 0x10
                archive.writestr(info, b"")
                continue
            executable = name.lower().endswith((".exe", ".dll"))
            info.external_attr = (0o100755 if executable else 0o100644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as source:
                archive.writestr(info, source.read(), compresslevel=9)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(*sys.argv[1:])
