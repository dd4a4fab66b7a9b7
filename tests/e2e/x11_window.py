"""X11 helpers for e2e_window.sh, on python3-xlib.

  x11_window.py close WINDOW_ID
      Asks the window to close the way a window manager does: a WM_DELETE_WINDOW client
      message, sent only when the window lists that protocol in WM_PROTOCOLS.
  x11_window.py run SECONDS COMMAND...
      Runs COMMAND, counts the top-level windows mapped on the display while it runs, prints
      "mapped=N" and exits with COMMAND's status (124 when it had to be killed after SECONDS).
"""

import subprocess
import sys
import time

from Xlib import X, display, protocol


def close(window_id):
    conn = display.Display()
    window = conn.create_resource_object("window", window_id)
    wm_protocols = conn.intern_atom("WM_PROTOCOLS")
    wm_delete_window = conn.intern_atom("WM_DELETE_WINDOW")
    listed = window.get_full_property(wm_protocols, X.AnyPropertyType)
    if listed is None or wm_delete_window not in listed.value:
        sys.exit("the window does not take WM_DELETE_WINDOW")
    message = protocol.event.ClientMessage(
        window=window,
        client_type=wm_protocols,
        data=(32, [wm_delete_window, X.CurrentTime, 0, 0, 0]),
    )
    window.send_event(message, event_mask=X.NoEventMask)
    conn.sync()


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
