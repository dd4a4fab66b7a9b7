#!/usr/bin/python3
"""The real Sorvane window on a screen too small for 420x640 (say 1024x600 at 125 %).

Run on an X server of its own with a temporary HOME and a private D-Bus session:
    XVFB_SCREEN=1024x600x24 QT_SCALE_FACTOR=1.25 \\
        with_xvfb.sh dbus-run-session -- python3 e2e_small_screen.py PROGRAM

The window must be exactly as tall as the screen, with every widget on the screen, and each
action must still work with the mouse: save, pick the title, decrypt, switch the theme.
With SMALL_SCREEN_WM naming a window manager (openbox), the program runs framed by it, and the
frame, title bar and all, must fit the screen too.
"""

import os
import subprocess
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_common import run_test  # noqa: E402
from e2e_save_and_open import (Window, check, click, descendants,  # noqa: E402
                                desktop_box, run, sorvane_on_the_bus, text_of, wait_for)

TITLE = "Small screen"
NOTE = "fits on the screen"
KEY = "correct horse"


def screen_size():
    width, height = run("xdotool", "getdisplaygeometry").split()
    return int(width), int(height)


def frame_extents(window_id):
    """The window manager's frame around the window: left, right, top, bottom."""
    out = run("xprop", "-id", window_id, "_NET_FRAME_EXTENTS")
    if "=" not in out:
        return 0, 0, 0, 0
    return tuple(int(value) for value in out.split("=")[1].split(","))


def framed_top_and_height(window_id):
    """Where the window's frame starts on the screen, and how high it is."""
    info = run("xwininfo", "-id", window_id)
    values = dict(line.strip().split(": ", 1) for line in info.splitlines() if ": " in line)
    _, _, top, bottom = frame_extents(window_id)
    client_top = int(values["Absolute upper-left Y"])
    return client_top - top, top + int(values["Height"]) + bottom


def test(window):
    width, height = screen_size()
    # The window's frame settles after it is mapped; so may its size.
    wait_for("the window to fit the screen",
             lambda: (lambda place: place[0] >= 0 and sum(place) <= height)(
                 framed_top_and_height(window.id)))
    top, window_height = framed_top_and_height(window.id)
    check(window_height == height,
          "the window is %d px high with its frame, the screen %d px" % (window_height, height))

    # Every widget a user can see lies wholly on the screen.
    for node in [window.root] + list(descendants(window.root)):
        if not node.getState().contains(pyatspi.STATE_SHOWING):
            continue
        box = desktop_box(node)
        check(box.x >= 0 and box.y >= 0 and box.x + box.width <= width and
              box.y + box.height <= height,
              "%s %r at %d,%d %dx%d leaves the screen" % (
                  node.getRoleName(), node.name, box.x, box.y, box.width, box.height))

    window.type_into(window.new_title, TITLE)
    window.type_into(window.note, NOTE)
    window.type_into(window.key, KEY)
    click(window.id, window.save)
    window.dismiss_box("Success", "Encrypted & saved successfully!")

    window.choose_title(TITLE)
    # A screen reader still hears the drop-down's name, with the chosen title beside it.
    check(window.titles.name == "Saved Titles", "the drop-down is named %r" % window.titles.name)
    window.type_into(window.key, KEY)
    click(window.id, window.decrypt)
    window.dismiss_box("Success", "Decrypted")
    check(text_of(window.note) == NOTE, "the text area shows %r" % text_of(window.note))

    theme = next(node for node in descendants(window.root)
                 if node.getRoleName() == "push button" and node.name.endswith("Dark Mode"))
    click(window.id, theme)
    wait_for("the theme button to name the light theme",
             lambda: theme.name.endswith("Light Mode"))


def start_window_manager():
    manager = os.environ.get("SMALL_SCREEN_WM")
    if not manager:
        return None
    process = subprocess.Popen([manager], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for("the window manager", lambda: "window id" in run(
        "xprop", "-root", "_NET_SUPPORTING_WM_CHECK"))
    return process


def main():
    manager = None
    try:
        manager = start_window_manager()
        with sorvane_on_the_bus(sys.argv[1]):
            test(Window())
    finally:
        if manager is not None and manager.poll() is None:
            manager.terminate()
            manager.wait(timeout=20)
    print("small screen: passed")


if __name__ == "__main__":
    run_test("small screen", main)
