#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The log's start line as an installed program draws it, in a root of its own:

    start_line.py picture ROOT WM_CLASS OUT   (an X server and the program run inside ROOT)
    start_line.py compare WITH WITHOUT        (two pictures: with a CJK font and without one)

`picture` starts Xvfb and /usr/bin/quorlin in ROOT, checks the window's X class, presses Count
and, once the run's lines are in the log, writes the log's text lines as bitmaps to OUT (JSON)
and the log itself to OUT's name with .pgm, for a person to look at. `compare` fails unless the
start line differs from the one drawn without the font (which is boxes) while the Latin line
below it is drawn alike in both.
"""

import ctypes
import ctypes.util
import json
import os
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # tests leave the source tree as they found it
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e",
                                "linux"))

import x11  # noqa: E402

TIMEOUT = 30.0  # a run of 100 takes a tenth of a second; this is for loaded machines
TITLE = "FrmMain"
# The log's place in the window at 1x (left, top, width, height), less its frame.
LOG = (8, 128, 334, 193)
FRAME = 3
SCROLL_BAR = 16  # at the log's right, inside its frame: its arrows are no text
INK = 128  # darker than this is text
LINES = ["memMsg", "start line", "Num line", "Sum line"]


def in_root(root, *command, **kwargs):
    env = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "HOME": "/root", "LANG": "C.UTF-8"}
    env.update(kwargs.pop("env", {}))
    return subprocess.Popen(["chroot", root, "/usr/bin/env", "-i"] +
                            [f"{k}={v}" for k, v in env.items()] + list(command), **kwargs)


def wait(condition, what):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        found = condition()
        if found:
            return found
        time.sleep(0.05)
    raise AssertionError(f"timed out after {TIMEOUT:g} s waiting for {what}")


def start_x_server(root):
    """Xvfb inside the root, on the first display number free here and there (it listens on the
    abstract socket too, which is how this side reaches it)."""
    read, write = os.pipe()
    server = in_root(root, "Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                     "-nolisten", "tcp", pass_fds=(write,), stdin=subprocess.DEVNULL,
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    with os.fdopen(read, "rb") as pipe:
        while not number.endswith(b"\n"):  # written in two writes: read up to the newline
            chunk = pipe.read(1)
            if not chunk:
                raise RuntimeError(f"Xvfb ended before it named its display ({server.wait()})")
            number += chunk
    return server, f":{number.decode().strip()}"


def text_lines(picture):
    """The log's lines of text, top to bottom, each as the rows of its ink's bounding box."""
    left, top = LOG[0] + FRAME, LOG[1] + FRAME
    right, bottom = LOG[0] + LOG[2] - FRAME - SCROLL_BAR, LOG[1] + LOG[3] - FRAME
    inked = [[picture.grey(x, y) < INK for x in range(left, right)] for y in range(top, bottom)]
    bands, start = [], None
    for y, row in enumerate(inked + [[False]]):
        if any(row) and start is None:
            start = y
        elif not any(row) and start is not None:
            bands.append(inked[start:y])
            start = None
    lines = []
    for band in bands:
        columns = [x for x in range(len(band[0])) if any(row[x] for row in band)]
        lines.append(["".join("#" if row[x] else "." for x in range(columns[0], columns[-1] + 1))
                      for row in band])
    return lines


def write_pgm(picture, path):
    left, top, width, height = LOG
    with open(path, "wb") as out:
        out.write(f"P5 {width} {height} 255\n".encode())
        out.write(bytes(picture.grey(x, y) for y in range(top, top + height)
                        for x in range(left, left + width)))


class _ClassHint(ctypes.Structure):
    _fields_ = [("res_name", ctypes.c_char_p), ("res_class", ctypes.c_char_p)]


def class_hint(display_name, window):
    """The window's WM_CLASS: (instance name, class name)."""
    xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XGetClassHint.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_ClassHint)]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = xlib.XOpenDisplay(display_name.encode())
    if not display:
        raise RuntimeError(f"cannot open X display {display_name}")
    try:
        hint = _ClassHint()
        if not xlib.XGetClassHint(display, window, ctypes.byref(hint)):
            return None
        return hint.res_name.decode(), hint.res_class.decode()
    finally:
        xlib.XCloseDisplay(display)


def picture(root, wm_class, out):
    server, display = start_x_server(root)
    program = None
    try:
        program = in_root(root, "/usr/bin/quorlin", env={"DISPLAY": display},
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=open(out + ".log", "wb"))
        env = dict(os.environ, DISPLAY=display)
        window = wait(lambda: program.poll() is None and try_find(env, program.pid),
                      "the window (or the program ended)")
        # Docks match a window to its desktop entry by this class.
        hint = class_hint(display, window)
        if not hint or wm_class not in hint:
            raise AssertionError(f"the window's WM_CLASS is {hint!r}, the desktop entry says "
                                 f"{wm_class!r}")
        x11.click(env, window, 200 + 75 // 2, 40 + 25 // 2)  # Count
        lines = wait(lambda: (lambda found: found if len(found) == len(LINES) else None)(
            text_lines(x11.grab(display, window))), "the run's lines in the log")
        write_pgm(x11.grab(display, window), os.path.splitext(out)[0] + ".pgm")
        with open(out, "w") as saved:
            json.dump(dict(zip(LINES, lines)), saved)
    finally:
        for process in (program, server):
            if process and process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(TIMEOUT)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


def try_find(env, pid):
    try:
        return x11.find_window(env, pid, TITLE, TIMEOUT)
    except AssertionError:
        return None  # not mapped yet


def differing(first, second):
    """The share of pixels that differ between two bitmaps, laid over each other at the top
    left (a size apart counts as all different there)."""
    height, width = max(len(first), len(second)), max(len(first[0]), len(second[0]))

    def at(bitmap, x, y):
        return y < len(bitmap) and x < len(bitmap[y]) and bitmap[y][x] == "#"

    return sum(at(first, x, y) != at(second, x, y)
               for y in range(height) for x in range(width)) / (width * height)


def compare(with_font, without_font):
    with open(with_font) as a, open(without_font) as b:
        drawn, boxes = json.load(a), json.load(b)
    if drawn["Num line"] != boxes["Num line"]:
        raise AssertionError("the Latin line under the start line differs between the two "
                             "pictures: they are not of the same window")
    share = differing(drawn["start line"], boxes["start line"])
    print(f"start line: {share:.0%} of its pixels differ from the one drawn without a CJK font")
    if share < 0.2:
        raise AssertionError("the start line is drawn as without a CJK font: boxes")


def main(argv):
    if len(argv) == 5 and argv[1] == "picture":
        picture(*argv[2:])
    elif len(argv) == 4 and argv[1] == "compare":
        compare(*argv[2:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
