# SPDX-License-Identifier: MIT
"""A private desktop session for one test: a display, a session bus and the accessibility bus.

Session's display is an X server (Xvfb); a WaylandSession's is a headless Wayland compositor,
where the program is a native Wayland client and no X display exists at all: WestonSession here,
GNOME's and KDE's compositors in desktops.py.

Everything started here, and everything those processes start, is ended when the session
closes. The harness makes itself a child subreaper first, so descendants orphaned on the way
(the bus launcher's daemon, a program that outlived its window) are re-parented to us and can
be found and ended by pid instead of lingering on a machine whose init does not reap.
"""

import ctypes
import os
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import time

import x11
from waiting import Timeout, wait_until

PR_SET_CHILD_SUBREAPER = 36
START_TIMEOUT = 10.0


def become_subreaper():
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER) failed")


def read_line(fd, timeout, what):
    """Reads from fd up to a newline, within timeout seconds; the writer may split its line."""
    deadline = time.monotonic() + timeout
    data = b""
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise Timeout(f"{what}: nothing complete within {timeout:.0f} s (got {data!r})")
        chunk = os.read(fd, 256)
        if not chunk:
            raise RuntimeError(f"{what}: closed its output before a full line (got {data!r})")
        data += chunk
    return data.decode().strip()


def descendants():
    """Pids whose parent chain leads to this process (read from /proc)."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat", "rb") as stat:
                    # The command name may hold spaces and parentheses: split after the last ')'.
                    fields = stat.read().rsplit(b")", 1)[1].split()
                parents[int(entry)] = int(fields[1])
            except (OSError, IndexError):
                pass
    found, frontier = [], [os.getpid()]
    while frontier:
        parent = frontier.pop()
        children = [pid for pid, ppid in parents.items() if ppid == parent]
        found += children
        frontier += children
    return found


def end_descendants():
    """Kills and reaps what is left below us; true once nothing is."""
    for pid in descendants():
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            break
        if pid == 0:
            break
    return not descendants()


class CannotRunHere(Exception):
    """Raised where a scenario needs what this kind of session, or this machine, lacks."""


class NeedsX(CannotRunHere):
    """Raised where a test reaches for X (its input, its windows) in a session without X."""


class Session:
    """Use as a context manager; env() is what programs and the AT-SPI client need."""

    NAME = "x11"

    def __init__(self):
        self.runtime_dir = None
        self.display = None
        self.bus_address = None
        self._procs = []
        self._logs = None

    def __enter__(self):
        become_subreaper()
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def env(self, **extra):
        env = dict(os.environ)
        # Nothing of the caller's own desktop may leak in.
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "DBUS_SESSION_BUS_ADDRESS",
                     "AT_SPI_BUS_ADDRESS", "QT_QPA_PLATFORM"):
            env.pop(name, None)
        env["XDG_RUNTIME_DIR"] = self.runtime_dir
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        env.update(self._display_env())
        env.update(extra)
        return env

    def _display_env(self):
        return {"DISPLAY": self.display}

    def check_window(self, app):
        """Checks what the display server knows of app's window; X tells nothing worth asking."""

    def close_window(self, app):
        """Asks app's window to close, as a window manager does when the user closes it."""
        window = x11.find_window(self.env(), app.pid, app.title, START_TIMEOUT)
        x11.request_close(self.display, window)

    def window_picture(self, app, at_least=(0, 0)):
        """app's window as it is on screen, with the decorations around it, once it is shown
        whole: at least `at_least` (width, height) in size."""
        raise CannotRunHere("this session has no way to picture a window with its decorations")

    def close_from_title_bar(self, app, picture):
        """Closes app's window through its title bar's close button, shown in `picture`; where
        the title bar is the compositor's own, through the compositor."""
        self.close_window(app)

    def _spawn(self, name, argv, **kwargs):
        log = open(os.path.join(self._logs, f"{name}.log"), "wb")
        proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stderr=log, **kwargs)
        log.close()
        self._procs.append(proc)
        return proc

    def _start(self):
        self._make_runtime_dir()
        self._start_display()
        self._start_buses()

    def _make_runtime_dir(self):
        # mkdtemp makes the directory 0700, which the program demands of its event's home.
        self.runtime_dir = tempfile.mkdtemp(prefix="quorlin-e2e-")
        self._logs = os.path.join(self.runtime_dir, "logs")
        os.mkdir(self._logs)

    def _start_display(self):
        read_end, write_end = os.pipe()
        try:
            self._spawn(
                "xvfb",
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                 "-nolisten", "tcp", "-noreset"],
                stdout=subprocess.DEVNULL,
                pass_fds=[write_end],
            )
            os.close(write_end)
            write_end = -1
            self.display = ":" + read_line(read_end, START_TIMEOUT, "Xvfb display number")
        finally:
            if write_end >= 0:
                os.close(write_end)
            os.close(read_end)

    def _start_buses(self):
        bus = self._spawn(
            "dbus",
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
            stdout=subprocess.PIPE,
            env=self.env(),
        )
        self.bus_address = read_line(bus.stdout.fileno(), START_TIMEOUT, "session bus address")
        bus.stdout.close()

        self._spawn("a11y-bus", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                    stdout=subprocess.DEVNULL, env=self.env())
        # Asking for the accessibility bus before the launcher owns its name would start a second
        # launcher through bus activation.
        wait_until(lambda: self._name_has_owner("org.a11y.Bus"), START_TIMEOUT,
                   "the accessibility bus launcher to own org.a11y.Bus", interval=0.02)
        self._spawn("registryd", ["/usr/libexec/at-spi2-registryd"],
                    stdout=subprocess.DEVNULL, env=self.env())

    def _name_has_owner(self, name):
        reply = subprocess.run(
            ["dbus-send", "--session", "--print-reply=literal", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", f"string:{name}"],
            env=self.env(), capture_output=True, text=True, timeout=START_TIMEOUT, check=True)
        return reply.stdout.split()[-1] == "true"

    def close(self):
        # Programs first, then the infrastructure in reverse order of starting.
        for proc in reversed(self._procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait(timeout=5)
        self._procs.clear()
        # What the bus launcher and friends started on their own is ours too, thanks to the
        # subreaper flag.
        wait_until(end_descendants, 5, "leftover descendant processes to end", interval=0.01)
        if self.runtime_dir:
            shutil.rmtree(self.runtime_dir, ignore_errors=True)
            self.runtime_dir = None

    def log_tail(self, lines=20):
        """The last lines of each helper's error output, for a failure message."""
        out = []
        if not self._logs or not os.path.isdir(self._logs):
            return ""
        for name in sorted(os.listdir(self._logs)):
            with open(os.path.join(self._logs, name), "rb") as log:
                tail = log.read().decode(errors="replace").splitlines()[-lines:]
            if tail:
                out.append(f"--- {name}\n" + "\n".join(tail))
        return "\n".join(out)


class WaylandSession(Session):
    """The same session with a headless Wayland compositor as its display, and no X server.

    Programs find the compositor as on a Wayland desktop (WAYLAND_DISPLAY, XDG_SESSION_TYPE) and
    choose their toolkit's Wayland support themselves. Each compositor tells in its own way which
    windows a process has and their application ID, which is how we know the program really is
    a Wayland client whose window names its desktop entry.
    """

    SOCKET = "wayland-0"

    def __init__(self, app_id):
        super().__init__()
        self.app_id = app_id

    def _display_env(self):
        return {"WAYLAND_DISPLAY": self.SOCKET, "XDG_SESSION_TYPE": "wayland"}


class WestonSession(WaylandSession):
    """Headless weston as the display. It has no input devices, so `control_module`, loaded
    into the compositor, does what the desktop would do for a user: closing a window sends it the
    compositor's close request, as a close key or a taskbar's Close does. The module also lists a
    process's windows with their application IDs.
    """

    NAME = "weston"

    def __init__(self, control_module, app_id):
        super().__init__(app_id)
        self.control_module = control_module
        self._control_path = None

    def _start_display(self):
        self._control_path = os.path.join(self.runtime_dir, "window-control")
        config = os.path.join(self.runtime_dir, "weston.ini")
        with open(config, "w") as ini:
            # The on-screen keyboard is one more client that no test uses.
            ini.write("[input-method]\npath=\n")
        env = self.env(WINDOW_CONTROL_SOCKET=self._control_path)
        del env["WAYLAND_DISPLAY"], env["XDG_SESSION_TYPE"]
        weston = self._spawn(
            "weston",
            ["weston", "--backend=headless-backend.so", f"--socket={self.SOCKET}",
             f"--config={config}", "--idle-time=0", f"--modules={self.control_module}"],
            stdout=subprocess.DEVNULL, env=env)
        wayland_socket = os.path.join(self.runtime_dir, self.SOCKET)

        def ready():
            if weston.poll() is not None:
                raise RuntimeError(f"weston exited with {weston.returncode}\n{self.log_tail()}")
            return os.path.exists(wayland_socket) and os.path.exists(self._control_path)

        wait_until(ready, START_TIMEOUT, "weston to open its sockets", interval=0.01)

    def _ask_compositor(self, request):
        with socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM) as sock:
            sock.bind("")  # an address of our own, for the reply
            sock.settimeout(START_TIMEOUT)
            sock.sendto(request.encode(), self._control_path)
            reply = sock.recv(65536).decode()
        if reply.startswith("error"):
            raise RuntimeError(f"the compositor's window control: {request!r}: {reply.strip()}")
        return reply.splitlines()

    def windows(self, pid):
        """(application ID, title) of each window pid has on the compositor's screen."""
        return [tuple(line.split("\t", 1)) for line in self._ask_compositor(f"list {pid}")]

    def check_window(self, app):
        # The compositor maps the window on its first frame, which may come after the
        # accessibility bus has shown it.
        found = wait_until(lambda: self.windows(app.pid), START_TIMEOUT,
                           f"pid {app.pid} to show a window on the Wayland compositor")
        expect_window(found, app, self.app_id)

    def close_window(self, app):
        asked = int(self._ask_compositor(f"close {app.pid}")[0])
        expect_closed(asked, app)


def expect_window(found, app, app_id):
    """`found` is what the compositor knows of app's windows: (application ID, title) each."""
    if found != [(app_id, app.title)]:
        raise AssertionError(
            f"pid {app.pid}'s windows on the Wayland compositor (application ID, title): "
            f"{found}; expected one {app.title!r} whose application ID {app_id!r} names the "
            f"desktop entry")


def expect_closed(asked, app):
    if asked != 1:
        raise AssertionError(f"expected one window of pid {app.pid} to close on the Wayland "
                             f"compositor, it had {asked}")
