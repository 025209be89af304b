#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The example program (examples/), run as a user would: run_example.py PROGRAM

Its window has the program's shape (a number box, Count, a log), so the scenario harness drives
it as it drives the program, in a session of its own on an X display.
"""

import os
import sys
import time

sys.dont_write_bytecode = True  # tests leave the source tree as they found it
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import run_scenario  # noqa: E402
from run_scenario import RUN_TIMEOUT, expect, expect_clean_exit, scenario  # noqa: E402


@scenario
def example_hands_off_and_closes(ctx):
    """One press: both lines are in when Count is back. A longer press, then closing at once:
    the process ends only after that run, and cleanly."""
    app = ctx.start("example")
    expect(app.memo_lines(), [], "the log at start")
    expect(app.button_sensitive(), True, "Count at start")

    pressed = app.press_count()
    app.wait_button(False, RUN_TIMEOUT)
    app.wait_button(True, RUN_TIMEOUT)
    ctx.note("press to Count enabled again", time.monotonic() - pressed)
    first_run = ["Num:100", "Sum:5050"]
    expect(app.memo_lines(), first_run, "the log when Count is enabled again")

    count = 1000  # at least 1 ms per addend
    app.set_edit_text(str(count))
    pressed = app.press_count()
    app.wait_memo(first_run + [f"Num:{count}"], RUN_TIMEOUT, "the second run to begin")
    app.close()
    ended = app.wait_exit(count / 1000 + 30)
    ctx.note("press to process end", ended - pressed)
    if ended - pressed < count / 1000:
        raise AssertionError(f"the example ended {ended - pressed:.3f} s after the press, before "
                             f"its run to {count} could have finished")
    expect_clean_exit(app)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__.splitlines()[0])
    sys.exit(run_scenario.main([sys.argv[0], sys.argv[1], "example_hands_off_and_closes"]))
