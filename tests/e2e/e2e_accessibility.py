#!/usr/bin/python3
"""What a screen reader hears of the real Sorvane window, read from the accessibility bus.

Run on an X server of its own with a temporary HOME and a private D-Bus session:
    with_xvfb.sh dbus-run-session -- python3 e2e_accessibility.py PROGRAM

All input goes through the X server (xdotool clicks and keys); AT-SPI tells where the
widgets are and what they say: the theme button's name and description, the empty first-run
list's name and the keys that close it, the Saved Titles text and description, the one
focused object once the list has closed, the list's own first-letter search, and a walk through
the window on the keyboard after each step of which one object alone says it has the focus.
"""

import os
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_common import run_test  # noqa: E402
from e2e_save_and_open import (Failure, Window, check, click, descendants,  # noqa: E402
                                find, run, sorvane_on_the_bus, text_of, wait_for)

VAULT_DIR = os.path.join(os.environ["HOME"], "Documents", "Sorvane")
LONG_TITLE = ("Insurance policy for the flat in the old town, " * 7)[:290] + " no.1"
THEME_DESCRIPTION = "Switches the window between light and dark colours"
TOKEN = "gAAAAABkAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=="


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def focused_nodes(window):
    """Every object of the window that says it has the focus, as "role name"."""
    return ["%s %s" % (node.getRoleName(), node.name)
            for node in [window.root] + list(descendants(window.root))
            if node.getState().contains(pyatspi.STATE_FOCUSED)]


def theme_button(window):
    buttons = [node for node in descendants(window.root) if node.getRoleName() == "push button"]
    button = next((node for node in buttons if node.name in ("Dark Mode", "Light Mode")), None)
    check(button is not None, "no button is named Dark Mode or Light Mode: %r"
          % [node.name for node in buttons])
    return button


def check_theme_button(window):
    button = theme_button(window)
    for name, after in (("Dark Mode", "Light Mode"), ("Light Mode", "Dark Mode")):
        check(button.name == name, "the theme button is named %r, not %r" % (button.name, name))
        check(button.description == THEME_DESCRIPTION,
              "the theme button is described as %r" % button.description)
        click(window.id, button)
        wait_for("the theme button to be named %r" % after, lambda: button.name == after)


def check_empty_list(window):
    """The first-run list is named, and each of Return, space and Escape closes it."""
    list_node = window.titles.getChildAtIndex(0)
    for key in ("Return", "space", "Escape"):
        click(window.id, window.titles)
        wait_for("the empty list to open", lambda: showing(list_node))
        check(list_node.name == "Saved Titles", "the empty list is named %r" % list_node.name)
        check(list_node.childCount == 0, "the empty list has %d items" % list_node.childCount)
        run("xdotool", "key", key)
        wait_for("%s to close the empty list" % key, lambda: not showing(list_node))
    check(text_of(window.titles) == "", "closing the empty list chose %r" % text_of(window.titles))


def choose(window, title, shown):
    """Opens the list with a click and clicks `title`, listed as `shown`."""
    click(window.id, window.titles)
    item = wait_for("%r in the open list" % shown,
                    lambda: find(window.titles, "list item", shown))
    click(window.id, item)
    wait_for("the drop-down to show %r" % shown, lambda: text_of(window.titles) == shown)
    list_node = window.titles.getChildAtIndex(0)
    wait_for("the list to close", lambda: not showing(list_node))
    del title


def check_saved_titles(window):
    with open(os.path.join(VAULT_DIR, "secretfile.txt"), "w", encoding="utf-8") as vault:
        for title in ("Bank", "Card", "Card", LONG_TITLE):
            vault.write("\n---ENTRY---\n%s\n%s\n" % (title, TOKEN))
    shown_long = LONG_TITLE[:200] + "\u2026"

    choose(window, "Card", "Card")
    check(window.titles.description == "",
          "a short title is described as %r: a reader would say it twice"
          % window.titles.description)
    # The list keeps Qt's own rows, duplicates included.
    list_node = window.titles.getChildAtIndex(0)
    check(list_node.childCount == 4, "the list has %d items, not 4" % list_node.childCount)

    # With the list closed and the theme button clicked, that button alone has the focus.
    button = theme_button(window)
    click(window.id, button)
    wait_for("the theme button to be named Light Mode", lambda: button.name == "Light Mode")
    try:
        wait_for("the theme button alone to have the focus",
                 lambda: focused_nodes(window) == ["push button Light Mode"])
    except Failure:
        raise Failure("focused with the list closed: %r" % focused_nodes(window))

    choose(window, LONG_TITLE, shown_long)
    check(window.titles.description == LONG_TITLE,
          "the long title is described as %r" % window.titles.description)
    item = find(window.titles, "list item", shown_long)
    check(item is None or item.description == LONG_TITLE,
          "the long title's row is described as %r" % item.description)

    # The list's own first-letter search: "b" goes to Bank, Return chooses it.
    click(window.id, window.titles)
    wait_for("the list to open", lambda: showing(list_node))
    run("xdotool", "key", "b", "Return")
    wait_for("the search to choose Bank", lambda: text_of(window.titles) == "Bank")
    check(window.titles.description == "", "Bank is described as %r" % window.titles.description)


# A walk through the window on the keyboard alone: after each step the objects that say they
# have the focus. Ctrl+Tab leaves the text area, where Tab is typed as text. The open list is
# Qt's own: the list, which has the keyboard, and its current item both say so.
KEYBOARD_WALK = (
    (("Tab",), "combo box Saved Titles"),
    (("alt+Down",), "list Saved Titles", "list item Bank"),
    (("Down",), "list Saved Titles", "list item Card"),
    (("Return",), "combo box Saved Titles"),
    (("Up",), "combo box Saved Titles"),
    (("F4", "Escape"), "combo box Saved Titles"),
    (("Tab",), "text Context"),
    (("x", "ctrl+Tab"), "password text Master Key"),
    (("Tab",), "push button Save & Encrypt"),
    (("Tab",), "push button Decrypt Selected"),
    (("Tab",), "push button {theme}"),
    (("shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab"), "text Context"),
    (("ctrl+shift+Tab",), "combo box Saved Titles"),
    (("shift+Tab",), "text New Title"),
)


def check_keyboard_walk(window):
    """After each step of a walk through the window on the keyboard, exactly one object of the
    window says it has the focus, and it is the widget the walk reached."""
    theme = theme_button(window).name
    click(window.id, window.new_title)
    wait_for("New Title to have the focus", lambda: focused_nodes(window) == ["text New Title"])
    for keys, *expected in KEYBOARD_WALK:
        expected = [node.format(theme=theme) for node in expected]
        run("xdotool", "key", "--delay", "100", *keys)
        try:
            wait_for("%s alone to have the focus after %s" % (expected, " ".join(keys)),
                     lambda: focused_nodes(window) == expected)
        except Failure:
            raise Failure("after %s the focus is reported by %r, expected %r"
                          % (" ".join(keys), focused_nodes(window), expected))
    check(text_of(window.titles) == "Bank", "the walk chose %r" % text_of(window.titles))


def main():
    os.makedirs(VAULT_DIR, exist_ok=True)
    with sorvane_on_the_bus(sys.argv[1]):
        window = Window()
        check_theme_button(window)
        check_empty_list(window)
        check_saved_titles(window)
        check_keyboard_walk(window)
    print("accessibility: passed")


if __name__ == "__main__":
    run_test("accessibility", main)
