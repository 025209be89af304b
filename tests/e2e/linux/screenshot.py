#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Pictures the window after one press of Count: screenshot.py PROGRAM OUTPUT.png

Needs ImageMagick's `import` besides the test packages; it is for the README, not a test.
"""

import os
import subprocess
import sys

sys.dont_write_bytecode = True  # tests leave the source tree as they found it
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from session import Session  # noqa: E402


def main(exe, output):
    with Session() as session:
        os.environ.update(session.env())
        import app as app_module

        pump = app_module.EventPump()
        app = app_module.App(session, [os.path.abspath(exe)], pump)
        try:
            app.press_count()
            app.wait_memo(["memMsg", "线程启动...", "Num:100", "Sum:5050"], 10)
            app.wait_button(True, 10)
            # Without a window manager the X window is exactly the client area.
            subprocess.run(["import", "-window", str(app.x_window()), output],
                           env=session.env(), check=True, timeout=30)
        finally:
            app.kill()
    print(f"wrote {output}")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(f"usage: {sys.argv[0]} PROGRAM OUTPUT.png")
    main(sys.argv[1], sys.argv[2])
