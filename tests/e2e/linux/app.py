# SPDX-License-Identifier: MIT
"""One running copy of the program, seen and driven through AT-SPI as an assistive tool would.

Import this only after the session's environment is os.environ: the AT-SPI client library
connects to the buses it finds there.
"""

import os
import select
import subprocess
import threading
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import GLib  # noqa: E402
import pyatspi  # noqa: E402

import x11  # noqa: E402
from session import NeedsX  # noqa: E402
from waiting import Timeout, wait_until  # noqa: E402

TITLE = "FrmMain"
FIND_TIMEOUT = 10.0


class EventPump:
    """Receives AT-SPI events on the default GLib context, so waits wake up when one arrives."""

    def __init__(self):
        self._context = GLib.MainContext.default()
        # Nothing to do with an event but to have been woken by it: the waits look for themselves.
        pyatspi.Registry.registerEventListener(
            lambda event: None, "object:state-changed", "object:text-changed")

    def pause(self, seconds):
        """Returns after `seconds`, or earlier once something was dispatched."""
        expired = []

        def expire():
            expired.append(True)
            return False  # once

        timer = GLib.timeout_add(max(1, int(seconds * 1000)), expire)
        self._context.iteration(True)
        if not expired:
            GLib.source_remove(timer)
        while self._context.pending():
            self._context.iteration(False)

    def wait(self, condition, timeout, what):
        return wait_until(condition, timeout, what, interval=0.02, pause=self.pause)


def _state(accessible):
    # States are cached client-side and kept up to date by events; ask the program itself.
    accessible.clear_cache()
    return accessible.getState()


class App:
    def __init__(self, session, command, pump, name="app", **env):
        self.session = session
        self.pump = pump
        self.name = name
        self.title = TITLE
        self._log_path = os.path.join(session.runtime_dir, "logs", f"{name}.log")
        with open(self._log_path, "wb") as log:
            self.proc = subprocess.Popen(
                command, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                env=session.env(QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", **env))
        self.pid = self.proc.pid
        # Watched from the start, so the time it ends is exact however late a test asks. Opened
        # before anything can reap the child.
        self._ended = threading.Event()
        self.ended_at = None
        threading.Thread(target=self._watch_exit, args=(os.pidfd_open(self.pid),),
                         daemon=True).start()
        try:
            self._find_controls()
            session.check_window(self)
        except BaseException:
            self.kill()
            raise

    def _watch_exit(self, pidfd):
        try:
            select.select([pidfd], [], [])
            self.ended_at = time.monotonic()
        finally:
            os.close(pidfd)
            self._ended.set()

    def _find_controls(self):
        self.window = self.pump.wait(self._find_window, FIND_TIMEOUT,
                                     f"{self.name}'s window {TITLE!r} (pid {self.pid}) on AT-SPI")
        texts = [c for c in self.window if c.getRole() == pyatspi.ROLE_TEXT]
        multi = [t for t in texts if _state(t).contains(pyatspi.STATE_MULTI_LINE)]
        single = [t for t in texts if t not in multi]
        buttons = [c for c in self.window
                   if c.getRole() == pyatspi.ROLE_PUSH_BUTTON and c.name == "Count"]
        if (len(multi), len(single), len(buttons)) != (1, 1, 1):
            raise AssertionError(
                f"{self.name}: expected one log, one number box and a 'Count' button, found "
                f"{[(c.getRoleName(), c.name) for c in self.window]}")
        self.memo, self.edit, self.button = multi[0], single[0], buttons[0]

    def _find_window(self):
        if self.proc.poll() is not None:
            raise AssertionError(f"{self.name} exited with {self.proc.returncode} before its "
                                 f"window appeared\n{self.output()}")
        desktop = pyatspi.Registry.getDesktop(0)
        for application in desktop:
            if application is None or application.get_process_id() != self.pid:
                continue
            for child in application:
                if child.getRole() == pyatspi.ROLE_FRAME and child.name == TITLE:
                    # The controls come with the window, but not necessarily in the same breath.
                    if child.childCount >= 3:
                        return child
        return None

    # -- reading and writing -----------------------------------------------------------------

    def edit_text(self):
        return self.edit.queryText().getText(0, -1)

    def set_edit_text(self, text):
        if not self.edit.queryEditableText().setTextContents(text):
            raise AssertionError(f"{self.name}: the number box refused the text {text!r}")

    def type_at_end_of_log(self, text):
        """Types text after the log's last line break, as a user may: the log is editable."""
        end = self.memo.queryText().characterCount
        if not self.memo.queryEditableText().insertText(end, text, len(text)):
            raise AssertionError(f"{self.name}: the log refused the text {text!r}")

    def memo_lines(self):
        # Every line the log holds ends in a line break; the caret's empty line after the last is
        # not a line of the log.
        return self.memo.queryText().getText(0, -1).splitlines()

    def button_sensitive(self):
        state = _state(self.button)
        return state.contains(pyatspi.STATE_SENSITIVE) and state.contains(pyatspi.STATE_ENABLED)

    def focused(self):
        """Which of the window's parts has the keyboard focus: "log", "number box", "Count",
        "window" (none of its controls) or None."""
        parts = (("log", self.memo), ("number box", self.edit), ("Count", self.button),
                 ("window", self.window))
        for name, accessible in parts:
            if _state(accessible).contains(pyatspi.STATE_FOCUSED):
                return name
        return None

    def window_active(self):
        """True while the window is the one the keyboard goes to."""
        return _state(self.window).contains(pyatspi.STATE_ACTIVE)

    def window_showing(self):
        # Also false once the process has gone: the bus then answers with no states.
        return _state(self.window).contains(pyatspi.STATE_SHOWING)

    def press_count(self):
        """Presses Count the way a screen reader does; returns the time the press was made."""
        action = self.button.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        if "Press" not in names:
            raise AssertionError(f"{self.name}: Count offers no 'Press' action (has {names}); "
                                 f"a disabled button offers none")
        pressed_at = time.monotonic()
        if not action.doAction(names.index("Press")):
            raise AssertionError(f"{self.name}: the 'Press' action of Count failed")
        return pressed_at

    # -- waiting -----------------------------------------------------------------------------

    def wait_memo(self, expected, timeout, what=None):
        """Waits until the log reads exactly `expected` (a list of lines)."""
        try:
            return self.pump.wait(lambda: self.memo_lines() == expected, timeout,
                                  what or f"{self.name}'s log to read {expected}")
        except Timeout as error:
            raise Timeout(f"{error}; it reads {self.memo_lines()}") from None

    def wait_button(self, sensitive, timeout):
        word = "enabled" if sensitive else "disabled"
        return self.pump.wait(lambda: self.button_sensitive() == sensitive, timeout,
                              f"{self.name}'s Count button to be {word}")

    def wait_exit(self, timeout):
        """Waits for the process to end; returns the time it ended."""
        if not self._ended.wait(timeout):
            raise Timeout(f"{self.name} (pid {self.pid}) still running {timeout:g} s after "
                          f"being asked to close")
        self.proc.wait(timeout=5)
        return self.ended_at

    # -- closing -----------------------------------------------------------------------------

    def x_window(self):
        if not self.session.display:
            raise NeedsX(f"{self.name}'s X window is wanted, and this session has no X display")
        return x11.find_window(self.session.env(), self.pid, TITLE, FIND_TIMEOUT)

    def close(self):
        """Closes the window as a user does with the title bar's close box."""
        self.session.close_window(self)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(timeout=5)

    def output(self):
        with open(self._log_path, "rb") as log:
            return log.read().decode(errors="replace")
