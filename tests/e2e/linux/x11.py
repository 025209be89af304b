"""What a window manager would do for the user: find a top-level window, ask it to close.

Without a window manager nobody turns a click on a title bar's close box into the
WM_DELETE_WINDOW message, so we send that message ourselves. xdotool has no substitute:
`windowclose` destroys the X window under the program's feet (the program is never told and
keeps running without a window), and `windowkill` cuts its X connection, which ends it as a
lost display, not as a close.
"""

import ctypes
import ctypes.util
import subprocess

_xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_xlib.XOpenDisplay.restype = ctypes.c_void_p
_xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
_xlib.XInternAtom.restype = ctypes.c_ulong
_xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.c_void_p]
_xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]

CLIENT_MESSAGE = 33
CURRENT_TIME = 0


class _ClientMessage(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class _Event(ctypes.Union):
    # XEvent is a union padded to 24 longs; XSendEvent copies that many bytes.
    _fields_ = [("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


def find_window(env, pid, title, timeout):
    """The X window id of process pid's visible top-level window named exactly `title`."""
    found = subprocess.run(
        ["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name",
         f"^{title}$"],
        env=env, capture_output=True, text=True, timeout=timeout)
    ids = found.stdout.split()
    if len(ids) != 1:
        raise AssertionError(f"expected one visible X window {title!r} of pid {pid}, "
                             f"found {ids or 'none'} ({found.stderr.strip()})")
    return int(ids[0])


def _xdotool(env, *args):
    subprocess.run(["xdotool", *args], env=env, check=True, capture_output=True, timeout=10)


def focus(env, window):
    """Gives `window` the keyboard, as a click on its title bar would."""
    _xdotool(env, "windowfocus", "--sync", str(window))


def keys(env, *names):
    """Types keys (X keysym names) into whatever window has the keyboard."""
    _xdotool(env, "key", "--delay", "20", *names)


def click(env, window, x, y):
    """A left click at (x, y) inside `window`."""
    _xdotool(env, "mousemove", "--sync", "--window", str(window), str(x), str(y), "click", "1")


def request_close(display_name, window):
    """Sends WM_DELETE_WINDOW to `window`, as a window manager does when the user closes it."""
    display = _xlib.XOpenDisplay(display_name.encode())
    if not display:
        raise RuntimeError(f"cannot open X display {display_name}")
    try:
        event = _Event()
        message = event.client
        message.type = CLIENT_MESSAGE
        message.window = window
        message.message_type = _xlib.XInternAtom(display, b"WM_PROTOCOLS", False)
        message.format = 32
        message.data[0] = _xlib.XInternAtom(display, b"WM_DELETE_WINDOW", False)
        message.data[1] = CURRENT_TIME
        if not _xlib.XSendEvent(display, window, False, 0, ctypes.byref(event)):
            raise RuntimeError(f"XSendEvent to window {window:#x} failed")
        _xlib.XSync(display, False)
    finally:
        _xlib.XCloseDisplay(display)
