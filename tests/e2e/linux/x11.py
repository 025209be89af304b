# SPDX-License-Identifier: MIT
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

from picture import Picture

_xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_xlib.XOpenDisplay.restype = ctypes.c_void_p
_xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
_xlib.XInternAtom.restype = ctypes.c_ulong
_xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.c_void_p]
_xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
_xlib.XDefaultRootWindow.restype = ctypes.c_ulong
_xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_xlib.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                                  ctypes.c_int, ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
_xlib.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)] + \
    [ctypes.POINTER(ctypes.c_int)] * 2 + [ctypes.POINTER(ctypes.c_uint)] * 4


class _Image(ctypes.Structure):
    # The head of XImage, as far as reading its pixels needs.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


_xlib.XGetImage.restype = ctypes.POINTER(_Image)
_xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                            ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
_xlib.XDestroyImage = None  # a macro in Xlib; XFree on the data and the struct instead
_xlib.XFree.argtypes = [ctypes.c_void_p]
_xlib.XGetSelectionOwner.restype = ctypes.c_ulong
_xlib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_xlib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + \
    [ctypes.POINTER(ctypes.c_ulong)] * 2 + [ctypes.POINTER(ctypes.c_void_p),
                                            ctypes.POINTER(ctypes.c_uint)]

Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF
PROP_MODE_REPLACE = 0
XA_STRING = 31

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


class _Display:
    def __init__(self, name):
        self.name = name

    def __enter__(self):
        self.handle = _xlib.XOpenDisplay(self.name.encode())
        if not self.handle:
            raise RuntimeError(f"cannot open X display {self.name}")
        return self.handle

    def __exit__(self, *exc):
        _xlib.XCloseDisplay(self.handle)


def set_resources(display_name, text):
    """Sets the X resources programs read at start (the root window's RESOURCE_MANAGER), as a
    desktop does for its font resolution ("Xft.dpi: 144")."""
    with _Display(display_name) as display:
        data = text.encode()
        _xlib.XChangeProperty(display, _xlib.XDefaultRootWindow(display),
                              _xlib.XInternAtom(display, b"RESOURCE_MANAGER", False), XA_STRING,
                              8, PROP_MODE_REPLACE, data, len(data))
        _xlib.XSync(display, False)


def window_manager_running(display_name):
    """True once a window manager has taken charge of the screen (owns the WM_S0 selection)."""
    with _Display(display_name) as display:
        return _xlib.XGetSelectionOwner(display, _xlib.XInternAtom(display, b"WM_S0", False)) != 0


def managed(display_name, window):
    """True once a window manager has taken the window into a frame of its own."""
    with _Display(display_name) as display:
        root, parent, children, count = (ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p(),
                                         ctypes.c_uint())
        if not _xlib.XQueryTree(display, window, ctypes.byref(root), ctypes.byref(parent),
                                ctypes.byref(children), ctypes.byref(count)):
            raise RuntimeError(f"XQueryTree of window {window:#x} failed")
        if children:
            _xlib.XFree(children)
        return parent.value != root.value


def grab(display_name, window):
    """The window's size and pixels (a 24-bit TrueColor display, as the test sessions' Xvfb)."""
    with _Display(display_name) as display:
        root, x, y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
        width, height, border, depth = (ctypes.c_uint() for _ in range(4))
        _xlib.XGetGeometry(display, window, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y),
                           ctypes.byref(width), ctypes.byref(height), ctypes.byref(border),
                           ctypes.byref(depth))
        image = _xlib.XGetImage(display, window, 0, 0, width.value, height.value, ALL_PLANES,
                                Z_PIXMAP)
        if not image:
            raise RuntimeError(f"XGetImage of window {window:#x} failed")
        try:
            head = image.contents
            if head.bits_per_pixel != 32:
                raise RuntimeError(f"expected 32 bits per pixel, got {head.bits_per_pixel}")
            rows = [ctypes.string_at(head.data + y * head.bytes_per_line, 4 * head.width)
                    for y in range(head.height)]
        finally:
            _xlib.XFree(image.contents.data)
            _xlib.XFree(image)
        return Picture(width.value, height.value, rows)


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
