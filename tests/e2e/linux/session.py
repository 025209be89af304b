"""A private desktop session for one test: Xvfb, a session bus and the accessibility bus.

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
import subprocess
import tempfile
import time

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


class Session:
    """Use as a context manager; env() is what programs and the AT-SPI client need."""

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
        env.update(
            DISPLAY=self.display,
            DBUS_SESSION_BUS_ADDRESS=self.bus_address,
            XDG_RUNTIME_DIR=self.runtime_dir,
        )
        # Nothing of the caller's own desktop may leak in.
        for name in ("WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS", "QT_QPA_PLATFORM"):
            env.pop(name, None)
        env.update(extra)
        return env

    def _spawn(self, name, argv, **kwargs):
        log = open(os.path.join(self._logs, f"{name}.log"), "wb")
        proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stderr=log, **kwargs)
        log.close()
        self._procs.append(proc)
        return proc

    def _start(self):
        # mkdtemp makes the directory 0700, which the program demands of its event's home.
        self.runtime_dir = tempfile.mkdtemp(prefix="quorlin-e2e-")
        self._logs = os.path.join(self.runtime_dir, "logs")
        os.mkdir(self._logs)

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

        env = self.env()
        env.pop("DBUS_SESSION_BUS_ADDRESS")
        bus = self._spawn(
            "dbus",
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
            stdout=subprocess.PIPE,
            env=env,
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
