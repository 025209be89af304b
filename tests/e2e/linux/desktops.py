# SPDX-License-Identifier: MIT
"""The compositors most Linux desktops run, headless, as the display of a test session.

MutterSession is GNOME's compositor, KwinSession KDE's. Neither loads modules of ours, so what
the weston session asks its module for comes from each compositor's own means:

| what            | mutter                                         | kwin                             |
| --------------- | ---------------------------------------------- | -------------------------------- |
| application ID  | the client's own requests (WAYLAND_DEBUG)      | a KWin script lists its windows  |
| close a window  | its close key (Alt+F4) through remote desktop  | a KWin script closes it          |
| picture         | a screen cast of the monitor (PipeWire)        | its screenshot D-Bus interface   |

Under mutter the program draws its own title bar, so its close button is clicked, through
remote desktop's pointer, the way a user closes the window.
"""

import json
import os
import re
import struct
import subprocess
import uuid

from gi.repository import Gio, GLib

import picture
from session import START_TIMEOUT, CannotRunHere, WaylandSession, expect_closed, expect_window
from waiting import wait_until

WIDTH, HEIGHT = 1024, 768
# Grey levels: a glyph's core (the caption, a button's symbol) is darker than GLYPH; the window's
# face and title bar are lighter than BACKGROUND, mutter's backdrop is darker.
GLYPH, BACKGROUND = 100, 160
FRAME_TIMEOUT = 5.0
PICTURE_TIMEOUT = 30.0  # a few frames on a loaded machine, drawn without a GPU


class _Bus:
    """Calls over the session's bus: its own connection, so the harness's AT-SPI client and
    environment stay as they are."""

    def __init__(self, address):
        self.connection = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

    def call(self, service, path, interface, method, signature=None, *args, fds=None):
        parameters = GLib.Variant(f"({signature})", args) if signature else None
        reply, _ = self.connection.call_with_unix_fd_list_sync(
            service, path, interface, method, parameters, None, Gio.DBusCallFlags.NONE,
            int(START_TIMEOUT * 1000), fds, None)
        return reply.unpack()

    def has_names(self, *names):
        owned = self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "ListNames")[0]
        return all(name in owned for name in names)

    def close(self):
        if not self.connection.is_closed():
            self.connection.close_sync(None)


def _read_exactly(fd, size, what):
    data = bytearray()
    while len(data) < size:
        chunk = os.read(fd, size - len(data))
        if not chunk:
            raise RuntimeError(f"{what}: {len(data)} of {size} bytes before the end")
        data += chunk
    return bytes(data)


class _DesktopSession(WaylandSession):
    """A compositor that serves the session's bus, so the bus starts first."""

    def __init__(self, app_id):
        super().__init__(app_id)
        self.bus = None

    def _start(self):
        self._make_runtime_dir()
        self._start_buses()
        self.bus = _Bus(self.bus_address)
        self._start_display()

    def _private_env(self, **extra):
        # The compositor's settings and caches go with the session, not into the machine's.
        home = self.runtime_dir
        env = self.env(XDG_CONFIG_HOME=os.path.join(home, "config"),
                       XDG_DATA_HOME=os.path.join(home, "data"),
                       XDG_CACHE_HOME=os.path.join(home, "cache"), GSETTINGS_BACKEND="memory")
        env.update(extra)
        for name in ("WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "WAYLAND_DEBUG"):
            env.pop(name, None)
        return env

    def _wait_ready(self, proc, what, *names):
        wayland_socket = os.path.join(self.runtime_dir, self.SOCKET)

        def ready():
            if proc.poll() is not None:
                raise RuntimeError(f"{what} exited with {proc.returncode}\n{self.log_tail()}")
            return os.path.exists(wayland_socket) and self.bus.has_names(*names)

        wait_until(ready, START_TIMEOUT, f"{what} to open its socket and claim {names}",
                   interval=0.02)

    def close(self):
        if self.bus:
            self.bus.close()
            self.bus = None
        super().close()


class MutterSession(_DesktopSession):
    """GNOME's compositor, headless, with one virtual monitor and no X server.

    Its remote-desktop and screen-cast interfaces are what a remote desktop server uses: a
    session that injects input, and a PipeWire stream of the monitor (PipeWire and its session
    manager run in the test session for it).
    """

    NAME = "mutter"
    RD = "org.gnome.Mutter.RemoteDesktop"
    SC = "org.gnome.Mutter.ScreenCast"
    BTN_LEFT = 0x110
    KEY_ALT_L, KEY_F4 = 0xFFE9, 0xFFC1

    def __init__(self, app_id):
        super().__init__(app_id)
        self._remote = None
        self._stream = None
        self._node = None
        self._window_origin = None  # on the monitor, of the window last pictured

    def _display_env(self):
        # What the client asks of the compositor is on its error output, for the application ID.
        return dict(super()._display_env(), WAYLAND_DEBUG="client")

    def _start_display(self):
        env = self._private_env()
        self._spawn("pipewire", ["pipewire"], stdout=subprocess.DEVNULL, env=env)
        self._spawn("wireplumber", ["wireplumber"], stdout=subprocess.DEVNULL, env=env)
        mutter = self._spawn(
            "mutter",
            ["mutter", "--headless", "--wayland", "--no-x11", "--virtual-monitor",
             f"{WIDTH}x{HEIGHT}", "--wayland-display", self.SOCKET],
            stdout=subprocess.DEVNULL, env=env)
        self._wait_ready(mutter, "mutter", self.RD, self.SC)
        self._start_remote_desktop()

    def _start_remote_desktop(self):
        bus = self.bus
        self._remote = bus.call(self.RD, "/org/gnome/Mutter/RemoteDesktop", self.RD,
                                "CreateSession")[0]
        session_id = bus.call(self.RD, self._remote, "org.freedesktop.DBus.Properties", "Get",
                              "ss", f"{self.RD}.Session", "SessionId")[0]
        cast = bus.call(self.SC, "/org/gnome/Mutter/ScreenCast", self.SC, "CreateSession",
                        "a{sv}", {"remote-desktop-session-id": GLib.Variant("s", session_id)})[0]
        # The monitor the program's window is placed on, without a pointer drawn in.
        self._stream = bus.call(self.SC, cast, f"{self.SC}.Session", "RecordMonitor", "sa{sv}",
                                "", {"cursor-mode": GLib.Variant("u", 0)})[0]
        context = GLib.MainContext()
        context.push_thread_default()
        try:
            nodes = []
            bus.connection.signal_subscribe(
                self.SC, f"{self.SC}.Stream", "PipeWireStreamAdded", self._stream, None,
                Gio.DBusSignalFlags.NONE, lambda *signal: nodes.append(signal[5].unpack()[0]))
            bus.call(self.RD, self._remote, f"{self.RD}.Session", "Start")

            def pause(seconds):
                # Until the signal comes, or the time is up.
                timer = GLib.timeout_source_new(max(1, int(seconds * 1000)))
                timer.set_callback(lambda *_: False)
                timer.attach(context)
                context.iteration(True)
                timer.destroy()

            self._node = wait_until(lambda: nodes and nodes[0], START_TIMEOUT,
                                    "mutter's screen cast to offer its PipeWire stream",
                                    pause=pause)
        finally:
            context.pop_thread_default()

    def close(self):
        # With its remote desktop session still going, mutter does not end when asked to.
        try:
            if self._remote and self.bus:
                self._remote_call("Stop", None)
        except GLib.Error:
            pass  # mutter is gone already
        finally:
            self._remote = None
            super().close()

    def check_window(self, app):
        requests = wait_until(lambda: self._toplevel_requests(app), START_TIMEOUT,
                              f"pid {app.pid} to name its window on the Wayland compositor")
        expect_window([(requests.get("set_app_id"), requests.get("set_title"))], app,
                      self.app_id)

    @staticmethod
    def _toplevel_requests(app):
        found = dict(re.findall(r'-> xdg_toplevel@\d+\.(set_app_id|set_title)\("([^"]*)"\)',
                                app.output()))
        return found if len(found) == 2 else None

    @staticmethod
    def _pointer_entries(app):
        return re.findall(r"wl_pointer@\d+\.enter\(", app.output())

    def _remote_call(self, method, signature, *args):
        self.bus.call(self.RD, self._remote, f"{self.RD}.Session", method, signature, *args)

    def close_window(self, app):
        # The key goes to the active window: make sure that is app's.
        app.pump.wait(app.window_active, START_TIMEOUT, f"{app.name}'s window to be active")
        for key, pressed in ((self.KEY_ALT_L, True), (self.KEY_F4, True), (self.KEY_F4, False),
                             (self.KEY_ALT_L, False)):
            self._remote_call("NotifyKeyboardKeysym", "ub", key, pressed)

    def _screen(self):
        """The monitor's picture, or None when no frame came in time (PipeWire's session
        manager may not have linked the reader yet: it is asked again)."""
        try:
            shot = subprocess.run(
                ["gst-launch-1.0", "-q", "pipewiresrc", f"path={self._node}", "num-buffers=1",
                 "!", "videoconvert", "!", "video/x-raw,format=BGRx", "!", "fdsink"],
                env=self.env(), capture_output=True, timeout=FRAME_TIMEOUT)
        except subprocess.TimeoutExpired:
            return None
        if shot.returncode != 0 or len(shot.stdout) != WIDTH * HEIGHT * 4:
            raise RuntimeError(f"the screen cast gave status {shot.returncode} and "
                               f"{len(shot.stdout)} bytes: {shot.stderr.decode(errors='replace')}")
        return picture.from_bytes(shot.stdout, WIDTH, HEIGHT, WIDTH * 4)

    def window_picture(self, app, at_least=(0, 0)):
        # The one window is what is lighter than the background. mutter zooms a window in as it
        # appears, so it is pictured once two pictures in a row agree and it is at least as large
        # as what it holds: on a busy machine two frames of the zoom can agree.
        last = []

        def settled():
            screen = self._screen()
            bounds = screen and screen.bounds_lighter_than(BACKGROUND)
            if not bounds:
                return None
            shown = (bounds, screen.crop(*bounds))
            whole = shown[1].width >= at_least[0] and shown[1].height >= at_least[1]
            agreed = whole and last and last[0] == shown
            last[:] = [shown]
            return agreed and shown

        bounds, shown = wait_until(settled, PICTURE_TIMEOUT,
                                   f"{app.name}'s window to settle on the monitor")
        self._window_origin = bounds[:2]
        return shown

    def close_from_title_bar(self, app, shown):
        # The close button is the title bar's last glyph on the right.
        band = range(4, min(shown.height, 28))
        dark = [(x, y) for y in band for x in range(shown.width) if shown.grey(x, y) < GLYPH]
        if not dark:
            raise AssertionError("the title bar shows nothing at all")
        rightmost = max(x for x, _ in dark)
        glyph = [(x, y) for x, y in dark if x > rightmost - 14]
        x = self._window_origin[0] + sum(x for x, _ in glyph) / len(glyph)
        y = self._window_origin[1] + sum(y for _, y in glyph) / len(glyph)
        entered = len(self._pointer_entries(app))
        self._remote_call("NotifyPointerMotionAbsolute", "sdd", self._stream, x, y)
        # mutter gives the window the pointer on its next frame; a press before that would go
        # nowhere.
        wait_until(lambda: len(self._pointer_entries(app)) > entered, START_TIMEOUT,
                   f"{app.name}'s window to have the pointer")
        for pressed in (True, False):
            self._remote_call("NotifyPointerButton", "ib", self.BTN_LEFT, pressed)


class KwinSession(_DesktopSession):
    """KDE's compositor on a virtual output, with its own (server-side) window decorations."""

    NAME = "kwin"
    KWIN = "org.kde.KWin"

    def _start_display(self):
        program = "/usr/bin/kwin_wayland"
        if not os.path.exists(program):
            raise CannotRunHere(f"{program} is not installed (package kwin-wayland)")
        argv = [program, "--virtual", "--no-lockscreen", "--no-global-shortcuts",
                "--no-kactivities", "--socket", self.SOCKET, "--width", str(WIDTH), "--height",
                str(HEIGHT)]
        # Scripts answer in the log; screenshots are for anyone on the session's bus.
        env = self._private_env(QT_LOGGING_RULES="kwin_scripting.debug=true",
                                KWIN_SCREENSHOT_NO_PERMISSION_CHECKS="1")
        try:
            kwin = self._spawn("kwin", argv, stdout=subprocess.DEVNULL, env=env)
        except PermissionError:
            # It carries a file capability (to raise its own limits) that a container may not
            # grant, and then exec is refused. The dynamic loader runs the same program without
            # it; kwin then needs telling that it is itself.
            loader = _interpreter(program)
            print(f"note: {program}'s file capabilities are refused here; run through {loader} "
                  f"without them")
            kwin = self._spawn("kwin", [loader] + argv, stdout=subprocess.DEVNULL,
                               env=dict(env, KWIN_FORCE_OWN_QPA="1"))
        self._wait_ready(kwin, "kwin_wayland", self.KWIN, "org.kde.KWin.ScreenShot2")

    def _script(self, body):
        """Runs a KWin script; returns what it passes to answer(). Scripts print to kwin's log,
        and that is where the answer is read."""
        token = uuid.uuid4().hex
        path = os.path.join(self.runtime_dir, f"{token}.js")
        with open(path, "w") as script:
            script.write(
                "function answer(value) { print('" + token + " ' + JSON.stringify(value)); }\n"
                + body)
        scripting = (self.KWIN, "/Scripting", "org.kde.kwin.Scripting")
        self.bus.call(*scripting, "loadScript", "ss", path, token)
        try:
            self.bus.call(*scripting, "start")
            log = os.path.join(self._logs, "kwin.log")

            def answered():
                with open(log, errors="replace") as lines:
                    found = re.search(f"{token} (.*)", lines.read())
                return found and (json.loads(found.group(1)),)  # an empty answer is one too

            return wait_until(answered, START_TIMEOUT, "a KWin script's answer")[0]
        finally:
            self.bus.call(*scripting, "unloadScript", "s", token)

    def _windows_of(self, pid, then):
        """Runs `then` as a KWin script with `windows` bound to the windows of process pid."""
        return self._script(
            f"var windows = workspace.clientList().filter(function (w) {{ return w.pid == {pid}; "
            f"}});\n{then}\n")

    def check_window(self, app):
        # A caption kwin shows twice is shown with " <2>" after it: the window's own is without.
        found = wait_until(lambda: self._windows_of(
            app.pid, "answer(windows.map(function (w) { "
                     "return [w.desktopFileName, w.caption.replace(/ <\\d+>$/, '')]; }));"),
            START_TIMEOUT, f"pid {app.pid}'s window on kwin")
        expect_window([tuple(window) for window in found], app, self.app_id)

    def close_window(self, app):
        expect_closed(self._windows_of(
            app.pid, "windows.forEach(function (w) { w.closeWindow(); }); "
                     "answer([windows.length]);")[0], app)

    def window_picture(self, app, at_least=(0, 0)):
        frames = self._windows_of(
            app.pid, "answer(windows.map(function (w) { var g = w.frameGeometry; "
                     "return [g.x, g.y, g.width, g.height]; }));")
        if len(frames) != 1:
            raise AssertionError(f"expected one window of pid {app.pid} on kwin, found {frames}")
        x, y, width, height = (round(value) for value in frames[0])
        read_end, write_end = os.pipe()
        try:
            fds = Gio.UnixFDList.new()
            handle = fds.append(write_end)
            os.close(write_end)
            write_end = -1
            # The frame's area of the screen: the window with the decoration kwin draws for it.
            shot = self.bus.call("org.kde.KWin.ScreenShot2", "/org/kde/KWin/ScreenShot2",
                                 "org.kde.KWin.ScreenShot2", "CaptureArea", "iiuua{sv}h", x, y,
                                 width, height, {}, handle, fds=fds)[0]
            del fds  # its copy of the write end, so the reader sees the end
            if shot.get("type") != "raw" or shot.get("format") not in (4, 5, 6):
                raise RuntimeError(f"kwin's screenshot is not 32-bit pixels: {shot}")
            data = _read_exactly(read_end, shot["stride"] * shot["height"], "kwin's screenshot")
        finally:
            os.close(read_end)
            if write_end >= 0:
                os.close(write_end)
        return picture.from_bytes(data, shot["width"], shot["height"], shot["stride"])


def _interpreter(program):
    """The dynamic loader an ELF program names (its PT_INTERP)."""
    with open(program, "rb") as elf:
        head = elf.read(64)
        if head[:4] != b"\x7fELF" or head[4] != 2:
            raise CannotRunHere(f"{program} is not a 64-bit ELF program")
        phoff, = struct.unpack_from("<Q", head, 32)
        entry_size, count = struct.unpack_from("<HH", head, 54)
        for index in range(count):
            elf.seek(phoff + index * entry_size)
            kind, _, offset, _, _, size = struct.unpack("<IIQQQQ", elf.read(40))
            if kind == 3:  # PT_INTERP
                elf.seek(offset)
                return elf.read(size).rstrip(b"\0").decode()
    raise CannotRunHere(f"{program} names no dynamic loader")
