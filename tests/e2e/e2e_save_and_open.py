#!/usr/bin/python3
"""Saves a note in the real Sorvane window and opens it again, as a user would.

Run on an X server of its own with a temporary HOME and a private D-Bus session:
    with_xvfb.sh dbus-run-session -- python3 e2e_save_and_open.py PROGRAM

All input goes through the X server (xdotool clicks, typing and keys; a paste from the
clipboard). The accessibility bus (AT-SPI) only tells where the widgets are and what they
show. The vault file is checked on disk.
"""

import contextlib
import os
import re
import shutil
import subprocess
import sys

import pyatspi
from gi.repository import Atspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_common import (STEP_TIMEOUT, Failure, check, clipboard,  # noqa: E402
                        offer_clipboard, run, run_test, wait_for)

VAULT = os.path.join(os.environ["HOME"], "Documents", "Sorvane", "secretfile.txt")

TITLE_TYPED = "  Travel plans "
TITLE = "Travel plans"
KEY = "correct horse "
# Typed with xdotool: spaces at both ends of lines, a tab, line ends.
TYPED_START = "  Day one:\tpack\n"
TYPED_END = "  last line  \n"
# Pasted from the clipboard: characters the X keymap has no key for.
PASTED = "Caf\u00e9 \u00a0\u4e2d\u6587 \U0001F600\u2028second half\n"
NOTE = TYPED_START + PASTED + TYPED_END


def visible_window(name):
    """Waits for a mapped top-level window whose name is exactly `name`; its X id."""
    out = run("xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + re.escape(name) + "$")
    return out.split()[0]


BOX_TITLES = ("Warning", "Error", "Success", "Duplicate Title", "Invalid Title")


def visible_box():
    """The X id and title of a message box on the screen, or None."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                            "^(%s)$" % "|".join(BOX_TITLES)],
                           capture_output=True, text=True, timeout=STEP_TIMEOUT)
    if found.returncode != 0:
        return None
    box_id = found.stdout.split()[0]
    return box_id, run("xdotool", "getwindowname", box_id).strip()


# --- the accessibility tree ---

def find(node, role, name=None):
    """The first showing node below `node` with this role (and name), depth first."""
    if node is None:
        return None
    if node.getRoleName() == role and (name is None or node.name == name) and \
            node.getState().contains(pyatspi.STATE_SHOWING):
        return node
    for i in range(node.childCount):
        hit = find(node.getChildAtIndex(i), role, name)
        if hit is not None:
            return hit
    return None


def descendants(node):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield child
            yield from descendants(child)


def sorvane_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "sorvane":
            # Nothing here runs an event loop to hear of changes, so cached names and states
            # would go stale (an item of the closed list still "showing"). Ask Qt every time.
            app.set_cache_mask(Atspi.Cache.NONE)
            return app
    return None


def text_of(node):
    return node.queryText().getText(0, -1)


def type_text(text):
    """Types `text` on the keyboard; each line end is a press of Return."""
    for i, line in enumerate(text.split("\n")):
        if i > 0:
            run("xdotool", "key", "Return")
        if line:
            run("xdotool", "type", "--delay", "20", line)


# Qt reports widgets' places in its device-independent pixels; X works in the screen's.
SCALE = float(os.environ.get("QT_SCALE_FACTOR", "1"))


class Box:
    def __init__(self, x, y, width, height):
        self.x, self.y, self.width, self.height = x, y, width, height


def desktop_box(node):
    """Where `node` lies on the screen, in the screen's pixels."""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return Box(*(round(value * SCALE) for value in (box.x, box.y, box.width, box.height)))


def click(window_id, node):
    """A left click in the middle of `node`, which lies in the X window `window_id`."""
    # On the screen, from the desktop coordinates: xdotool's idea of a framed window's place
    # counts the window manager's frame twice.
    del window_id
    box = desktop_box(node)
    run("xdotool", "mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2),
        "click", "1")


class Window:
    def __init__(self):
        self.app = wait_for("Sorvane on the accessibility bus", sorvane_app)
        self.id = visible_window("Sorvane")
        self.root = wait_for("the main window's widgets",
                             lambda: find(self.app, "frame", "Sorvane"))
        root = self.root
        self.new_title = find(root, "text", "New Title")
        self.titles = find(root, "combo box", "Saved Titles")
        self.note = find(root, "text", "Context")
        self.key = find(root, "password text", "Master Key")
        self.save = find(root, "push button", "Save & Encrypt")
        self.decrypt = find(root, "push button", "Decrypt Selected")
        for name, widget in vars(self).items():
            check(widget is not None, "no widget for " + name)

    def type_into(self, widget, text):
        click(self.id, widget)
        type_text(text)

    def press_keys(self, widget, *keys):
        click(self.id, widget)
        run("xdotool", "key", *keys)

    def dismiss_box(self, title, text, while_up=lambda: None):
        """Waits for the message box `title`, checks its text, runs `while_up` and clicks
        its OK button."""
        box_id, shown = wait_for("a message box", visible_box)
        check(shown == title, "the box %r is up (%r), expected %r" % (shown, self.alert_texts(),
                                                                     title))
        # Qt may still list a box just closed; wait for the one that is up.
        try:
            alert = wait_for("the box's text", lambda: self.alert(title, text))
        except Failure:
            raise Failure("the box %r says %r, expected %r" % (title, self.alert_texts(), text))
        buttons = [node for node in descendants(alert) if node.getRoleName() == "push button"]
        names = [button.name for button in buttons]
        check(names == ["OK"], "box %r has the buttons %r, expected one OK" % (title, names))
        ok = buttons[0]
        while_up()
        click(box_id, ok)
        wait_for("the box %r to close" % title, lambda: visible_box() is None)

    def alerts(self):
        for i in range(self.app.childCount):
            node = self.app.getChildAtIndex(i)
            if node is not None and node.getRoleName() == "alert":
                label = find(node, "label")
                yield node, label.name if label is not None else None

    def alert(self, title, text):
        return next((node for node, label in self.alerts()
                     if node.name == title and label == text), None)

    def alert_texts(self):
        return [label for _, label in self.alerts()]

    def choose_title(self, title):
        """Opens the Saved Titles list with a click and clicks the item."""
        click(self.id, self.titles)
        item = wait_for("%r in the open list" % title,
                        lambda: find(self.titles, "list item", title))
        # The list is an unnamed top-level window of its own; click it on the screen, whose
        # coordinates are the desktop coordinates.
        box = desktop_box(item)
        run("xdotool", "mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2),
            "click", "1")
        # The drop-down keeps its name; its text is the title it shows.
        wait_for("the drop-down to show %r" % title, lambda: text_of(self.titles) == title)
        popup = self.titles.getChildAtIndex(0)
        wait_for("the list to close",
                 lambda: not popup.getState().contains(pyatspi.STATE_SHOWING))


def paste(window, widget, text, helpers):
    """Offers `text` on the clipboard (as another program would) and pastes it with Ctrl+V."""
    helpers.append(offer_clipboard(text))
    click(window.id, widget)
    run("xdotool", "key", "ctrl+v")


def fields_cleared(window):
    check(text_of(window.new_title) == "" and text_of(window.note) == "",
          "New Title and the text area must be empty after the save")


def shows_note(window):
    check(text_of(window.note) == NOTE, "the text area shows %r" % text_of(window.note))


def test(window, helpers):
    check(not os.path.exists(VAULT), "the vault exists before the first save")

    window.type_into(window.new_title, TITLE_TYPED)
    window.type_into(window.note, TYPED_START)
    paste(window, window.note, PASTED, helpers)
    type_text(TYPED_END)
    try:
        wait_for("the note to be entered",
                 lambda: text_of(window.note) == NOTE)
    except Failure:
        raise Failure("the text area shows %r" % text_of(window.note))
    wait_for("the title to be entered", lambda: text_of(window.new_title) == TITLE_TYPED)
    window.type_into(window.key, KEY)

    click(window.id, window.save)
    window.dismiss_box("Success", "Encrypted & saved successfully!",
                       while_up=lambda: fields_cleared(window))

    with open(VAULT, "rb") as vault:
        saved = vault.read().decode("utf-8")
    match = re.fullmatch(r"\n---ENTRY---\n(.*)\n(gAAAAA[A-Za-z0-9_-]+=*)\n", saved)
    check(match is not None, "the vault does not hold exactly one entry: %r" % saved)
    check(match.group(1) == TITLE, "stored title %r, expected %r" % (match.group(1), TITLE))
    fields_cleared(window)

    window.choose_title(TITLE)
    # The key field was cleared by the save; a key left in it would spoil this one.
    window.type_into(window.key, KEY + "x")
    click(window.id, window.decrypt)
    window.dismiss_box("Error", "Wrong master key")
    check(text_of(window.note) == "", "a wrong key changed the text area")

    window.press_keys(window.key, "End", "BackSpace")
    click(window.id, window.decrypt)
    window.dismiss_box("Success", "Decrypted", while_up=lambda: shows_note(window))
    shows_note(window)
    with open(VAULT, "rb") as vault:
        check(vault.read().decode("utf-8") == saved, "decrypting changed the vault")

    # Copied out of the text area, the note pastes elsewhere whole, and the copy is marked for
    # clipboard managers to leave alone.
    window.press_keys(window.note, "ctrl+a", "ctrl+c")
    wait_for("the copied note on the clipboard", lambda: clipboard() == NOTE)
    targets = run("xclip", "-o", "-selection", "clipboard", "-t", "TARGETS").split()
    check("x-kde-passwordManagerHint" in targets, "the copy is not marked: %r" % targets)
    hint = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t",
                           "x-kde-passwordManagerHint"], capture_output=True,
                          timeout=STEP_TIMEOUT).stdout
    check(hint == b"secret", "the copy's hint is %r" % hint)


@contextlib.contextmanager
def sorvane_on_the_bus(program, stderr=subprocess.DEVNULL):
    """Starts the accessibility bus, then `program` on it with accessibility on; yields the
    program's process, checks it is still running at the end, and ends both."""
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    sorvane = None
    try:
        wait_for("the accessibility bus", lambda: "true" in run(
            "dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
            "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"))
        environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        sorvane = subprocess.Popen([program], env=environment, stdout=subprocess.DEVNULL,
                                   stderr=stderr)
        yield sorvane
        check(sorvane.poll() is None, "Sorvane ended during the test")
    finally:
        for process in (sorvane, launcher):
            if process is not None and process.poll() is None:
                process.terminate()
                process.wait(timeout=STEP_TIMEOUT)


def main():
    program = sys.argv[1]
    for tool in ("xdotool", "xclip", "dbus-send"):
        check(shutil.which(tool) is not None, tool + " is not installed")
    helpers = []
    errors_path = os.path.join(os.environ["WORK_DIR"], "sorvane.stderr")
    try:
        with open(errors_path, "w") as errors, sorvane_on_the_bus(program, errors):
            test(Window(), helpers)
        with open(errors_path) as errors:
            failures = [line for line in errors if "failed" in line]
        check(not failures, "Sorvane reported: %s" % failures)
    except Failure:
        with open(errors_path) as errors:
            print("Sorvane's standard error:\n" + errors.read(), file=sys.stderr)
        raise
    finally:
        for process in helpers:
            if process.poll() is None:
                process.terminate()
                process.wait(timeout=STEP_TIMEOUT)
    print("save and open: passed")


if __name__ == "__main__":
    run_test("save and open", main)
