# SPDX-License-Identifier: MIT
"""A screen reader in a test's session: a window manager, a speech server whose words go to a file,
and the screen reader itself, all with a private home so nothing of the machine's settings counts.

The speech server has no sound card to talk to: its audio goes to libao's null driver, and its
one output module is the generic one, which runs a small script per utterance. The script appends
the text, after the server's own punctuation handling (":" becomes "colon"), as one line to a
file, with the time it began and how long espeak-ng takes to say it at the screen reader's usual
rate, and then takes that long, as a voice would: the server sends the next utterance only when
one is over, so the times are when a listener would have heard each begin.
"""

import datetime
import os
import shutil
import socket
import subprocess

from waiting import Timeout, wait_until

START_TIMEOUT = 20.0
GREETING = "Screen reader on."

_CAPTURE_SCRIPT = """#!/bin/sh
began=$(date +%s.%N)
wav=$(mktemp)
espeak-ng -v en -s 160 -w "$wav" -- "$1"
# 16-bit mono at 22050 Hz after a 44-byte header
length=$(stat -c %s "$wav" | awk '{{printf "%.3f", ($1 - 44) / 44100}}')
rm -f "$wav"
printf '%s %s\\t%s\\n' "$began" "$length" "$1" >> '{spoken}'
sleep "$length"
"""

# The module would cut a message at every full stop and run the script per piece: one utterance
# is one piece here, however long.
_CAPTURE_MODULE = """GenericExecuteSynth "'{script}' \\'$DATA\\'"
GenericDelimiters "\x01"
GenericMaxChunkLength 100000
GenericLanguage "en" "en" "utf-8"
AddVoice "en" "MALE1" "en"
"""

# Orca refuses to start while any process of the same user is named "orca", anywhere on the
# machine, and names itself so: two test sessions at once, or a tester's own screen reader, would
# turn each other away (and "--replace" would kill the other). Each session is a desktop of its
# own, so its Orca runs without that check and under its interpreter's name.
_ORCA = "/usr/bin/orca"
_ORCA_IN_SESSION = f"""
import sys
launcher = {{"__name__": "orca_launcher", "__file__": "{_ORCA}"}}
with open("{_ORCA}") as source:
    exec(compile(source.read(), "{_ORCA}", "exec"), launcher)
launcher["otherOrcas"] = lambda: []
launcher["setProcessName"] = lambda name: True
sys.argv[0] = "{_ORCA}"
sys.exit(launcher["main"]())
"""

_SERVER_SETTINGS = """
AudioOutputMethod "libao"
AddModule "capture" "sd_generic" "capture.conf"
DefaultModule capture
"""


class ScreenReader:
    """Started inside a Session; env() is what a program needs to be heard."""

    def __init__(self, session):
        self.session = session
        root = session.runtime_dir
        self.home = os.path.join(root, "home")
        self.spoken = os.path.join(root, "spoken.txt")
        self._logs = os.path.join(root, "logs")
        self._procs = []

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def env(self, **extra):
        # The screen reader speaks the session's language: the test listens for its own words.
        env = self.session.env(
            HOME=self.home,
            XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
            XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
            XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
            GSETTINGS_BACKEND="memory",
            LC_ALL="C.UTF-8",
        )
        # A program must find the screen reader the way it does on a desktop, not be told to.
        for name in ("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QT_ACCESSIBILITY", "SPEECHD_ADDRESS",
                     "LANGUAGE"):
            env.pop(name, None)
        env.update(extra)
        return env

    def spawn(self, name, argv, **kwargs):
        with open(os.path.join(self._logs, f"{name}.log"), "wb") as log:
            proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=log,
                                    stderr=subprocess.STDOUT, env=self.env(), **kwargs)
        self._procs.append(proc)
        return proc

    def _start(self):
        os.mkdir(self.home)
        with open(os.path.join(self.home, ".libao"), "w") as libao:
            libao.write("default_driver=null\n")
        config = os.path.join(self.session.runtime_dir, "speech-dispatcher-config")
        shutil.copytree("/etc/speech-dispatcher", config)
        script = os.path.join(self.session.runtime_dir, "capture.sh")
        with open(script, "w") as out:
            out.write(_CAPTURE_SCRIPT.format(spoken=self.spoken))
        os.chmod(script, 0o755)
        with open(os.path.join(config, "modules", "capture.conf"), "w") as out:
            out.write(_CAPTURE_MODULE.format(script=script))
        with open(os.path.join(config, "speechd.conf"), "a") as out:
            out.write(_SERVER_SETTINGS)
        open(self.spoken, "w").close()

        self.spawn("openbox", ["openbox", "--sm-disable"])
        server = self.spawn("speech-dispatcher",
                            ["speech-dispatcher", "--run-single", "--timeout", "0",
                             "--config-dir", config, "--log-dir", self._logs])
        # The screen reader's client starts the machine's own server if ours does not answer yet.
        address = os.path.join(self.session.runtime_dir, "speech-dispatcher", "speechd.sock")

        def server_listens():
            if server.poll() is not None:
                raise AssertionError(f"speech-dispatcher exited with {server.returncode}\n"
                                     f"{self.session.log_tail()}")
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
                try:
                    probe.connect(address)
                except (FileNotFoundError, ConnectionRefusedError):
                    return False
            return True

        wait_until(server_listens, START_TIMEOUT, "speech-dispatcher's socket")
        prefs = os.path.join(self.home, "orca")
        os.mkdir(prefs)
        self.spawn("orca", ["/usr/bin/python3", "-c", _ORCA_IN_SESSION, "--user-prefs", prefs,
                            "--debug-file", os.path.join(self._logs, "orca-debug.txt")])
        self.wait_to_hear([GREETING], 0, START_TIMEOUT)

    def utterances(self):
        """Every utterance so far as (began, length, text): the wall-clock time it began (as
        time.time()), its spoken length in seconds, and its text without surrounding blanks."""
        said = []
        with open(self.spoken, encoding="utf-8", errors="replace") as spoken:
            text = spoken.read()
        # A line still being written is left for the next look.
        for line in text[:text.rfind("\n") + 1].splitlines():
            timing, _, words = line.partition("\t")
            began, length = timing.split()
            said.append((float(began), float(length), words.strip()))
        return said

    def heard(self):
        """Every utterance's text so far, one per entry."""
        return [text for _, _, text in self.utterances()]

    def wait_to_hear(self, expected, since, timeout):
        """Waits until the utterances from index `since` on hold each of `expected`, in order
        (several may be parts of one utterance).

        Returns the index just after the utterance holding the last one, to listen on from there.
        """

        def found():
            heard = self.heard()[since:]
            at, offset = 0, 0
            for phrase in expected:
                while at < len(heard) and heard[at].find(phrase, offset) < 0:
                    at, offset = at + 1, 0
                if at == len(heard):
                    return None
                offset = heard[at].find(phrase, offset) + len(phrase)
            return since + at + 1

        try:
            return wait_until(found, timeout, f"the screen reader to say {expected}")
        except Timeout as error:
            raise Timeout(f"{error}; after utterance {since} it said {self.heard()[since:]}\n"
                          f"{self.session.log_tail()}") from None

    def told_at(self, event, holding, timeout):
        """The wall-clock time (as time.time()) at which the screen reader was first told of an
        event of this kind (as its debug log names it: "object:text-changed:insert for [text |
        Log]") whose line holds `holding`. The log is written in blocks: a test asks once more
        has happened since."""
        debug_log = os.path.join(self._logs, "orca-debug.txt")

        def found():
            with open(debug_log, encoding="utf-8", errors="replace") as log:
                for line in log:
                    if f"EVENT MANAGER: {event}" in line and holding in line:
                        return line.split(" - ", 1)[0]
            return None

        clock = wait_until(found, timeout, f"the screen reader's debug log to show {event!r}")
        # The log gives the local time of day only: the day is the one that puts it nearest now.
        now = datetime.datetime.now()
        told = datetime.datetime.combine(now.date(),
                                         datetime.time.fromisoformat(clock))
        told = min((told + datetime.timedelta(days=d) for d in (-1, 0, 1)),
                   key=lambda t: abs(t - now))
        return told.timestamp()

    def close(self):
        for proc in reversed(self._procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait(timeout=5)
        self._procs.clear()
