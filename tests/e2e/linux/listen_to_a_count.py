#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""What a screen-reader user hears of the real program: listen_to_a_count.py PROGRAM

The program starts in a session with a screen reader running and is driven by keys alone. The
test asserts on the screen reader's words: the window's name and kind, the names of the
controls, and after Space on Count that Count is unavailable and every line of the run of 100 as
it comes in, while focus is elsewhere.
"""

import os
import subprocess
import sys
import time
import traceback

sys.dont_write_bytecode = True  # tests leave the source tree as they found it
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import x11  # noqa: E402
from screen_reader import ScreenReader  # noqa: E402
from session import Session  # noqa: E402

TIMEOUT = 20.0  # each step takes well under a second; this is for loaded machines
TITLE = "FrmMain"


def main(exe):
    began = time.monotonic()
    with Session() as session, ScreenReader(session) as reader:
        ready = time.monotonic()
        program = reader.spawn("program", [exe])

        def press(keys, expected, since):
            subprocess.run(["xdotool", "key", keys], env=reader.env(), check=True,
                           timeout=TIMEOUT)
            return reader.wait_to_hear(expected, since, TIMEOUT)

        # The window gets focus, and with it the log, first in the tab order.
        heard = reader.wait_to_hear([f"{TITLE} frame.", "Log text."], 0, TIMEOUT)
        shown = time.monotonic()
        heard = press("Tab", ["Count push button."], heard)
        heard = press("Tab", ["Number text."], heard)
        heard = press("shift+Tab", ["Count push button."], heard)
        pressed = time.monotonic()
        press("space", ["notification Count unavailable.", "notification 线程启动 dot dot dot",
                        "notification Num colon 100.", "notification Sum colon 5050."], heard)
        counted = time.monotonic()

        x11.request_close(session.display, x11.find_window(reader.env(), program.pid, TITLE,
                                                           TIMEOUT))
        code = program.wait(timeout=TIMEOUT)
        if code != 0:
            raise AssertionError(f"the program exited with {code} after its window closed\n"
                                 f"{session.log_tail()}")
    print(f"screen reader ready {ready - began:.3f} s, window heard {shown - ready:.3f} s, "
          f"run heard {counted - pressed:.3f} s after Space, all {time.monotonic() - began:.3f} s")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__.splitlines()[1])
    try:
        main(sys.argv[1])
    except Exception:
        traceback.print_exc()
        sys.exit(1)
