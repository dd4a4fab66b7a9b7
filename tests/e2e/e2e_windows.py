#!/usr/bin/python3
"""Uses the Windows build of Sorvane under Wine as a user would.

Run by e2e_windows.sh on a private Xvfb display, with HOME and WINEPREFIX in a temporary folder
and the prefix prepared (tests/windows/wine_env.sh):

  e2e_windows.py portable PROGRAM_EXE
      One window "Sorvane" with a 420x640 client area and its icon; Documents\\Sorvane made in
      the Wine user's documents folder; a note with pasted non-ASCII text saved (the vault's
      bytes are exactly one CR LF entry whose token an independent Fernet opens), picked from
      Saved Titles and opened ("Decrypted", the exact note); a wrong key ("Wrong master key");
      the theme button recolouring the frame; closed like a window manager would.
  e2e_windows.py installed PROGRAM_EXE [TITLE]
      The installed program starts with its window and icon and closes again; with TITLE it
      first saves a note under TITLE, and the vault then ends in that entry, whose token an
      independent Fernet opens, after the entries that were there.
  e2e_windows.py running PROGRAM_EXE COMMAND...
      Starts the program and, once its window shows, runs COMMAND (an installer or uninstaller
      that should refuse to work beside it); then closes the program and ends with COMMAND's
      status.

Input goes through the X server only: xdotool clicks and keys, and the clipboard (xclip) for
text that xdotool cannot type into a Wine window. Widgets are found in the window's pixels
(its layout is fixed, its fonts are Wine's); message boxes are read with Ctrl+C, which Qt's
message box on Windows answers by copying its title and text.
"""

import base64
import functools
import hashlib
import os
import re
import subprocess
import sys
import time

from cryptography.fernet import Fernet
from Xlib import X, display

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_common  # noqa: E402
from e2e_common import (Failure, check, clipboard, close_window, offer_clipboard,  # noqa: E402
                        windows_named)

STEP_TIMEOUT = 30  # seconds for one wait; e2e_windows.sh bounds the whole run
START_TIMEOUT = 90  # the first start in a prefix loads Qt's DLLs through Wine
run = functools.partial(e2e_common.run, timeout=STEP_TIMEOUT)
wait_for = functools.partial(e2e_common.wait_for, timeout=STEP_TIMEOUT, interval=0.1)

DOCUMENTS = os.path.join(os.environ["HOME"], "Documents")
APP_FOLDER = os.path.join(DOCUMENTS, "Sorvane")
VAULT = os.path.join(APP_FOLDER, "secretfile.txt")

TITLE = "Bank"
KEY = "correct horse"
TYPED = "PIN 4711, ask for Ann"
# Pasted: characters the X keymap has no key for, and two lines.
PASTED = "Gr\u00fc\u00dfe, na\u00efve caf\u00e9 \u2014 \u03a9 \u20ac5\nzweite Zeile \u00e6\u00f8\u00e5"
NOTE = TYPED + "\n" + PASTED
INSTALLED_NOTE = "saved by the installed program"

LIGHT_BACKGROUND = (0xF0, 0xF0, 0xF0)
DARK_BACKGROUND = (0x1E, 0x1E, 0x1E)
WHITE = (0xFF, 0xFF, 0xFF)

conn = display.Display()
# The programs that offered text on the clipboard; ended when the run ends.
clipboard_owners = []


def step(text):
    print("e2e: " + text, flush=True)


def geometry(window_id):
    window = conn.create_resource_object("window", window_id)
    box = window.get_geometry()
    origin = window.translate_coords(conn.screen().root, 0, 0)
    return -origin.x, -origin.y, box.width, box.height


class Picture:
    """The window's pixels as the X server holds them."""

    def __init__(self, window_id):
        self.x, self.y, self.width, self.height = geometry(window_id)
        window = conn.create_resource_object("window", window_id)
        image = window.get_image(0, 0, self.width, self.height, X.ZPixmap, 0xFFFFFFFF)
        self.data = image.data
        self.stride = len(self.data) // self.height

    def pixel(self, x, y):
        offset = y * self.stride + x * 4
        blue, green, red = self.data[offset], self.data[offset + 1], self.data[offset + 2]
        return red, green, blue


def runs_down(picture, x, background):
    """(top, bottom) of each run of rows at column x whose pixel is not the background."""
    runs, top = [], None
    for y in range(picture.height):
        inside = picture.pixel(x, y) != background
        if inside and top is None:
            top = y
        elif not inside and top is not None:
            runs.append((top, y - 1))
            top = None
    if top is not None:
        runs.append((top, picture.height - 1))
    return runs


def runs_across(picture, y, background):
    """(left, right) of each run of columns in row y whose pixel is not the background."""
    runs, left = [], None
    for x in range(picture.width):
        inside = picture.pixel(x, y) != background
        if inside and left is None:
            left = x
        elif not inside and left is not None:
            runs.append((left, x - 1))
            left = None
    if left is not None:
        runs.append((left, picture.width - 1))
    return runs


class Layout:
    """Where the widgets are, read from the light window: down a column right of every label
    and button text, the fields are runs of non-background rows (a white inside for the
    entries and the text area), the buttons their border lines."""

    def __init__(self, picture):
        column = picture.width - 35
        runs = runs_down(picture, column, LIGHT_BACKGROUND)
        check(len(runs) >= 6, f"too few widgets down column {column}: {runs}")
        title, combo, text, key = runs[:4]
        check(picture.pixel(column, (title[0] + title[1]) // 2) == WHITE, "New Title is not white")
        check(picture.pixel(column, (text[0] + text[1]) // 2) == WHITE, "the text area is not white")
        check(text[1] - text[0] > 5 * (title[1] - title[0]), f"no tall text area in {runs}")
        buttons = runs[4:]
        if len(buttons) == 4:  # only the border lines differ from the background
            buttons = [(buttons[0][0], buttons[1][1]), (buttons[2][0], buttons[3][1])]
        check(len(buttons) == 2, f"not two button rows below the key field: {runs[4:]}")

        def middle(span):
            return (span[0] + span[1]) // 2

        self.new_title = (column, middle(title))
        self.combo = (picture.width // 2, middle(combo))
        self.text_box = (picture.width // 2, middle(text))
        self.key = (column, middle(key))
        self.save = (picture.width // 4, middle(buttons[0]))
        self.decrypt = (picture.width * 3 // 4, middle(buttons[0]))
        self.dark = (picture.width // 2, middle(buttons[1]))
        self.frame_point = (4, 4)  # in the main frame's margin
        # The two buttons' top borders along the row's first line: their widths.
        borders = runs_across(picture, buttons[0][0], LIGHT_BACKGROUND)
        check(len(borders) == 2, f"not two buttons in the row: {borders}")
        self.button_widths = [right - left + 1 for left, right in borders]


class Program:
    def __init__(self, exe):
        self.exe = exe
        self.process = subprocess.Popen(["wine", exe], cwd=os.path.dirname(exe),
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL)
        self.window = wait_for("the window \"Sorvane\"", lambda: windows_named("Sorvane"),
                               timeout=START_TIMEOUT)[0]
        # Drawn once the frame's background is there.
        wait_for("the window to be drawn",
                 lambda: Picture(self.window).pixel(4, 4) == LIGHT_BACKGROUND)

    def point(self, where):
        x, y, _, _ = geometry(self.window)
        return x + where[0], y + where[1]

    def click(self, where):
        x, y = self.point(where)
        run("xdotool", "mousemove", "--sync", str(x), str(y))
        run("xdotool", "click", "1")
        time.sleep(0.3)

    def close(self):
        close_window(self.window)
        try:
            status = self.process.wait(timeout=STEP_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise Failure("the program did not end after its window was closed")
        output = self.process.stdout.read().decode("utf-8", "replace")
        check(status == 0, f"the program ended with {status}: {output}")
        return output

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def key(*keys):
    run("xdotool", "key", "--delay", "30", *keys)
    time.sleep(0.2)


def type_text(text):
    run("xdotool", "type", "--delay", "30", text)
    time.sleep(0.2)


def set_clipboard(text):
    clipboard_owners.append(offer_clipboard(text))


def read_box(title):
    """Waits for the message box `title`, copies its text with Ctrl+C, dismisses it with Return
    and returns the text; checks that it was the only box. When the text is not there two
    seconds after a press, the box is clicked on its caption, as a user would to bring it to
    the front, and Ctrl+C is pressed again: on a busy machine a box just shown may not have
    the keyboard yet, and a press then goes nowhere (seen on two cores, and once on fifteen
    where pressing again alone did not help for 30 s)."""
    boxes = wait_for(f"the box \"{title}\"", lambda: windows_named(title))
    check(len(boxes) == 1, f"{len(boxes)} boxes titled {title}")
    set_clipboard("-")
    last_press = [None]

    def copied_text():
        text = clipboard() or "-"
        if text != "-":
            return text
        if last_press[0] is None or time.monotonic() - last_press[0] >= 2:
            if last_press[0] is not None:
                x, y, width, _ = geometry(boxes[0])
                run("xdotool", "mousemove", "--sync", str(x + width // 2), str(y + 8))
                run("xdotool", "click", "1")
            key("ctrl+c")
            last_press[0] = time.monotonic()
        return None

    try:
        copied = wait_for(f"the text of \"{title}\"", copied_text)
    except Failure as failure:
        focus = run("xdotool", "getwindowfocus", "getwindowname", check_status=False).strip()
        raise Failure(f"{failure} (the keyboard was with {focus!r})") from None
    key("Return")
    wait_for(f"the box \"{title}\" to close", lambda: not windows_named(title))
    return copied.replace("\r\n", "\n")


def expect_box(title, text):
    copied = read_box(title)
    check(f"\n{title}\n" in copied and f"\n{text}\n" in copied,
          f"box {title!r} does not say {text!r}: {copied!r}")
    step(f"box \"{title}\": \"{text}\"")


def replace_field(program, where, text):
    program.click(where)
    key("ctrl+a", "BackSpace")
    if text:
        type_text(text)


def check_window(program):
    names = windows_named("Sorvane")
    check(len(names) == 1, f"{len(names)} windows named Sorvane")
    _, _, width, height = geometry(program.window)
    check((width, height) == (420, 640), f"client area {width}x{height}, not 420x640")
    step("one window \"Sorvane\", client area 420x640")


def vault_entries():
    """The vault's (title, note) pairs, each token opened with an independent Fernet under KEY;
    fails unless the file is exactly a run of CR LF entries."""
    with open(VAULT, "rb") as vault_file:
        data = vault_file.read()
    entry = rb"\r\n---ENTRY---\r\n([^\r\n]+)\r\n([A-Za-z0-9_=-]+)\r\n"
    check(re.fullmatch(b"(?:" + entry + b")+", data) is not None,
          f"the vault is not a run of CR LF entries: {data!r}")
    fernet = Fernet(base64.urlsafe_b64encode(hashlib.sha256(KEY.encode("utf-8")).digest()))
    return [(title.decode("utf-8"), fernet.decrypt(token).decode("utf-8"))
            for title, token in re.findall(entry, data)], len(data)


def check_vault_bytes():
    entries, size = vault_entries()
    check(entries == [(TITLE, NOTE)], f"the vault holds {entries!r}, not one entry {TITLE!r}")
    step(f"vault is exactly one CR LF entry ({size} bytes); its token opens to the note")


def portable(exe):
    check(not os.path.exists(APP_FOLDER), "Documents\\Sorvane exists before the first start")
    program = Program(exe)
    try:
        check_window(program)
        check(os.path.isdir(APP_FOLDER) and not os.listdir(APP_FOLDER),
              "Documents\\Sorvane is not an empty folder after the start")
        step("Documents\\Sorvane created (empty) in the Wine user's documents folder")

        layout = Layout(Picture(program.window))
        save_width, decrypt_width = layout.button_widths
        check(abs(save_width - decrypt_width) <= 1,
              f"the buttons do not share the row: {save_width} and {decrypt_width} px")
        step(f"the two buttons share their row: {save_width} and {decrypt_width} px wide")
        # Save: a title, a typed line, a pasted line of non-ASCII text, the key.
        replace_field(program, layout.new_title, TITLE)
        program.click(layout.text_box)
        type_text(TYPED)
        key("Return")
        set_clipboard(PASTED)
        key("ctrl+v")
        replace_field(program, layout.key, KEY)
        program.click(layout.save)
        expect_box("Success", "Encrypted & saved successfully!")
        check_vault_bytes()

        # Open: pick the title from Saved Titles, type the key, decrypt.
        program.click(layout.combo)
        key("Down", "Return")
        replace_field(program, layout.key, KEY)
        program.click(layout.decrypt)
        expect_box("Success", "Decrypted")
        program.click(layout.text_box)
        set_clipboard("-")
        key("ctrl+a", "ctrl+c")
        shown = wait_for("the note on the clipboard", lambda: clipboard() != "-" and clipboard())
        # The Windows clipboard holds CR LF; Wine hands it to X with LF.
        check(shown.replace("\r\n", "\n") == NOTE, f"the text area shows {shown!r}")
        step(f"picked \"{TITLE}\" from Saved Titles; the text area shows the exact note")

        replace_field(program, layout.key, KEY + "!")
        program.click(layout.decrypt)
        expect_box("Error", "Wrong master key")

        before = Picture(program.window)
        check(before.pixel(*layout.frame_point) == LIGHT_BACKGROUND, "the frame is not light")
        program.click(layout.dark)

        def dark_picture():
            picture = Picture(program.window)
            return picture if picture.pixel(*layout.frame_point) == DARK_BACKGROUND else None

        after = wait_for("the dark frame", dark_picture)
        changed = sum(before.data[i] != after.data[i] for i in range(0, len(before.data), 4))
        check(after.pixel(*layout.text_box) == (0x2B, 0x2B, 0x2B), "the text area is not dark")
        step(f"theme button: frame #f0f0f0 -> #1e1e1e, text area -> #2b2b2b "
             f"({changed} pixels changed)")

        output = program.close()
        check("Icon load failed" not in output, output)
        step("closed; the program ended with 0 and no icon failure")
    finally:
        program.kill()


def installed(exe, title=None):
    before, _ = vault_entries()
    program = Program(exe)
    try:
        check_window(program)
        if title is not None:
            layout = Layout(Picture(program.window))
            replace_field(program, layout.new_title, title)
            program.click(layout.text_box)
            type_text(INSTALLED_NOTE)
            replace_field(program, layout.key, KEY)
            program.click(layout.save)
            expect_box("Success", "Encrypted & saved successfully!")
            after, size = vault_entries()
            check(after == before + [(title, INSTALLED_NOTE)],
                  f"the vault holds {after!r} after saving {title!r}")
            step(f"saved \"{title}\": the vault ends in its entry ({size} bytes), which opens")
        output = program.close()
        check("Icon load failed" not in output, output)
        step("installed program started and closed")
    finally:
        program.kill()


def running(exe, *command):
    program = Program(exe)
    try:
        step(f"{os.path.basename(exe)} running; {' '.join(command)}")
        status = subprocess.run(command, stdin=subprocess.DEVNULL, timeout=180).returncode
        program.close()
        return status
    finally:
        program.kill()


if __name__ == "__main__":
    modes = {"portable": (portable, 3, 3), "installed": (installed, 3, 4),
             "running": (running, 4, None)}
    if len(sys.argv) < 2 or sys.argv[1] not in modes:
        sys.exit(__doc__)
    _, least, most = modes[sys.argv[1]]
    if len(sys.argv) < least or (most is not None and len(sys.argv) > most):
        sys.exit(__doc__)
    try:
        sys.exit(modes[sys.argv[1]][0](*sys.argv[2:]))
    except Failure as failure:
        if os.environ.get("E2E_SHOT"):  # a screenshot of the failure, for looking at by hand
            subprocess.run(["import", "-window", "root", os.environ["E2E_SHOT"]], check=False,
                           timeout=STEP_TIMEOUT)
        sys.exit("e2e FAILED: " + str(failure))
    finally:
        for owner in clipboard_owners:
            if owner.poll() is None:
                owner.terminate()
                owner.wait(timeout=STEP_TIMEOUT)
