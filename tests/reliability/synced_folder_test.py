"""Two computers whose documents folders a real Syncthing keeps in step, each saving notes.

Two Syncthing instances run on 127.0.0.1 only, each with its own HOME (discovery, relays, NAT,
usage reports and upgrades off; the GUI and REST API on free ports with an API key). Each side
saves through vault_saver, Sorvane's own save path in a process of its own, and opens Saved
Titles as vault_saver's "load" does. Every wait is bounded and says what it waited for; both
instances are ended however the test ends.

  synced_folder_test.py SAVER SCENARIO [--measure] [--notes=N]

SCENARIO is "together" (both sides save 10 notes, or N, at the same time) or "apart" (the same title
saved on both sides while they cannot reach each other). With --measure nothing is asserted and
no side loads: it prints how many notes each vault holds, for a saver without the merge.
"""

import json
import os
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
import xml.etree.ElementTree as ElementTree

STEP_TIMEOUT = 30  # seconds for one request, one command or one wait for a state
QUIET_TIMEOUT = 180  # seconds for the sync to become quiet, or the sides to connect, on a
# loaded machine: under a sanitized build's whole suite reconnecting alone took over 60 s
FOLDER_ID = "documents"
APP_FOLDER = "Sorvane"
VAULT_NAME = "secretfile.txt"
ENTRY_MARKER = "---ENTRY---"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, condition, timeout=STEP_TIMEOUT, interval=0.25):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"waited {timeout} s for {what}")
        time.sleep(interval)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def entries_in(vault):
    """The (title, token) of each entry of a vault file, as the reading rules give them (enough
    for these notes)."""
    try:
        with open(vault, encoding="utf-8") as file:
            text = file.read()
    except FileNotFoundError:
        return []
    entries = []
    for piece in text.split(ENTRY_MARKER):
        lines = piece.strip().splitlines()
        if lines:
            entries.append((lines[0].strip(), lines[1] if len(lines) > 1 else ""))
    return entries


def titles_in(vault):
    return [title for title, _ in entries_in(vault)]


class Side:
    """One computer: a HOME with a documents folder, and its Syncthing."""

    def __init__(self, name, root):
        self.name = name
        self.home = os.path.join(root, name)
        self.documents = os.path.join(self.home, "Documents")
        self.app_folder = os.path.join(self.documents, APP_FOLDER)
        self.vault = os.path.join(self.app_folder, VAULT_NAME)
        self.config = os.path.join(self.home, ".config", "syncthing")
        os.makedirs(self.app_folder)
        self.gui_port = free_port()
        self.sync_port = free_port()
        self.api_key = f"sorvane-test-key-{name}-{random.randrange(1 << 30)}"
        self.process = None
        self.log = None
        self.device_id = None

    def generate(self):
        done = subprocess.run(
            ["syncthing", "generate", f"--home={self.config}", "--no-default-folder",
             "--skip-port-probing"],
            capture_output=True, text=True, timeout=STEP_TIMEOUT, env=self.environment())
        check(done.returncode == 0, f"syncthing generate failed for {self.name}: {done.stderr}")
        path = os.path.join(self.config, "config.xml")
        tree = ElementTree.parse(path)
        root = tree.getroot()
        self.device_id = root.find("device").get("id")
        # Nothing leaves 127.0.0.1: no discovery, relays, NAT, usage reports, crash reports or
        # upgrades; the instance listens on its own port of 127.0.0.1 only.
        options = root.find("options")
        settings = {
            "listenAddress": f"tcp://127.0.0.1:{self.sync_port}",
            "globalAnnounceEnabled": "false",
            "localAnnounceEnabled": "false",
            "relaysEnabled": "false",
            "natEnabled": "false",
            "urAccepted": "-1",
            "autoUpgradeIntervalH": "0",
            "crashReportingEnabled": "false",
            "startBrowser": "false",
            "reconnectionIntervalS": "1",
        }
        for key, value in settings.items():
            element = options.find(key)
            if element is None:
                element = ElementTree.SubElement(options, key)
            element.text = value
        gui = root.find("gui")
        gui.find("address").text = f"127.0.0.1:{self.gui_port}"
        gui.find("apikey").text = self.api_key
        tree.write(path)

    def environment(self):
        env = dict(os.environ, HOME=self.home, STNOUPGRADE="1", STNODEFAULTFOLDER="1",
                   STNORESTART="1")
        env.pop("XDG_CONFIG_HOME", None)
        return env

    def start(self):
        self.log = open(os.path.join(self.home, "syncthing.log"), "w")
        self.process = subprocess.Popen(
            ["syncthing", "serve", f"--home={self.config}", "--no-browser", "--no-restart",
             "--no-upgrade", f"--gui-address=http://127.0.0.1:{self.gui_port}",
             f"--gui-apikey={self.api_key}"],
            stdout=self.log, stderr=subprocess.STDOUT, env=self.environment(),
            stdin=subprocess.DEVNULL)
        wait_for(f"{self.name}'s Syncthing to answer on 127.0.0.1:{self.gui_port}",
                 lambda: self.try_get("/rest/system/ping"), timeout=60)

    def stop(self):
        if self.process and self.process.poll() is None:
            try:
                self.request("POST", "/rest/system/shutdown")
                self.process.wait(timeout=STEP_TIMEOUT)
            except Exception:
                self.process.kill()
                self.process.wait(timeout=STEP_TIMEOUT)
        if self.log:
            self.log.close()

    def request(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(f"http://127.0.0.1:{self.gui_port}{path}", data=data,
                                         method=method, headers={"X-API-Key": self.api_key})
        if data is not None:
            request.add_header("Content-Type", "application/json")
        with urllib.request.urlopen(request, timeout=STEP_TIMEOUT) as answer:
            text = answer.read()
        return json.loads(text) if text.strip() else None

    def get(self, path):
        return self.request("GET", path)

    def try_get(self, path):
        try:
            return self.get(path)
        except OSError:
            return None

    def share_with(self, other):
        self.request("POST", "/rest/config/devices", {
            "deviceID": other.device_id, "name": other.name,
            "addresses": [f"tcp://127.0.0.1:{other.sync_port}"]})
        # The tool's defaults, but for a short watcher delay: keeps the test short, and
        # conflicts come sooner, not later. maxConflicts stays at its default of 10.
        self.request("POST", "/rest/config/folders", {
            "id": FOLDER_ID, "label": "Documents", "path": self.documents,
            "type": "sendreceive", "fsWatcherEnabled": True, "fsWatcherDelayS": 1,
            "rescanIntervalS": 3600,
            "devices": [{"deviceID": self.device_id}, {"deviceID": other.device_id}]})

    def connected_to(self, other):
        connections = self.get("/rest/system/connections")["connections"]
        return connections.get(other.device_id, {}).get("connected", False)

    def scan(self):
        self.request("POST", f"/rest/db/scan?folder={FOLDER_ID}")

    def in_step_with(self, other):
        status = self.get(f"/rest/db/status?folder={FOLDER_ID}")
        completion = self.get(f"/rest/db/completion?folder={FOLDER_ID}&device={other.device_id}")
        return (status["state"] == "idle" and status["needTotalItems"] == 0 and
                status.get("pullErrors", 0) == 0 and completion["completion"] == 100 and
                completion["needItems"] == 0)

    def app_files(self):
        """The application folder's files, but for the tool's temporary files."""
        files = {}
        for name in sorted(os.listdir(self.app_folder)):
            if name.startswith(".syncthing.") or name.startswith("~syncthing~"):
                continue
            with open(os.path.join(self.app_folder, name), "rb") as file:
                files[name] = file.read()
        return files

    def conflict_copies(self):
        return [name for name in os.listdir(self.app_folder)
                if "sync-conflict" in name and not name.startswith((".syncthing.", "~syncthing~"))]

    def saver(self, saver, *arguments):
        done = subprocess.run([saver, arguments[0], self.vault, *arguments[1:]],
                              capture_output=True, text=True, timeout=STEP_TIMEOUT)
        check(done.returncode == 0,
              f"vault_saver {' '.join(arguments)} on {self.name} failed: {done.stderr}")
        return done.stdout.splitlines()


def wait_until_quiet(sides):
    """Both sides scanned, idle, in step with each other and holding the same files, twice in
    a row a second apart."""
    first, second = sides
    last = [None]

    def quiet():
        for side in sides:
            side.scan()
        if not (first.connected_to(second) and first.in_step_with(second) and
                second.in_step_with(first)):
            last[0] = None
            return False
        files = (first.app_files(), second.app_files())
        if files[0] != files[1]:
            last[0] = None
            return False
        settled = last[0] == files[0]
        last[0] = files[0]
        return settled

    wait_for("both Syncthing instances to be idle, in step and holding the same files",
             quiet, timeout=QUIET_TIMEOUT, interval=1.0)


def open_saved_titles_until_merged(sides, saver):
    """Each side in turn opens Saved Titles, and the sync settles after each, until no side
    has a conflict copy: the copies a merge removes, the tool then removes on the other side."""
    for _ in range(4):
        for side in sides:
            for line in side.saver(saver, "load"):
                check(not line.startswith("fault "), f"{side.name}: {line}")
            wait_until_quiet(sides)
        if not any(side.conflict_copies() for side in sides):
            return
    raise Failure("conflict copies were still there after four rounds of opening Saved Titles: "
                  + ", ".join(sides[0].conflict_copies() + sides[1].conflict_copies()))


def note_of(side, saver, title):
    lines = side.saver(saver, "open", title)
    check(len(lines) == 1 and lines[0].startswith("note "), f"{title} does not open on "
          f"{side.name}: {lines}")
    return lines[0][len("note "):]


def save_together(sides, saver, count):
    """Both sides save `count` notes each at the same time, a save every 0 to 2.5 s: the tool
    syncs in between, so conflicts come one after another, and saves find copies to merge."""
    failures = []

    def save_all(side):
        chooser = random.Random(side.name)
        try:
            for i in range(count):
                title = f"{side.name} note {i}"
                lines = side.saver(saver, "save-note", title, f"the note {i} of {side.name}")
                check(lines and lines[-1].startswith("saved "), f"{title}: {lines}")
                time.sleep(chooser.uniform(0, 2.5))
        except Exception as error:  # reported by the main thread
            failures.append(error)

    threads = [threading.Thread(target=save_all, args=(side,)) for side in sides]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=count * (STEP_TIMEOUT + 1))
        check(not thread.is_alive(), "a side's saves did not end")
    if failures:
        raise failures[0]


def together(sides, saver, measure, count):
    save_together(sides, saver, count)
    wait_until_quiet(sides)
    expected = sorted(f"{side.name} note {i}" for side in sides for i in range(count))
    report_counts(sides, len(expected))
    if measure:
        return
    open_saved_titles_until_merged(sides, saver)
    for side in sides:
        check(sorted(titles_in(side.vault)) == expected,
              f"{side.name}'s vault holds {sorted(titles_in(side.vault))}")
        for title in expected:
            owner, _, number = title.split(" ")
            check(note_of(side, saver, title) == f"the note {number} of {owner}",
                  f"{title} opens to another note on {side.name}")
        check(not side.conflict_copies(), f"{side.name} has {side.conflict_copies()}")
    print(f"both vaults hold all {len(expected)} notes once; every note opens; no copy left")


def apart(sides, saver, measure, _count):
    # Both sides hold one shared note first, so that the vault is one file the tool knows.
    first, second = sides
    first.saver(saver, "save-note", "Mail", "the mail note")
    wait_until_quiet(sides)
    for side in sides:
        other = second if side is first else first
        side.request("POST", f"/rest/system/pause?device={other.device_id}")
    for side in sides:
        other = second if side is first else first
        wait_for(f"{side.name} to be apart from {other.name}",
                 lambda side=side, other=other: not side.connected_to(other))
    for side in sides:
        lines = side.saver(saver, "save-note", "Bank", f"the bank note of {side.name}")
        check(lines[-1].startswith("saved "), f"Bank on {side.name}: {lines}")
        # Each side's own watcher sees its save before they meet again.
        side.scan()
    for side in sides:
        other = second if side is first else first
        side.request("POST", f"/rest/system/resume?device={other.device_id}")
    wait_for("the two sides to reach each other again",
             lambda: first.connected_to(second) and second.connected_to(first),
             timeout=QUIET_TIMEOUT)
    wait_until_quiet(sides)
    report_counts(sides, 3)
    if measure:
        return
    open_saved_titles_until_merged(sides, saver)
    for side in sides:
        titles = titles_in(side.vault)
        banks = [title for title in titles if title.startswith("Bank")]
        check(len(banks) == 2 and len(set(banks)) == 2, f"{side.name} holds {titles}")
        notes = sorted(note_of(side, saver, title) for title in banks)
        check(notes == [f"the bank note of {first.name}", f"the bank note of {second.name}"],
              f"the Bank notes on {side.name} open as {notes}")
        check(note_of(side, saver, "Mail") == "the mail note", f"Mail on {side.name}")
        print(f"{side.name}: {banks} both open")
    check(first.app_files() == second.app_files(), "the two sides hold different files")


def report_counts(sides, notes):
    """How many of the `notes` saved each side's vault holds, how many more only its conflict
    copies hold, and how many are in no file at all. A note is its token."""
    for side in sides:
        in_vault = {token for _, token in entries_in(side.vault)}
        copies = side.conflict_copies()
        in_copies = {token for name in copies
                     for _, token in entries_in(os.path.join(side.app_folder, name))}
        print(f"{side.name}: the vault holds {len(in_vault)} of the {notes} notes saved; "
              f"{len(copies)} conflict copies hold {len(in_copies - in_vault)} more; "
              f"{notes - len(in_vault | in_copies)} are in no file")


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    saver, scenario = sys.argv[1], sys.argv[2]
    measure = "--measure" in sys.argv[3:]
    count = 10
    for argument in sys.argv[3:]:
        if argument.startswith("--notes="):
            count = int(argument[len("--notes="):])
    if shutil.which("syncthing") is None:
        print("syncthing is not installed (scripts/install-deps.sh installs it)")
        return 1
    root = tempfile.mkdtemp(prefix="sorvane-sync-")
    sides = [Side("left", root), Side("right", root)]
    try:
        for side in sides:
            side.generate()
        for side in sides:
            side.start()
        sides[0].share_with(sides[1])
        sides[1].share_with(sides[0])
        wait_for("the two Syncthing instances to connect",
                 lambda: sides[0].connected_to(sides[1]) and sides[1].connected_to(sides[0]),
                 timeout=QUIET_TIMEOUT)
        {"together": together, "apart": apart}[scenario](sides, saver, measure, count)
        return 0
    except Failure as failure:
        print(f"FAILED: {failure}")
        for side in sides:
            print(f"{side.name}'s application folder: {sorted(os.listdir(side.app_folder))}")
        return 1
    finally:
        for side in sides:
            side.stop()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
