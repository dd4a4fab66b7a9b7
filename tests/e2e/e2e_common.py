"""What the end-to-end tests of the Linux window and of the Windows packages under Wine share:
bounded waits, commands that fail loudly, the X clipboard and closing a window as a window
manager does. Every wait is bounded and says what it waited for.
"""

import re
import subprocess
import sys
import time

from Xlib import X, display, protocol

STEP_TIMEOUT = 20  # seconds for one wait or one command; each test bounds its whole run


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(*args, check_status=True, timeout=STEP_TIMEOUT):
    """Runs a command and returns its standard output; a failure names the command."""
    try:
        done = subprocess.run(args, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure(f"{' '.join(args)} did not end within {timeout} s")
    if check_status and done.returncode != 0:
        raise Failure(f"{' '.join(args)} failed ({done.returncode}): {done.stderr.strip()}")
    return done.stdout


def wait_for(what, condition, timeout=STEP_TIMEOUT, interval=0.05):
    """Polls `condition` until it returns something true, for at most `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval)


def windows_named(name):
    """The X ids of the mapped windows whose name is exactly `name`."""
    found = run("xdotool", "search", "--onlyvisible", "--name", "^" + re.escape(name) + "$",
                check_status=False)
    return [int(window) for window in found.split()]


def close_window(window_id):
    """Asks the window to close the way a window manager's close button does: a
    WM_DELETE_WINDOW client message, sent only when the window lists that protocol."""
    conn = display.Display()
    try:
        window = conn.create_resource_object("window", window_id)
        wm_protocols = conn.intern_atom("WM_PROTOCOLS")
        delete_window = conn.intern_atom("WM_DELETE_WINDOW")
        listed = window.get_full_property(wm_protocols, X.AnyPropertyType)
        check(listed is not None and delete_window in listed.value,
              "the window does not take WM_DELETE_WINDOW")
        window.send_event(protocol.event.ClientMessage(
            window=window, client_type=wm_protocols,
            data=(32, [delete_window, X.CurrentTime, 0, 0, 0])), event_mask=X.NoEventMask)
        conn.sync()
    finally:
        conn.close()


def clipboard():
    """The clipboard's text, or None when nothing offers one."""
    done = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"],
                          capture_output=True, timeout=STEP_TIMEOUT)
    return done.stdout.decode("utf-8", "replace") if done.returncode == 0 else None


def offer_clipboard(text):
    """Offers `text` on the clipboard as another program would, until the caller ends the
    returned process or another program takes the clipboard."""
    owner = subprocess.Popen(["xclip", "-quiet", "-i", "-selection", "clipboard"],
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    owner.stdin.write(text.encode("utf-8"))
    owner.stdin.close()
    wait_for("the clipboard to hold the text", lambda: clipboard() == text)
    return owner


def run_test(name, main):
    """Runs a test's main; a failure is one line on standard error and exit status 1."""
    try:
        main()
    except (Failure, subprocess.SubprocessError) as error:
        print("%s failed: %s" % (name, error), file=sys.stderr)
        sys.exit(1)
