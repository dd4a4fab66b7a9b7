#!/usr/bin/python3
"""What stays of a note in the real program's memory once another note is opened over it.

Opens one note, then another, from a vault made here with an independent Fernet, and searches
every readable mapping of the process (/proc/PID/mem) for the first note, as UTF-8 and as
UTF-16, while the last is shown. Run as root (the program is not dumpable, so only a
process that may trace any other may read its memory; others skip):
    with_xvfb.sh python3 e2e_note_memory.py PROGRAM
"""

import base64
import hashlib
import os
import subprocess
import sys

from cryptography.fernet import Fernet

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_common import Failure, check, close_window, run, run_test, wait_for  # noqa: E402
from e2e_common import windows_named  # noqa: E402

SKIPPED = 77
HOME = os.environ["HOME"]
VAULT = os.path.join(HOME, "Documents", "Sorvane", "secretfile.txt")
KEY = "memory test key"

# Places in the fixed 420x640 window, which sits at 0,0 without a window manager.
SAVED_TITLES = (210, 86)
KEY_FIELD = (210, 542)
DECRYPT_BUTTON = (310, 581)


def unique(text):
    return text + " " + os.urandom(8).hex()


# Notes of one line and of several, short and long (a long one is not kept in a small block
# that the next note's text soon takes).
NOTES = {
    "Short": unique("a short note"),
    "Long": unique("a long note " * 200),
    "Lines": "\n".join(unique(f"line {i} " * 20) for i in range(5)) + "\r\n" + unique("last"),
}
# The note opened over them: shorter than each.
LAST = ("Last", unique("last"))


def make_vault(entries):
    fernet = Fernet(base64.urlsafe_b64encode(hashlib.sha256(KEY.encode()).digest()))
    os.makedirs(os.path.dirname(VAULT), exist_ok=True)
    with open(VAULT, "w", encoding="utf-8", newline="") as vault:
        for title, note in entries:
            token = fernet.encrypt(note.encode()).decode()
            vault.write(f"\n---ENTRY---\n{title}\n{token}\n")


def forms(note):
    """The note as the program could hold it: UTF-8 and UTF-16, whole and line by line."""
    lines = note.replace("\r\n", "\n").split("\n")
    found = {}
    for i, line in enumerate(lines):
        found[f"line {i + 1} as UTF-8"] = line.encode()
        found[f"line {i + 1} as UTF-16"] = line.encode("utf-16-le")
    return found


def memory_hits(pid, needles):
    """How often each needle is in the process's readable memory."""
    hits = dict.fromkeys(needles, 0)
    with open(f"/proc/{pid}/maps") as maps, open(f"/proc/{pid}/mem", "rb", 0) as memory:
        for line in maps:
            fields = line.split()
            start, end = (int(part, 16) for part in fields[0].split("-"))
            name = fields[5] if len(fields) > 5 else ""
            if "r" not in fields[1] or name in ("[vvar]", "[vsyscall]"):
                continue
            try:
                memory.seek(start)
                data = memory.read(end - start)
            except (OSError, ValueError):
                continue
            for what, needle in needles.items():
                hits[what] += data.count(needle)
    return hits


class Program:
    def __init__(self, program):
        self.process = subprocess.Popen([program], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.window = wait_for("the Sorvane window", lambda: windows_named("Sorvane"))[0]
        run("xdotool", "windowfocus", "--sync", str(self.window))

    def click(self, place):
        run("xdotool", "mousemove", "--window", str(self.window), str(place[0]), str(place[1]),
            "click", "1")

    def open_title(self, row):
        """Chooses the title in row `row` (from 0) of the list, and decrypts it."""
        self.click(SAVED_TITLES)
        wait_for("the Saved Titles list to open", self.popup)
        run("xdotool", "key", "Home", *["Down"] * row, "Return")
        wait_for("the Saved Titles list to close", lambda: not self.popup())
        self.click(KEY_FIELD)
        run("xdotool", "key", "ctrl+a", "BackSpace")
        run("xdotool", "type", "--delay", "15", KEY)
        self.click(DECRYPT_BUTTON)
        box = wait_for("the \"Success\" box", lambda: windows_named("Success"))[0]
        run("xdotool", "windowfocus", "--sync", str(box))
        run("xdotool", "key", "Return")
        wait_for("the \"Success\" box to close", lambda: not windows_named("Success"))
        run("xdotool", "windowfocus", "--sync", str(self.window))

    def popup(self):
        found = run("xdotool", "search", "--onlyvisible", "--class", "^sorvane$",
                    check_status=False)
        return [w for w in found.split() if int(w) != self.window]

    def close(self):
        close_window(self.window)
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise Failure("the program did not end after a close request")


def main():
    program = sys.argv[1]
    libraries = run("ldd", program, check_status=False)
    if "libasan" in libraries:
        # Its quarantine keeps every freed block from reuse, also the short-lived copies Qt
        # makes while it inserts and lays out text, which a plain build soon overwrites.
        print("e2e_note_memory: a build with AddressSanitizer holds freed memory back")
        sys.exit(SKIPPED)
    entries = list(NOTES.items()) + [LAST]
    make_vault(entries)
    app = Program(program)
    try:
        try:
            memory_hits(app.process.pid, {})
        except PermissionError:
            print("e2e_note_memory: this user may not read the program's memory")
            sys.exit(SKIPPED)
        left = []
        for row, (title, note) in enumerate(entries):
            app.open_title(row)
            shown = memory_hits(app.process.pid, forms(note))
            check(shown["line 1 as UTF-16"] > 0,
                  f"the note \"{title}\" is shown, yet the search does not find it: {shown}")
        for title, note in NOTES.items():
            hits = memory_hits(app.process.pid, forms(note))
            print(f"{title}: " + ", ".join(f"{what} {count}" for what, count in hits.items()))
            left += [f"{title}: {what} {count}x" for what, count in hits.items() if count]
        check(not left, "notes opened before the one shown are still in memory: " +
              "; ".join(left))
    finally:
        app.close()
    print("e2e_note_memory: no copy of a note opened before the one shown")


if __name__ == "__main__":
    run_test("e2e_note_memory", main)
