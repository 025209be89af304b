#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""What a screen-reader user hears of the real program: listen_to_a_count.py PROGRAM

The program starts in a session with a screen reader running and is driven by keys alone. The
test asserts on the screen reader's words: the window's name and kind, the names of the
controls; that Space on Count with 100 is heard in at most four utterances, saying that Count is
unavailable, every line of the run and that Count is available again, without the window being
announced as if it had just opened; and that Tab and Shift+Tab during a run name the control they
reach. It prints how long after its line was appended the sum began to be spoken.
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
MOST_UTTERANCES_PER_PRESS = 4
# A run of 10000 takes ten seconds; what is said meanwhile is heard after it.
LONG_RUN_TIMEOUT = TIMEOUT + 30.0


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
        press_began = heard
        heard = press("space", ["space", "Count unavailable", "线程启动", "Num colon 100",
                                "Sum colon 5050", "Count available"], heard)
        counted = time.monotonic()
        said = reader.utterances()[press_began:heard]
        words = [text for _, _, text in said]
        if len(said) > MOST_UTTERANCES_PER_PRESS or any(f"{TITLE} frame" in w for w in words):
            raise AssertionError(f"a press of Count was heard as {words}")
        sum_spoken = next(began for began, _, text in said if "Sum colon 5050" in text)

        # Back on Count, which Tab leaves for the number box. A long run there: during it, Tab and
        # Shift+Tab name each control they reach, and Count's return is heard with focus away.
        heard = press("Tab", ["Number text."], heard)
        subprocess.run(["xdotool", "type", "10000"], env=reader.env(), check=True,
                       timeout=TIMEOUT)
        heard = press("shift+Tab", ["Count push button."], heard)
        heard = press("space", ["Count unavailable"], heard)
        heard = press("Tab", ["Log text."], heard)
        heard = press("shift+Tab", ["Number text."], heard)
        reader.wait_to_hear(["Sum colon 50005000", "Count available"], heard, LONG_RUN_TIMEOUT)
        sum_appended = reader.told_at("object:text-changed:insert for [text | Log]",
                                      "Sum:5050", TIMEOUT)

        x11.request_close(session.display, x11.find_window(reader.env(), program.pid, TITLE,
                                                           TIMEOUT))
        code = program.wait(timeout=TIMEOUT)
        if code != 0:
            raise AssertionError(f"the program exited with {code} after its window closed\n"
                                 f"{session.log_tail()}")
    print(f"screen reader ready {ready - began:.3f} s, window heard {shown - ready:.3f} s, "
          f"run heard {counted - pressed:.3f} s after Space, all {time.monotonic() - began:.3f} s")
    print(f"a press of 100: {len(said)} utterances, {sum(length for _, length, _ in said):.1f} s "
          f"of speech; the sum began {sum_spoken - sum_appended:.2f} s after its line was "
          f"appended: {words}")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__.splitlines()[1])
    try:
        main(sys.argv[1])
    except Exception:
        traceback.print_exc()
        sys.exit(1)
