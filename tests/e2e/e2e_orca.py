#!/usr/bin/python3
"""What the real screen reader says of the real Sorvane window: Orca, with speech-dispatcher and
espeak-ng, its speech read from its debug log.

Run on an X server of its own with a temporary HOME and a private D-Bus session:
    with_xvfb.sh dbus-run-session -- python3 e2e_orca.py PROGRAM

espeak-ng's sound goes to libao's null device, so speech never waits for a sound card (Orca's
first start hangs on speech output otherwise). Orca writes its debug log to a pseudo-terminal
that this test reads: a log file would hold Orca's last lines in its buffer until Orca ends.
What Orca said is printed on a failure.

Checked: a key typed into Master Key is heard only as masks, never as its characters; with a
vault of three titles, each title chosen with the arrow keys in the closed Saved Titles box is
spoken.
"""

import os
import pty
import re
import subprocess
import sys
import threading
import tty

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_common import STEP_TIMEOUT, Failure, check, run, run_test, wait_for  # noqa: E402
from e2e_save_and_open import Window, click, sorvane_on_the_bus, text_of  # noqa: E402

HOME = os.environ["HOME"]
VAULT_DIR = os.path.join(HOME, "Documents", "Sorvane")
TOKEN = "gAAAAABkAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=="
TITLES = ("Bank", "Card", "Trip to Paris")
KEY = "correct horse"
# Orca's start with speech: its Python, the speech server and the voice, on a loaded machine.
ORCA_START_TIMEOUT = 90

# "SPEECH OUTPUT: 'text'" and then maybe " voice=NAME" and the voice's settings in braces.
SPEECH = re.compile(r"SPEECH OUTPUT: '(.*)'(?: voice=\w+)? ?(?:\{.*\})?$")


class OrcaLog:
    """Orca's debug log as it is written, line by line, from the pseudo-terminal it writes to."""

    def __init__(self, path):
        self.lines = []
        self.lock = threading.Lock()
        self.master, slave = pty.openpty()
        tty.setraw(slave)  # no line discipline: lines arrive as Orca wrote them
        self.device = os.ttyname(slave)
        self.slave = slave
        self.file = open(path, "w", encoding="utf-8")
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                break
            if not chunk:
                break
            pending += chunk
            *complete, pending = pending.split(b"\n")
            with self.lock:
                for line in complete:
                    text = line.decode("utf-8", "replace")
                    self.lines.append(text)
                    self.file.write(text + "\n")
                self.file.flush()

    def mark(self):
        """Where the log stands now: spoken() from here on gives what Orca says after it."""
        with self.lock:
            return len(self.lines)

    def spoken(self, since=0):
        """The texts Orca has spoken since `since`, in order."""
        with self.lock:
            lines = self.lines[since:]
        return [match.group(1) for match in map(SPEECH.search, lines) if match]

    def count(self, text, since=0):
        with self.lock:
            return sum(text in line for line in self.lines[since:])

    def close(self):
        os.close(self.slave)
        self.reader.join(timeout=STEP_TIMEOUT)
        os.close(self.master)
        self.file.close()


def write_speech_settings():
    """speech-dispatcher with espeak-ng only, its sound to libao's null device."""
    config = os.path.join(HOME, ".config", "speech-dispatcher")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "speechd.conf"), "w") as conf:
        conf.write('AudioOutputMethod "libao"\n'
                   'AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\n'
                   'DefaultModule espeak-ng\n')
    with open(os.path.join(HOME, ".libao"), "w") as libao:
        libao.write("default_driver=null\n")


def start_speech_dispatcher():
    """speech-dispatcher of this session's own, in the foreground, ended by the test."""
    server = subprocess.Popen(["speech-dispatcher", "--run-single", "--timeout", "0"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    socket = os.path.join(os.environ["XDG_RUNTIME_DIR"], "speech-dispatcher", "speechd.sock")
    wait_for("speech-dispatcher's socket %s" % socket,
             lambda: os.path.exists(socket) or server.poll() is not None)
    check(server.poll() is None, "speech-dispatcher ended at its start (%s)" % server.returncode)
    return server


def orca_environment(work):
    """The environment Orca runs in. Orca will not start while any other Orca of the same user
    runs anywhere on the machine (it asks pgrep), and its --replace would kill those: this one
    has a display and buses of its own, so it is given a pgrep that finds no other."""
    tools = os.path.join(work, "orca-tools")
    os.makedirs(tools, exist_ok=True)
    pgrep = os.path.join(tools, "pgrep")
    with open(pgrep, "w") as script:
        script.write("#!/bin/sh\nexit 1\n")
    os.chmod(pgrep, 0o755)
    return dict(os.environ, PATH=tools + os.pathsep + os.environ["PATH"])


def start_orca(log, errors):
    orca = subprocess.Popen(["orca", "--debug-file", log.device],
                            env=orca_environment(os.environ["WORK_DIR"]),
                            stdout=subprocess.DEVNULL, stderr=errors)
    try:
        wait_for("Orca to say \"Screen reader on.\"",
                 lambda: "Screen reader on." in log.spoken() or orca.poll() is not None,
                 timeout=ORCA_START_TIMEOUT)
    except Failure:
        raise Failure("Orca did not say \"Screen reader on.\" within %d s; it said %r"
                      % (ORCA_START_TIMEOUT, log.spoken()))
    check(orca.poll() is None, "Orca ended at its start (%s)" % orca.returncode)
    check(log.count("SPEECH: Using speech server factory: speechdispatcherfactory") > 0,
          "Orca speaks through no speech server")
    return orca


def wait_to_hear(log, since, what, heard):
    """Waits until what Orca has said since `since` satisfies `heard`; fails naming `what`."""
    try:
        return wait_for(what, lambda: heard(log.spoken(since)))
    except Failure:
        raise Failure("waited for Orca to say %s; it said %r" % (what, log.spoken(since)))


def check_master_key(window, log):
    """A key typed into Master Key: Orca names the field, then hears only masks."""
    start = log.mark()
    click(window.id, window.key)
    wait_to_hear(log, start, "\"Master Key password text.\"",
                 lambda said: any("Master Key password text" in text for text in said))
    typed = log.mark()
    run("xdotool", "type", "--delay", "80", KEY)
    done = "PROCESS OBJECT EVENT object:text-changed:insert ^^^^^"
    try:
        wait_for("Orca to handle %d insertions into Master Key" % len(KEY),
                 lambda: log.count(done, typed) >= len(KEY))
    except Failure:
        raise Failure("Orca handled %d of the %d insertions into Master Key"
                      % (log.count(done, typed), len(KEY)))
    said = log.spoken(typed)
    characters = set(KEY) - {" "}
    leaked = [text for text in said if text.strip() in characters or KEY in text]
    check(not leaked, "Orca spoke the key's characters: %r (all it said: %r)" % (leaked, said))


def check_saved_titles(window, log):
    """Each title chosen with the arrow keys in the closed box is spoken, and the box reads as
    that title."""
    # The list is read from the vault as it opens: opened once and closed, it holds the titles.
    start = log.mark()
    window.press_keys(window.new_title, "Tab")
    wait_to_hear(log, start, "\"Saved Titles combo box\"",
                 lambda said: any("Saved Titles combo box" in text for text in said))
    list_node = window.titles.getChildAtIndex(0)
    run("xdotool", "key", "alt+Down")
    wait_for("the list to hold the three titles", lambda: list_node.childCount == len(TITLES))
    run("xdotool", "key", "Escape")
    wait_for("the list to close and the box to have the focus again",
             lambda: not list_node.getState().contains(pyatspi.STATE_SHOWING)
             and window.titles.getState().contains(pyatspi.STATE_FOCUSED))
    for key, title in (("Down", "Bank"), ("Down", "Card"), ("Down", "Trip to Paris"),
                       ("Up", "Card"), ("Up", "Bank")):
        pressed = log.mark()
        run("xdotool", "key", key)
        wait_for("the box to show %r after %s" % (title, key),
                 lambda: text_of(window.titles) == title)
        wait_to_hear(log, pressed, "%r after %s" % (title, key),
                     lambda said: any(title in text for text in said))


def main():
    os.makedirs(VAULT_DIR, exist_ok=True)
    with open(os.path.join(VAULT_DIR, "secretfile.txt"), "w", encoding="utf-8") as vault:
        for title in TITLES:
            vault.write("\n---ENTRY---\n%s\n%s\n" % (title, TOKEN))
    write_speech_settings()
    work = os.environ["WORK_DIR"]
    log = OrcaLog(os.path.join(work, "orca-debug.log"))
    errors_path = os.path.join(work, "orca.stderr")
    try:
        with open(errors_path, "w") as errors, sorvane_on_the_bus(sys.argv[1]):
            window = Window()
            helpers = []
            try:
                helpers.append(start_speech_dispatcher())
                helpers.append(start_orca(log, errors))
                check_master_key(window, log)
                check_saved_titles(window, log)
            finally:
                # Orca first, then its speech server, both while the buses are still there.
                for process in reversed(helpers):
                    end(process)
    except Failure:
        with open(errors_path) as errors:
            print("Orca's standard error:\n" + errors.read()[-4000:], file=sys.stderr)
        print("What Orca said: %r" % log.spoken(), file=sys.stderr)
        raise
    finally:
        log.close()
    print("orca: passed")


def end(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=STEP_TIMEOUT)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout=STEP_TIMEOUT)


if __name__ == "__main__":
    run_test("orca", main)
