#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""What a screen-reader user hears of the real program: listen_to_a_count.py PROGRAM

The program starts in a session with a screen reader running and is driven by keys alone. The
test asserts on the screen reader's words: the window's name and kind, the names of the
controls; that Space on Count with 100 is heard in at most four utterances, saying that Count is
unavailable, every line of the run and that Count is available again, without the window being
announced as if it had just opened; and that Tab and Shift+Tab during a run name the control they
reach. It prints how long after its line was appended the sum began to be spoken.
Then a second copy opens in front: a press there runs both copies, and only the copy in front
is heard.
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
from waiting import wait_until  # noqa: E402

TIMEOUT = 20.0  # each step takes well under a second; this is for loaded machines
TITLE = "FrmMain"
MOST_UTTERANCES_PER_PRESS = 4
# A run of 10000 takes ten seconds; what is said meanwhile is heard after it.
LONG_RUN_TIMEOUT = TIMEOUT + 30.0
# Speech that has not grown for this long is taken as over.
QUIET = 2.0


def log_of(pid):
    """The log's text of the copy with this process id, read through AT-SPI as a tool reads it."""
    import pyatspi  # connects to the buses named in the environment

    for application in pyatspi.Registry.getDesktop(0):
        if application is None or application.get_process_id() != pid:
            continue
        for window in application:
            for control in window:
                if (control.getRole() == pyatspi.ROLE_TEXT
                        and control.getState().contains(pyatspi.STATE_MULTI_LINE)):
                    return control.queryText().getText(0, -1)
    return ""


def wait_for_quiet(reader):
    """Waits until nothing more has been said for QUIET seconds."""
    last = [len(reader.heard()), time.monotonic()]

    def quiet():
        now = len(reader.heard())
        if now != last[0]:
            last[:] = [now, time.monotonic()]
        return time.monotonic() - last[1] >= QUIET

    wait_until(quiet, TIMEOUT, "the screen reader to go quiet", interval=0.1)


def main(exe):
    began = time.monotonic()
    with Session() as session, ScreenReader(session) as reader:
        # The AT-SPI client connects to the buses os.environ names. Made before it is cleared: made
        # after, it would lose everything the test was started with (PATH, the sanitizers' options).
        env = reader.env()
        os.environ.clear()
        os.environ.update(env)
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

        # A second copy, in front, counting 7. Its press wakes both: it says its own run, the copy
        # behind runs its 10000 again and keeps that to its log.
        front = reader.spawn("front", [exe])
        heard = reader.wait_to_hear([f"{TITLE} frame.", "Log text."], heard, TIMEOUT)
        heard = press("Tab", ["Count push button."], heard)
        heard = press("Tab", ["Number text."], heard)
        subprocess.run(["xdotool", "type", "7"], env=reader.env(), check=True, timeout=TIMEOUT)
        heard = press("shift+Tab", ["Count push button."], heard)
        pressed_in_front = heard
        press("space", ["Num colon 7", "Sum colon 28"], heard)
        wait_until(lambda: log_of(program.pid).splitlines().count("Sum:50005000") == 2,
                   LONG_RUN_TIMEOUT, "the copy behind to log its second run")
        wait_for_quiet(reader)
        said_in_front = reader.heard()[pressed_in_front:]
        leaked = [line for line in said_in_front if "10000" in line or "50005000" in line]
        if leaked:
            raise AssertionError(f"the copy behind was heard: {leaked} among {said_in_front}")

        for proc in (front, program):
            x11.request_close(session.display, x11.find_window(reader.env(), proc.pid, TITLE,
                                                               TIMEOUT))
            code = proc.wait(timeout=TIMEOUT)
            if code != 0:
                raise AssertionError(f"a copy exited with {code} after its window closed\n"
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
