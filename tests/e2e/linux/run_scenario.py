#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Black-box scenarios for the real program on Linux:

    run_scenario.py [--wayland MODULE | --desktop mutter|kwin] [--app-id ID] [--pictures DIR]
                    [--emulator=WORD ...] PROGRAM SCENARIO

A scenario gets a session of its own (display, buses, runtime directory, so its copies share the
wake event with nobody else), drives the window through AT-SPI and prints what it measured. One
scenario per process: the AT-SPI client stays bound to the buses it first connected to. The
display is Xvfb, or a headless Wayland compositor: weston with --wayland (see
session.WestonSession), GNOME's or KDE's with --desktop (see desktops). A scenario that needs
what its session lacks (X input, a way to picture the window) exits with SKIP_STATUS there. A
program built for another machine runs under the emulator named word by word with --emulator
(user-mode emulation keeps the program's process: its pid is the window's).
"""

import argparse
import glob
import math
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

sys.dont_write_bytecode = True  # tests leave the source tree as they found it
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import x11  # noqa: E402
from desktops import KwinSession, MutterSession  # noqa: E402
from session import CannotRunHere, NeedsX, Session, WestonSession  # noqa: E402
from waiting import Timeout  # noqa: E402

SKIP_STATUS = 77
RUN_TIMEOUT = 10.0  # a run of 100 takes a tenth of a second; this is for loaded machines
STARTED = "线程启动..."


def run_lines(num):
    return [STARTED, f"Num:{num}", f"Sum:{num * (num + 1) // 2}"]


def expect(actual, expected, what):
    if actual != expected:
        raise AssertionError(f"{what}: expected {expected!r}, got {actual!r}")


class Context:
    def __init__(self, session, command, app_module, pictures):
        self.session = session
        self.pictures = pictures
        self.command = command
        self.app_module = app_module
        self.pump = app_module.EventPump()
        self.apps = []
        self.timings = []

    def start(self, name, command=None, **env):
        began = time.monotonic()
        app = self.app_module.App(self.session, command or self.command, self.pump, name, **env)
        self.apps.append(app)
        self.note(f"{name} window found", time.monotonic() - began)
        return app

    def require_x11(self):
        env = self.session.env()
        if not env.get("DISPLAY") or env.get("WAYLAND_DISPLAY"):
            raise NeedsX("drives the window through X input")

    def note(self, what, seconds):
        self.timings.append(f"{what} {seconds:.3f} s")

    def close(self):
        for app in self.apps:
            app.kill()


SCENARIOS = {}


def scenario(function):
    SCENARIOS[function.__name__] = function
    return function


@scenario
def count_to_preset(ctx):
    """The preset number, one press, the button held back until the sum is in."""
    app = ctx.start("app")
    expect(app.edit_text(), "100", "the number box at start")
    expect(app.memo_lines(), ["memMsg"], "the log at start")
    expect(app.button_sensitive(), True, "Count at start")

    pressed = app.press_count()
    app.wait_button(False, RUN_TIMEOUT)
    ctx.note("press to Count disabled", time.monotonic() - pressed)
    app.wait_button(True, RUN_TIMEOUT)
    ctx.note("press to Count enabled again", time.monotonic() - pressed)
    # Count comes back only after the last line, so the whole run is there already.
    expect(app.memo_lines(), ["memMsg"] + run_lines(100), "the log when Count is enabled again")


@scenario
def count_unreadable_number(ctx):
    """Text that is no number counts to 0."""
    app = ctx.start("app")
    app.set_edit_text("abc")
    expect(app.edit_text(), "abc", "the number box after typing")
    app.press_count()
    app.wait_memo(["memMsg"] + run_lines(0), RUN_TIMEOUT)
    app.wait_button(True, RUN_TIMEOUT)
    expect(app.edit_text(), "abc", "the number box after the run")


@scenario
def two_copies_share_the_wake(ctx):
    """A press in one copy runs the other copy's worker too, with that copy's own number."""
    first = ctx.start("first")
    second = ctx.start("second")

    first.press_count()
    first.wait_memo(["memMsg"] + run_lines(100), RUN_TIMEOUT)
    # Count was never pressed in the second copy: its worker still has the number it began with,
    # whatever its box shows.
    second.wait_memo(["memMsg"] + run_lines(0), RUN_TIMEOUT)
    expect(second.button_sensitive(), True, "second copy's Count (never pressed there)")

    second.set_edit_text("7")
    second.press_count()
    second.wait_memo(["memMsg"] + run_lines(0) + run_lines(7), RUN_TIMEOUT)
    first.wait_memo(["memMsg"] + run_lines(100) * 2, RUN_TIMEOUT)
    second.wait_button(True, RUN_TIMEOUT)
    expect(first.button_sensitive(), True, "first copy's Count after the second's press")


@scenario
def typed_text_then_count(ctx):
    """Text typed after the log's last line stays a line of its own; the run's lines follow."""
    app = ctx.start("app")
    app.type_at_end_of_log("hello")
    expect(app.memo_lines(), ["memMsg", "hello"], "the log after typing")
    app.set_edit_text("3")
    app.press_count()
    app.wait_memo(["memMsg", "hello"] + run_lines(3), RUN_TIMEOUT)
    app.wait_button(True, RUN_TIMEOUT)


@scenario
def no_display(ctx):
    """Without a display the program says so in one line and ends with status 1, no abort, also
    where a platform is found but cannot start; where only Wayland is offered and Qt's Wayland
    platform is missing, the line names its package."""
    unserved = next(f":{n}" for n in range(4000, 5000)
                    if not os.path.exists(f"/tmp/.X11-unix/X{n}"))
    wayland = {"WAYLAND_DISPLAY": "no-compositor-here"}
    with tempfile.TemporaryDirectory() as lacking:
        cases = {
            "no display variables": ({}, ctx.command, False),
            "a display nobody serves": ({"DISPLAY": unserved}, ctx.command, False),
            "Wayland with no compositor": (dict(wayland, QT_QPA_PLATFORM="wayland"), ctx.command,
                                           False),
        }
        # The plugin folder is this machine's: an emulated program's Qt has its own elsewhere.
        if len(ctx.command) == 1:
            cases["Wayland without Qt's Wayland platform"] = (
                wayland, [without_wayland_platform(ctx.command[0], lacking)], True)
        # eglfs draws straight onto a DRM device: where there is one it may well open.
        if not glob.glob("/dev/dri/card*"):
            cases["eglfs with no DRM device"] = ({"QT_QPA_PLATFORM": "eglfs"}, ctx.command, False)
        for label, (variables, command, names_package) in cases.items():
            env = ctx.session.env()
            for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
                env.pop(name, None)
            env.update(variables)
            # A runtime directory of its own: Qt looks for a compositor's default socket in it,
            # and a Wayland session's compositor has one there.
            with tempfile.TemporaryDirectory() as runtime:
                env["XDG_RUNTIME_DIR"] = runtime
                began = time.monotonic()
                done = subprocess.run(command, env=env, stdin=subprocess.DEVNULL,
                                      capture_output=True, timeout=RUN_TIMEOUT)
            ctx.note(label, time.monotonic() - began)
            errors = done.stderr.decode(errors="replace").splitlines()
            what = f"{label}: status {done.returncode}, stderr {errors}"
            if done.returncode != 1 or len(errors) != 1 or done.stdout:
                raise AssertionError(f"{what}; expected status 1 and one line on stderr")
            for word in ("no display could be opened", "DISPLAY", "WAYLAND_DISPLAY",
                         "QT_QPA_PLATFORM"):
                if word not in errors[0]:
                    raise AssertionError(f"{what}; the line does not say {word!r}")
            if ("install qt6-wayland" in errors[0]) != names_package:
                raise AssertionError(f"{what}; the line should {'' if names_package else 'not '}"
                                     f"name qt6-wayland")


# Started as "sh FULL_RUNTIME_WRAPPER DIR COMMAND..." in a mount namespace of its own: a tmpfs
# over DIR, filled to the brim, becomes the runtime directory, and the program replaces the
# shell, keeping its pid. A compositor's socket named relative to the old directory is kept.
FULL_RUNTIME_WRAPPER = """set -e
mount -t tmpfs -o size=64k,mode=0700 tmpfs "$1"
dd if=/dev/zero of="$1/filler" bs=4k 2>/dev/null || true
case "$WAYLAND_DISPLAY" in
  ""|/*) ;;
  *) export WAYLAND_DISPLAY="$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ;;
esac
export XDG_RUNTIME_DIR="$1"
shift
exec "$@"
"""


@scenario
def full_runtime_directory(ctx):
    """With no byte free in the runtime directory the window still opens and counts, on its
    private wake event, ends cleanly and leaves no event file there."""
    unshare = ["unshare", "--mount"] + ([] if os.geteuid() == 0 else ["--map-root-user"])
    probe = subprocess.run(unshare + ["true"], capture_output=True, text=True)
    if probe.returncode != 0:
        raise CannotRunHere(f"no private mount namespace here: {probe.stderr.strip()}")
    with tempfile.TemporaryDirectory() as folder:
        full = os.path.join(folder, "full")
        os.mkdir(full)
        wrapper = os.path.join(folder, "in-a-full-runtime-dir")
        with open(wrapper, "w") as script:
            argv = unshare + ["sh", "-c", FULL_RUNTIME_WRAPPER, "sh", full] + ctx.command
            script.write(f"#!/bin/sh\nexec {shlex.join(argv)}\n")
        os.chmod(wrapper, 0o700)
        app = ctx.start("app", command=[wrapper])
        # Seen through the program's own root, in its namespace.
        seen = os.path.join(f"/proc/{app.pid}/root", full.lstrip("/"))
        expect(sorted(os.listdir(seen)), ["filler"], "the full runtime directory at start")
        expect(os.statvfs(seen).f_bavail, 0, "free blocks in the runtime directory")
        app.press_count()
        app.wait_memo(["memMsg"] + run_lines(100), RUN_TIMEOUT)
        app.wait_button(True, RUN_TIMEOUT)
        expect(sorted(os.listdir(seen)), ["filler"], "the full runtime directory after a count")
        app.close()
        app.wait_exit(10.0)
        expect_clean_exit(app)


def without_wayland_platform(exe, folder):
    """A copy of the program in `folder` that sees Qt's plugins as a system without qt6-wayland
    has them: its qt.conf names a copy of the plugin folder less the Wayland platforms."""
    installed = subprocess.run(["qtpaths6", "--query", "QT_INSTALL_PLUGINS"], check=True,
                               capture_output=True, text=True).stdout.strip()
    plugins = os.path.join(folder, "plugins")
    for kind in os.listdir(installed):
        os.makedirs(os.path.join(plugins, kind))
        for plugin in os.listdir(os.path.join(installed, kind)):
            if not (kind == "platforms" and "wayland" in plugin):
                os.symlink(os.path.join(installed, kind, plugin),
                           os.path.join(plugins, kind, plugin))
    with open(os.path.join(folder, "qt.conf"), "w") as conf:
        conf.write(f"[Paths]\nPlugins={plugins}\n")
    copy = os.path.join(folder, os.path.basename(exe))
    shutil.copy2(exe, copy)  # Qt reads qt.conf beside the program's real file
    return copy


# The main window's layout, in pixels at 96 dpi: its client area and each control's
# (left, top, width, height).
CLIENT = (350, 325)
LAYOUT = {"number box": (24, 24, 121, 21), "Count": (200, 40, 75, 25),
          "log": (8, 128, 334, 193)}
COUNT_CENTRE = (200 + 75 // 2, 40 + 25 // 2)


@scenario
def keyboard_after_a_press(ctx):
    """After Count is pressed, by key or mouse, no key goes astray while it is disabled, and
    Count has the focus again when it is back: Tab, Space, wait, Space runs the loop."""
    ctx.require_x11()
    count = 1000  # a run of at least 1 s: time for keys while Count is disabled
    app = ctx.start("app")
    app.set_edit_text(str(count))
    env, window = ctx.session.env(), app.x_window()
    x11.focus(env, window)
    app.pump.wait(lambda: app.focused() == "log", RUN_TIMEOUT, "the log to have the focus")
    x11.keys(env, "Tab")
    app.pump.wait(lambda: app.focused() == "Count", RUN_TIMEOUT, "Tab to reach Count")

    def run_once(how, press):
        press()
        app.wait_button(False, RUN_TIMEOUT)
        resting = app.focused()
        if resting in ("log", "number box"):
            raise AssertionError(f"after {how} the focus went to the {resting}")
        # Keys that would replace a selected number, or type into the log.
        x11.keys(env, "space", "7", "Return")
        if app.button_sensitive():
            raise AssertionError(f"the run was over before the keys after {how} were typed")
        app.wait_button(True, count / 1000 + RUN_TIMEOUT)
        app.pump.wait(lambda: app.focused() == "Count", RUN_TIMEOUT,
                      f"Count to have the focus again after {how}")

    run_once("Space", lambda: x11.keys(env, "space"))
    x11.keys(env, "Tab")  # away to the number box, so the click has to bring focus to Count
    app.pump.wait(lambda: app.focused() == "number box", RUN_TIMEOUT, "Tab to the number box")
    run_once("a mouse click", lambda: x11.click(env, window, *COUNT_CENTRE))
    x11.keys(env, "space")
    app.wait_memo(["memMsg"] + run_lines(count) * 3, count / 1000 + RUN_TIMEOUT)
    app.wait_button(True, RUN_TIMEOUT)
    expect(app.edit_text(), str(count), "the number box after three runs")


def scaled(pixels, scale):
    return math.floor(pixels * scale + 0.5)


# Borders and outlines are darker than this, the window's face and the controls' fills lighter.
DARK = 215
# The core of a letter is darker than this.
INK = 100


def border_faults(picture, name, bounds, scale):
    """What is wrong with a control's place and frame in the picture: each of its four edges must
    show a border within a scaled pixel of where the scaled layout puts it, and nothing dark just
    outside."""
    left, top = scaled(bounds[0], scale), scaled(bounds[1], scale)
    right, bottom = scaled(bounds[0] + bounds[2], scale), scaled(bounds[1] + bounds[3], scale)
    band = math.ceil(scale)
    # The middle of each edge: corners may be rounded.
    rows = range(top + (bottom - top) // 5, bottom - (bottom - top) // 5)
    cols = range(left + (right - left) // 5, right - (right - left) // 5)
    edges = {
        "left": ([(x, y) for x in range(left, left + band)] for y in rows),
        "right": ([(x, y) for x in range(right - band, right)] for y in rows),
        "top": ([(x, y) for y in range(top, top + band)] for x in cols),
        "bottom": ([(x, y) for y in range(bottom - band, bottom)] for x in cols),
    }
    outside = {"left": [(left - 1, y) for y in rows], "right": [(right, y) for y in rows],
               "top": [(x, top - 1) for x in cols], "bottom": [(x, bottom) for x in cols]}
    faults = []
    for edge, crossings in edges.items():
        gaps = [pixels[0] for pixels in crossings
                if not any(picture.grey(x, y) < DARK for x, y in pixels)]
        if gaps:
            faults.append(f"{name}: no {edge} border at {len(gaps)} places, first at {gaps[0]}")
        beyond = [p for p in outside[edge] if picture.grey(*p) < DARK]
        if beyond:
            faults.append(f"{name}: something dark beyond its {edge} edge, at {beyond[0]}")
    return faults


# The log's scroll bar is narrower than this, in layout pixels.
SCROLL_BAR_WIDEST = 20


def scroll_bar_faults(picture, bounds, scale):
    """What is wrong with the frame of the scroll bar at the right of the log: a line down its
    left edge, and the log's top and bottom borders running on above and below it (its right
    edge is the log's)."""
    left, top = scaled(bounds[0], scale), scaled(bounds[1], scale)
    right, bottom = scaled(bounds[0] + bounds[2], scale), scaled(bounds[1] + bounds[3], scale)
    band = math.ceil(scale)
    # Between the arrows: the middle of the bar's height.
    rows = range(top + (bottom - top) // 5, bottom - (bottom - top) // 5)
    reach = range(max(left, right - band - scaled(SCROLL_BAR_WIDEST, scale)), right - band)
    lines = [x for x in reach if all(picture.grey(x, y) < DARK for y in rows)]
    if not lines:
        gaps = sum(1 for y in rows if not any(picture.grey(x, y) < DARK for x in reach))
        return [f"log: no line down the scroll bar's left edge within {reach.start}..{reach.stop}"
                f" (no dark pixel at all in {gaps} of its {len(rows)} rows)"]
    faults = []
    for edge, ys in (("top", range(top, top + band)), ("bottom", range(bottom - band, bottom))):
        gaps = [x for x in range(lines[-1], right - band)  # the corners may be rounded
                if not any(picture.grey(x, y) < DARK for y in ys)]
        if gaps:
            faults.append(f"log: no {edge} border over the scroll bar at {len(gaps)} places, "
                          f"first at x {gaps[0]}")
    return faults


@scenario
def scales_with_the_screen(ctx):
    """At 1x, 1.25x, 1.5x and 2x, set as desktops do (Xft.dpi) or by hand (QT_SCALE_FACTOR,
    QT_SCREEN_SCALE_FACTORS), the client area and every control keep the layout's proportions,
    and every border is drawn, the scroll bar's too. Each scale is pictured."""
    ctx.require_x11()
    # A window manager that keeps to the size hints: at 1.5x it once made the window 524 wide.
    # Its cache and settings in the session's directory, which goes with the session.
    home = ctx.session.runtime_dir
    subprocess.Popen(["openbox"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL,
                     env=ctx.session.env(XDG_CACHE_HOME=os.path.join(home, "cache"),
                                         XDG_CONFIG_HOME=os.path.join(home, "config"),
                                         XDG_DATA_HOME=os.path.join(home, "data")))
    # A window mapped while the manager starts may be lost between the two.
    ctx.pump.wait(lambda: x11.window_manager_running(ctx.session.display), RUN_TIMEOUT,
                  "the window manager to start")
    # (label, Xft.dpi, environment, the scale it makes)
    cases = [("1x", 96, {}, 1), ("1.25x", 120, {}, 1.25), ("1.5x", 144, {}, 1.5),
             ("2x", 192, {}, 2),
             ("QT_SCALE_FACTOR 1.25", 96, {"QT_SCALE_FACTOR": "1.25"}, 1.25),
             ("QT_SCALE_FACTOR 1.5", 96, {"QT_SCALE_FACTOR": "1.5"}, 1.5),
             ("QT_SCREEN_SCALE_FACTORS 1.25", 96, {"QT_SCREEN_SCALE_FACTORS": "1.25"}, 1.25),
             ("QT_SCREEN_SCALE_FACTORS 1.5", 96, {"QT_SCREEN_SCALE_FACTORS": "1.5"}, 1.5),
             # By the screen's name, which Xvfb's only output has
             ("QT_SCREEN_SCALE_FACTORS screen=1.25", 96,
              {"QT_SCREEN_SCALE_FACTORS": "screen=1.25"}, 1.25)]
    for label, dpi, env, scale in cases:
        x11.set_resources(ctx.session.display, f"Xft.dpi:\t{dpi}\n")
        app = ctx.start(f"app at {label}", **env)

        def managed_window():
            try:
                window = app.x_window()
            except AssertionError:
                return None  # not shown yet: the window manager maps it
            return window if x11.managed(ctx.session.display, window) else None

        window = app.pump.wait(managed_window, RUN_TIMEOUT, "the window manager to show the window")
        size = tuple(scaled(pixels, scale) for pixels in CLIENT)
        faults = []

        def drawn():
            # Looked at until the first frame is all there.
            picture = x11.grab(ctx.session.display, window)
            faults[:] = [f"client area {picture.width}x{picture.height}, expected "
                         f"{size[0]}x{size[1]}"] if (picture.width, picture.height) != size else []
            for name, bounds in LAYOUT.items():
                if not faults:
                    faults.extend(border_faults(picture, name, bounds, scale))
            if not faults:
                faults.extend(scroll_bar_faults(picture, LAYOUT["log"], scale))
            return not faults

        try:
            app.pump.wait(drawn, RUN_TIMEOUT, f"the window drawn to scale at {label}")
        except Timeout as error:
            raise AssertionError(f"{error}: {'; '.join(faults)}") from None
        finally:
            # Looked at by a person: what a fault above means is plain in it.
            name = f"{ctx.session.NAME}-scale-{label.replace(' ', '-')}.png"
            path = os.path.join(ctx.pictures, name)
            os.makedirs(ctx.pictures, exist_ok=True)
            x11.grab(ctx.session.display, window).save_png(path)
        app.kill()


def expect_clean_exit(app):
    code = app.proc.returncode
    if code != 0:
        how = f"signal {signal.Signals(-code).name}" if code < 0 else f"status {code}"
        raise AssertionError(f"{app.name} ended by {how} after its window was closed")


@scenario
def close_during_run(ctx):
    """Closing hides the window at once; the process lives until its run is over."""
    count = 3000  # at least 1 ms per addend: at least 3 s
    app = ctx.start("app")
    app.set_edit_text(str(count))
    pressed = app.press_count()
    app.wait_memo(["memMsg", STARTED, f"Num:{count}"], RUN_TIMEOUT, "the run to begin")

    closed = time.monotonic()
    app.close()
    # Asked of the closing window itself: it answers while it waits for its run, as a screen
    # reader needs (a question it left unanswered would stall one until the run is over).
    app.pump.wait(lambda: not app.window_showing(), RUN_TIMEOUT, "the window to hide")
    hidden = time.monotonic()
    ctx.note("close to window hidden", hidden - closed)

    # Judged by when the process really ended, not by when we looked: a slow look must not
    # pass for an early end, nor an early end be missed.
    least = count / 1000
    ended = app.wait_exit(least + 30)
    ctx.note("press to process end", ended - pressed)
    if ended - pressed < least:
        raise AssertionError(f"the process ended {ended - pressed:.3f} s after the press, before "
                             f"its run to {count} (at least {least:g} s) could have finished")
    if hidden - pressed >= least:
        raise AssertionError(f"the closing window said it was hidden only {hidden - pressed:.3f} s "
                             f"after the press, when its run to {count} could have ended: it "
                             f"answered nobody while it waited")
    expect_clean_exit(app)


@scenario
def close_during_run_beside_another_copy(ctx):
    """The other copy's worker wakes on the same event and resets it at once; the closing copy
    must still see its own stop request and end after its run."""
    count = 1000
    other = ctx.start("other")
    app = ctx.start("app")
    app.set_edit_text(str(count))
    pressed = app.press_count()
    app.wait_memo(["memMsg", STARTED, f"Num:{count}"], RUN_TIMEOUT, "the run to begin")
    other.wait_memo(["memMsg"] + run_lines(0), RUN_TIMEOUT)

    app.close()
    ended = app.wait_exit(count / 1000 + 30)
    ctx.note("press to process end", ended - pressed)
    if ended - pressed < count / 1000:
        raise AssertionError(f"the process ended {ended - pressed:.3f} s after the press, before "
                             f"its run to {count} could have finished")
    expect_clean_exit(app)
    # Closing wakes the other copies once, as a press does.
    other.wait_memo(["memMsg"] + run_lines(0) * 2, RUN_TIMEOUT)


@scenario
def close_idle(ctx):
    """With no run going, closing ends the process at once."""
    app = ctx.start("app")
    closed = time.monotonic()
    app.close()
    ended = app.wait_exit(10.0)  # a hang, not a slow machine, is what this catches
    ctx.note("close to process end", ended - closed)
    expect_clean_exit(app)


@scenario
def decorated_window(ctx):
    """The window on screen with its decorations, after a count: pictured for a person to look
    at, its title bar shows the caption, and closing it there ends the program cleanly."""
    app = ctx.start("app")
    app.press_count()
    app.wait_memo(["memMsg"] + run_lines(100), RUN_TIMEOUT)
    app.wait_button(True, RUN_TIMEOUT)
    # A title bar's height over the client area at the least.
    shown = ctx.session.window_picture(app, at_least=(CLIENT[0], CLIENT[1] + 16))
    path = os.path.join(ctx.pictures, f"{ctx.session.NAME}-window.png")
    os.makedirs(ctx.pictures, exist_ok=True)
    shown.save_png(path)
    print(f"pictured {shown.width}x{shown.height}: {path}")
    # The client area is the bottom of the picture, give or take a border; above it the title
    # bar, with the caption in its middle third.
    title_bar = shown.height - CLIENT[1]
    if shown.width < CLIENT[0] or title_bar < 16:
        raise AssertionError(f"a window of {shown.width}x{shown.height} has no room for a title "
                             f"bar over its {CLIENT[0]}x{CLIENT[1]} client area")
    caption = [(x, y) for y in range(2, title_bar - 2)
               for x in range(shown.width // 3, 2 * shown.width // 3) if shown.grey(x, y) < INK]
    if not caption:
        raise AssertionError(f"the title bar shows no caption ({path})")
    closed = time.monotonic()
    ctx.session.close_from_title_bar(app, shown)
    ended = app.wait_exit(10.0)
    ctx.note("close to process end", ended - closed)
    expect_clean_exit(app)


def run(command, name, session, pictures):
    began = time.monotonic()
    with session:
        set_up = time.monotonic() - began
        # Exactly the session's: a display of the caller's left here would lead the AT-SPI client
        # to the caller's desktop.
        env = session.env()
        os.environ.clear()
        os.environ.update(env)
        try:
            import app as app_module  # connects to the buses named in the environment
        except ImportError as error:
            raise RuntimeError(f"the AT-SPI client is missing ({error}); it comes with "
                               f"python3-pyatspi (scripts/install-deps gui)") from None
        ctx = Context(session, command, app_module, pictures)
        try:
            SCENARIOS[name](ctx)
        except CannotRunHere:
            raise
        except BaseException:
            print(f"measured so far: {', '.join(ctx.timings) or 'nothing'}", file=sys.stderr)
            for app in ctx.apps:
                print(f"--- {app.name} (pid {app.pid}) output\n{app.output()}", file=sys.stderr)
            print(session.log_tail(), file=sys.stderr)
            raise
        finally:
            ctx.close()
    timings = ", ".join([f"session {set_up:.3f} s"] + ctx.timings)
    print(f"PASS {name} in {time.monotonic() - began:.3f} s ({timings})")


DESKTOPS = {"mutter": MutterSession, "kwin": KwinSession}


def main(argv):
    parser = argparse.ArgumentParser(prog=argv[0])
    parser.add_argument("--wayland", metavar="MODULE",
                        help="run under headless weston, with this window-control module")
    parser.add_argument("--desktop", choices=DESKTOPS,
                        help="run under this desktop's compositor, headless")
    parser.add_argument("--app-id", help="the application ID the window must have on Wayland")
    parser.add_argument("--pictures", default=".", help="where pictures of the window go")
    parser.add_argument("--emulator", metavar="WORD", action="append", default=[],
                        help="one word of the command that runs the program (repeat for more)")
    parser.add_argument("program")
    parser.add_argument("scenario", choices=SCENARIOS)
    args = parser.parse_args(argv[1:])
    if args.wayland and args.desktop:
        parser.error("--wayland and --desktop exclude each other")
    if bool(args.wayland or args.desktop) != bool(args.app_id):
        parser.error("a Wayland compositor and --app-id go together")
    if args.desktop:
        session = DESKTOPS[args.desktop](args.app_id)
    elif args.wayland:
        # weston takes a module path without a leading slash as one of its own modules.
        session = WestonSession(os.path.abspath(args.wayland), args.app_id)
    else:
        session = Session()
    # A harness that is told to stop still tears its session down.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped by SIGTERM"))
    name = args.scenario
    try:
        run(args.emulator + [os.path.abspath(args.program)], name, session,
            os.path.abspath(args.pictures))
    except CannotRunHere as reason:
        print(f"SKIP {name}: {reason}")
        return SKIP_STATUS
    except Exception as error:
        traceback.print_exc()
        print(f"FAIL {name}: {error}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
