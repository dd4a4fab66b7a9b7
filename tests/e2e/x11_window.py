"""X11 helpers for the end-to-end shell scripts, on python3-xlib.

  x11_window.py close WINDOW_ID
      Asks the window to close the way a window manager does: a WM_DELETE_WINDOW client
      message, sent only when the window lists that protocol in WM_PROTOCOLS.
  x11_window.py run SECONDS COMMAND...
      Runs COMMAND, counts the top-level windows mapped on the display while it runs, prints
      "mapped=N" and exits with COMMAND's status (124 when it had to be killed after SECONDS).
"""

import os
import subprocess
import sys
import time

from Xlib import X, display

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_common import Failure, close_window  # noqa: E402


def close(window_id):
    try:
        close_window(window_id)
    except Failure as failure:
        sys.exit(str(failure))


def run(seconds, command):
    conn = display.Display()
    # Without a window manager every top-level window is a child of the root window.
    conn.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
    conn.sync()
    mapped = set()

    def drain():
        while conn.pending_events():
            event = conn.next_event()
            if event.type == X.MapNotify:
                mapped.add(event.window.id)

    child = subprocess.Popen(command)
    deadline = time.monotonic() + seconds
    while child.poll() is None and time.monotonic() < deadline:
        drain()
        time.sleep(0.02)
    if child.poll() is None:
        child.kill()
        child.wait()
        status = 124
    else:
        status = child.returncode if child.returncode >= 0 else 128 - child.returncode
    conn.sync()
    drain()
    print(f"mapped={len(mapped)}", flush=True)
    sys.exit(status)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "close":
        close(int(sys.argv[2], 0))
    elif len(sys.argv) >= 4 and sys.argv[1] == "run":
        run(float(sys.argv[2]), sys.argv[3:])
    else:
        sys.exit(__doc__)
