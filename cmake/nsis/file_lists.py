#!/usr/bin/python3
"""Writes the installer's file lists for the folder CPack staged, in a fixed order.

  file_lists.py STAGED_FOLDER INSTALL_NSH UNINSTALL_NSH

INSTALL_NSH puts every file in place (SetOutPath and File, in sorted order), UNINSTALL_NSH
removes exactly those files and then their folders, deepest first, each only once it is empty
(RMDir without /r). makensis runs this through !system: its own File /r and CPack's lists follow
the order in which the file system lists a folder, which differs from one checkout to another,
and so would the installer's bytes.
"""

import os
import sys


def windows(path):
    return path.replace("/", "\\")


def main(staged, install_nsh, uninstall_nsh):
    files, folders = [], set()
    for root, dirs, names in os.walk(staged):
        dirs.sort()
        relative_root = os.path.relpath(root, staged)
        for name in names:
            files.append(os.path.normpath(os.path.join(relative_root, name)))
        if relative_root != ".":
            folders.add(relative_root)
    files.sort()
    with open(install_nsh, "w", encoding="utf-8") as out:
        current = None
        for path in files:
            folder = os.path.dirname(path)
            if folder != current:
                out.write(f'  SetOutPath "$INSTDIR{windows(chr(92) + folder) if folder else ""}"\n')
                current = folder
            out.write(f'  File "{os.path.join(staged, path)}"\n')
        out.write('  SetOutPath "$INSTDIR"\n')
    with open(uninstall_nsh, "w", encoding="utf-8") as out:
        for path in files:
            out.write(f'  Delete "$INSTDIR\\{windows(path)}"\n')
        for folder in sorted(folders, key=lambda f: (-f.count("/"), f)):
            out.write(f'  RMDir "$INSTDIR\\{windows(folder)}"\n')


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
