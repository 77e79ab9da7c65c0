"""Debian's Orca on the tests' X server and accessibility bus, its speech sent
to a speech-dispatcher of the tests' own (its dummy module, which says
nothing aloud) and read back from Orca's debug file, where each utterance is
a "SPEECH OUTPUT:" line. Orca and the speech server live in a folder of their
own (HOME, XDG_*, the server's configuration, socket and logs), never touching
the settings of the user who runs the tests."""

import os
import pty
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import tty

from xsession import TIMEOUT

# An utterance as Orca's debug file has it: "SPEECH OUTPUT: 'open'", with the
# voice after it on some ("'5 ' {'established': False}"). Orca speaks a key it
# echoes with a blank after its name ("5 ", "space ").
UTTERANCE = re.compile(r"^(\d\d:\d\d:\d\d\.\d+) - SPEECH OUTPUT: '(.*)'\s*(\{.*\})?$")


class OtherOrca(Exception):
    """Another Orca of this user runs: Orca refuses to start a second one
    anywhere on the machine, whatever its display or bus."""


def other_orcas():
    found = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"], capture_output=True, text=True)
    return found.stdout.split()


def keep_the_desktops_settings_in_memory():
    """Orca turns accessibility on through the accessibility bus's launcher,
    which the session bus starts with its own environment and which writes
    the desktop's setting through dconf, into the user's own settings: the
    launcher is to keep them in memory. Only a launcher not yet started can
    be told so."""
    from gi.repository import Gio, GLib
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)

    def call(method, arguments, reply=None):
        return bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
                             arguments, reply and GLib.VariantType(reply), Gio.DBusCallFlags.NONE, TIMEOUT * 1000,
                             None)

    if call("NameHasOwner", GLib.Variant("(s)", ("org.a11y.Bus",)), "(b)")[0]:
        raise AssertionError("the accessibility bus was started before Orca: its launcher would write the"
                             " user's settings")
    call("UpdateActivationEnvironment", GLib.Variant("(a{ss})", ({"GSETTINGS_BACKEND": "memory"},)))


class Utterance:
    def __init__(self, clock, text):
        self.text = text
        hours, minutes, seconds = clock.split(":")
        self.seconds = int(hours) * 3600 + int(minutes) * 60 + float(seconds)

    @property
    def echo(self):
        """Orca's echo of a key: its name with a blank after it."""
        return self.text.endswith(" ")

    def __repr__(self):
        return repr(self.text)


class DebugFile:
    """Orca's debug file, read as Orca writes it. Orca writes it through a
    file that Python buffers by the block, unless it is a terminal: a pseudo
    terminal, in raw mode, gets each line as it is written, Orca unchanged."""

    def __init__(self):
        self.master, self.slave = pty.openpty()
        tty.setraw(self.slave)
        self.path = os.ttyname(self.slave)
        self.lines = []
        self.changed = time.monotonic()
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        pending = b""
        while True:
            try:
                data = os.read(self.master, 65536)
            except OSError:  # closed, or Orca gone with the terminal's last writer
                return
            if not data:
                return
            pending += data
            *complete, pending = pending.split(b"\n")
            with self.lock:
                self.lines.extend(line.decode(errors="replace").rstrip("\r") for line in complete)
                self.changed = time.monotonic()

    def count(self):
        with self.lock:
            return len(self.lines)

    def since(self, mark):
        with self.lock:
            return self.lines[mark:]

    def idle_for(self):
        with self.lock:
            return time.monotonic() - self.changed

    def close(self):
        os.close(self.slave)
        os.close(self.master)
        self.reader.join(TIMEOUT)


class SpeechServer:
    """speech-dispatcher with a configuration of its own in `folder`: only its
    dummy module, on ALSA's null device, so that it starts where no sound
    card or sound server is."""

    def __init__(self, program, folder, env):
        configuration = os.path.join(folder, "speechd")
        logs = os.path.join(folder, "speechd-logs")
        os.makedirs(configuration)
        os.makedirs(logs)
        with open(os.path.join(configuration, "speechd.conf"), "w") as conf:
            conf.write('AddModule "dummy" "sd_dummy" ""\n'
                       'DefaultModule dummy\n'
                       'AudioOutputMethod "alsa"\n'
                       'AudioALSADevice "null"\n')
        self.socket = os.path.join(folder, "speechd.sock")
        self.said = open(os.path.join(logs, "server.out"), "w")
        self.process = subprocess.Popen(
            [program, "--run-single", "--timeout", "0", "--config-dir", configuration,
             "--socket-path", self.socket, "--pid-file", os.path.join(folder, "speechd.pid"),
             "--log-dir", logs], env=env, stdout=self.said, stderr=subprocess.STDOUT, start_new_session=True)
        deadline = time.monotonic() + TIMEOUT
        while not os.path.exists(self.socket):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.close()
                with open(self.said.name) as said:
                    raise AssertionError("speech-dispatcher did not start; it said:\n" + said.read())
            time.sleep(0.05)

    def close(self):
        # The server and the module it started, a group of their own.
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(TIMEOUT)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        self.said.close()


class Orca:
    """Orca (the program `orca`) on `display`, with a home of its own, talking
    to a speech server of its own (`speech_dispatcher`); its speech read from
    its debug file."""

    def __init__(self, display, orca, speech_dispatcher):
        if other_orcas():
            raise OtherOrca("another Orca of this user runs (pgrep -u %d -x orca: %s)"
                            % (os.getuid(), " ".join(other_orcas())))
        keep_the_desktops_settings_in_memory()
        self.folder = tempfile.mkdtemp(prefix="orca-")
        self.process = None
        self.server = self.debug = None
        home = os.path.join(self.folder, "home")
        env = dict(display.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"),
                   XDG_STATE_HOME=os.path.join(home, "state"),
                   # Orca turns the desktop's accessibility setting on: in memory, not in dconf.
                   GSETTINGS_BACKEND="memory",
                   SPEECHD_ADDRESS="unix_socket:" + os.path.join(self.folder, "speechd.sock"))
        try:
            self.server = SpeechServer(speech_dispatcher, self.folder, env)
            self.debug = DebugFile()
            self.said = open(os.path.join(self.folder, "orca.out"), "w")
            self.process = subprocess.Popen([orca, "--debug-file", self.debug.path], env=env,
                                            stdin=subprocess.DEVNULL, stdout=self.said, stderr=subprocess.STDOUT,
                                            start_new_session=True)
            # Orca takes a few seconds to start, more on a busy machine.
            self.wait_for_lines(lambda lines: any("ORCA: Starting ATSPI registry" in line for line in lines),
                                "Orca to start", timeout=3 * TIMEOUT)
        except BaseException:
            self.close()
            raise

    def wait_for_lines(self, condition, what, mark=0, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while not condition(self.debug.since(mark)):
            if self.process.poll() is not None:
                with open(self.said.name) as said:
                    output = said.read()
                if "Another screen reader" in output or other_orcas():
                    raise OtherOrca("Orca refused to start beside another: " + output.strip())
                raise AssertionError(f"Orca ended (status {self.process.returncode}) before {what}: {output}")
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for " + what)
            time.sleep(0.02)

    def mark(self):
        return self.debug.count()

    def utterances(self, mark=0):
        found = []
        for line in self.debug.since(mark):
            match = UTTERANCE.match(line)
            if match:
                found.append(Utterance(match.group(1), match.group(2)))
        return found

    def spoke_to_the_server(self):
        """Whether Orca handed anything to speech-dispatcher."""
        return any("SPEECH DISPATCHER: Speaking" in line for line in self.debug.since(0))

    def wait_for_speech(self, condition, what, mark, timeout=TIMEOUT):
        """Waits until the utterances since `mark` meet `condition`, then
        until Orca has been idle a moment, so that whatever else the same
        input brings is in; returns the utterances since `mark`."""
        try:
            self.wait_for_lines(lambda lines: condition(self.utterances(mark)), what, timeout=timeout)
        except AssertionError as error:
            raise AssertionError(f"{error}; Orca said {self.utterances(mark)}") from None
        self.settle()
        return self.utterances(mark)

    def settle(self, quiet=0.7):
        """Waits until Orca has written nothing for `quiet` seconds."""
        deadline = time.monotonic() + TIMEOUT
        while self.debug.idle_for() < quiet and time.monotonic() < deadline:
            time.sleep(0.05)

    def close(self):
        # Orca ignores SIGTERM while it waits on the bus: its own group, killed.
        if self.process and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        if self.process:
            self.said.close()
        if self.debug:
            self.debug.close()
        if self.server:
            self.server.close()
        shutil.rmtree(self.folder, ignore_errors=True)
