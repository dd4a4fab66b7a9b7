#!/usr/bin/python3
"""A save whose flush never returns, in the real program: the window gives the user's input
back at its bound, saying that the save is still running, refuses a second save, and a close
from the window manager ends the program, both after the bound and while the save is waited
for. Nothing is reported as saved. A flush that returns after the bound after all is told of
in the log.

Run on an X server of its own with a temporary HOME:
    with_xvfb.sh python3 e2e_stalled_save.py PROGRAM STALLED_FLUSH_LIBRARY

The library (stalled_flush.cpp) makes every flush of the vault file block for good.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_common import (Failure, check, close_window, run, run_test,  # noqa: E402
                        wait_for, windows_named)

HOME = os.environ["HOME"]
WORK_DIR = os.environ["WORK_DIR"]
VAULT = os.path.join(HOME, "Documents", "Sorvane", "secretfile.txt")
FAULT_LOG = os.path.join(HOME, ".local", "state", "sorvane", "sorvane.log")
MARK = os.path.join(WORK_DIR, "flush-stalled")
# A close request must end the program within this many seconds.
CLOSE_WAIT = 10

# Places in the fixed 420x640 window, which sits at 0,0 without a window manager.
NEW_TITLE = (210, 40)
SAVED_TITLES = (210, 86)
NOTE = (210, 300)
KEY_FIELD = (210, 542)
SAVE_BUTTON = (110, 581)

NOT_FINISHED = "Save & Encrypt not finished"
REFUSED = "Save & Encrypt refused"
ENDED_LATE = "Save & Encrypt ended late"
# Longer than the window's wait for a save (the lock's 5 s and 3 s more).
LATE_FLUSH_SECONDS = 12


class Program:
    def __init__(self, program, shim, name, **extra_env):
        env = dict(os.environ, **extra_env)
        env["LD_PRELOAD"] = shim
        env["STALLED_FLUSH_FILE"] = VAULT
        env["STALLED_FLUSH_MARK"] = MARK
        # The shim comes before a sanitized build's runtime in the list of libraries.
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
        self.stderr_path = os.path.join(WORK_DIR, name + ".stderr")
        with open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL,
                                            stderr=err)
        found = wait_for("the Sorvane window", lambda: windows_named("Sorvane"))
        self.window = found[0]

    def stderr(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as err:
            return err.read()

    def xdotool(self, *args):
        run("xdotool", *args)

    def click(self, place):
        self.xdotool("mousemove", "--window", str(self.window), str(place[0]), str(place[1]),
                     "click", "1")

    def type_text(self, text):
        self.xdotool("type", "--delay", "15", text)

    def fill_and_save(self, title):
        self.xdotool("windowfocus", "--sync", str(self.window))
        self.click(NEW_TITLE)
        self.type_text(title)
        self.click(NOTE)
        self.type_text("a note that is never flushed")
        self.click(KEY_FIELD)
        self.type_text("a key")
        self.click(SAVE_BUTTON)

    def wait_for_line(self, text, timeout=30):
        """The line of standard error that holds `text`."""
        def line():
            return next((l for l in self.stderr().splitlines() if text in l), None)
        return wait_for(f"the line \"{text}...\" on standard error", line, timeout=timeout)

    def close_and_wait(self, when):
        close_window(self.window)
        try:
            status = self.process.wait(timeout=CLOSE_WAIT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise Failure(f"the program had not ended {CLOSE_WAIT} s after a close request "
                          f"{when}")
        check(status == 0, f"the program ended with status {status} after a close {when}")

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def popup_of(window):
    """A mapped window of the program other than its main window: the Saved Titles list."""
    found = run("xdotool", "search", "--onlyvisible", "--class", "^sorvane$", check_status=False)
    return [w for w in found.split() if int(w) != window]


def no_success_box():
    check(not windows_named("Success"), "a \"Success\" box was shown for a save never flushed")


def main():
    program, shim = sys.argv[1], sys.argv[2]

    # After the bound: the window answers, refuses a second save, and closes at once.
    first = Program(program, shim, "after_the_bound")
    try:
        first.fill_and_save("Stalled one")
        wait_for("the save's flush to begin", lambda: os.path.exists(MARK))
        line = first.wait_for_line(NOT_FINISHED)
        check("still running" in line and "its entry may be in the file" in line,
              f"the line does not say the save runs on and may have written: {line}")
        no_success_box()
        first.click(SAVED_TITLES)
        wait_for("the Saved Titles list to open: the window answering input after the bound",
                 lambda: popup_of(first.window))
        first.xdotool("key", "Escape")
        wait_for("the Saved Titles list to close", lambda: not popup_of(first.window))

        size = os.path.getsize(VAULT)
        first.click(SAVE_BUTTON)
        line = first.wait_for_line(REFUSED)
        check("still running" in line, f"the refusal does not say why: {line}")
        check(os.path.getsize(VAULT) == size, "a second save wrote into the file the first holds")
        no_success_box()
        first.close_and_wait("after the bound")
    finally:
        first.kill()
    with open(FAULT_LOG, encoding="utf-8") as log:
        logged = log.read()
    for text in (NOT_FINISHED, REFUSED):
        check(text in logged, f"the fault log has no line \"{text}\"")

    # During the wait: the close is taken at the bound, and ends the program.
    os.remove(MARK)
    second = Program(program, shim, "during_the_wait")
    try:
        second.fill_and_save("Stalled two")
        wait_for("the save's flush to begin", lambda: os.path.exists(MARK))
        second.close_and_wait("during the save's wait")
        check(NOT_FINISHED in second.stderr(), "the save's end was not reported")
    finally:
        second.kill()
    # A flush that returns after the bound: the save's end is logged.
    os.remove(MARK)
    late = Program(program, shim, "ended_late", STALLED_FLUSH_SECONDS=str(LATE_FLUSH_SECONDS))
    try:
        late.fill_and_save("Late one")
        late.wait_for_line(NOT_FINISHED)
        late.wait_for_line(ENDED_LATE + ": the entry is saved", timeout=LATE_FLUSH_SECONDS + 30)
        with open(VAULT, encoding="utf-8") as vault:
            check("Late one" in vault.read().splitlines(), "the late save's title is not stored")
        no_success_box()
        late.close_and_wait("after the late end")
    finally:
        late.kill()
    print("e2e_stalled_save: a stalled flush gave the window back, refused a second save, and "
          "each close ended the program; a late end was logged")


if __name__ == "__main__":
    run_test("e2e_stalled_save", main)
