"""An Xvfb of the tests' own, what happens on it, and the panel as the
accessibility bus shows it: what the end-to-end tests of the program share."""

import os
import queue
import subprocess
import tempfile
import threading
import time
import unittest
import warnings

TIMEOUT = 10
TITLE = "Quorvel demo"
# Mesa, whose rendering the X server and its OpenGL clients use, keeps the
# shaders it compiles in the login's cache (~/.cache/mesa_shader_cache)
# unless told not to.
NO_SHADER_CACHE = {"MESA_SHADER_CACHE_DISABLE": "true"}

# Places in the window's client area, from its layout: the middle of each control.
OPEN, CLOSE, READ = (45, 60), (125, 60), (45, 140)
OUTP, READ_FIELD = (30, 35), (30, 115)


def wait_for(condition, what, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.02)
    raise AssertionError("timed out waiting for " + what)


class RecordedCalls:
    """The calls the recording test driver logs, a line each ("open 5"), in
    the file `calls` of a run's folder, which starts empty."""

    def start_log(self, folder):
        self.log = os.path.join(folder, "calls")
        open(self.log, "w").close()

    def calls(self):
        with open(self.log) as log:
            return log.read().splitlines()

    def wait_for_calls(self, count):
        return wait_for(lambda: len(self.calls()) >= count and self.calls(), f"{count} driver calls")


class WindowInput:
    """A person's input to the program's window: the class that takes it in
    has `display`, a Display, and `window`, the window's id. Keys go to the
    window; where the program takes only input from the X server's devices
    (Wine ignores events sent to its windows), the class sets `typing` to
    send them to the window that has the focus, one at a time, and `moving`
    to wait for each move of the mouse."""

    moving = ()

    @property
    def typing(self):
        return ("--window", self.window)

    def click(self, place, window=None):
        window = window or self.window
        x, y = (str(n) for n in place)
        # A move that is waited for, to where the pointer already is (a new
        # window where the last one was, clicked at the same place), is
        # waited for 15 s by xdotool: such a move goes by a point beside it.
        beside = ("mousemove", *self.moving, "--window", window, str(place[0] + 1), y) if self.moving else ()
        self.display.run("xdotool", *beside, "mousemove", *self.moving, "--window", window, x, y, "click", "1")

    def key(self, *keys):
        self.display.run("xdotool", "key", *self.typing, *keys)

    def type(self, text):
        self.display.run("xdotool", "type", *self.typing, text)

    def clear(self, place):
        """Clicks the field at `place` and empties it."""
        self.click(place)
        self.key("ctrl+a", "BackSpace")

    def enter(self, place, number):
        """Types `number` over what the field at `place` holds."""
        self.clear(place)
        self.type(str(number))


def status_word():
    """The status label's word as a screen reader reads it, or None."""
    words = [name for role, name, _ in accessible_controls() if role == "label" and name in ("open", "close")]
    return words[0] if words else None


class Xvfb:
    """An X server of its own, on a display number it picks itself, large
    enough for the panel at twice its size, as at 144 dots per inch."""

    def __init__(self):
        read_end, write_end = os.pipe()
        # What it says goes to a file of no name, read only if it gives no display.
        self.said = tempfile.TemporaryFile(mode="w+")
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=[write_end], stderr=self.said, env=dict(os.environ, **NO_SHADER_CACHE))
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            self.close()
            self.said.seek(0)
            raise AssertionError("Xvfb gave no display; it said: " + (self.said.read().strip() or "nothing"))
        self.name = ":" + number

    def close(self):
        self.server.terminate()
        try:
            self.server.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait()
        self.said.close()


class Display(Xvfb):
    """Xvfb with a watcher of maps and bells."""

    def __init__(self, x_probe):
        super().__init__()
        self.env = dict(os.environ, DISPLAY=self.name, **NO_SHADER_CACHE)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.pop("QT_QPA_PLATFORM", None)
        self.events = queue.Queue()
        try:
            self.watcher = subprocess.Popen([x_probe, "watch"], env=self.env, stdout=subprocess.PIPE, text=True)
        except BaseException:
            super().close()
            raise
        if self.watcher.stdout.readline().strip() != "ready":
            self.close()
            raise AssertionError(f"{x_probe} watch did not start on {self.name}")
        threading.Thread(target=self._read_events, daemon=True).start()

    def _read_events(self):
        for line in self.watcher.stdout:
            self.events.put(line.rstrip("\n").split(" ", 2))

    def drain(self):
        while not self.events.empty():
            self.events.get_nowait()

    def next_event(self, kind, name=None, timeout=TIMEOUT):
        """The next event of the kind (and window name); the others seen before it, in order."""
        skipped = []
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"no {kind} {name or ''} event; saw {skipped}")
            try:
                event = self.events.get(timeout=left)
            except queue.Empty:
                continue
            if event[0] == kind and (name is None or event[2:] == [name]):
                return event, skipped
            skipped.append(event)

    def run(self, *command):
        return subprocess.run(command, env=self.env, check=True, capture_output=True, text=True).stdout

    def close(self):
        self.watcher.kill()
        self.watcher.wait()
        self.watcher.stdout.close()
        super().close()


def quiet_accessibility_warnings():
    """Silences what Debian's pyatspi and its GObject bindings warn of on every
    use, which is theirs, not the program's. Called once a test run has set up
    its own warning filters, which would otherwise put these back."""
    warnings.filterwarnings("ignore", r"DynamicImporter\.exec_module\(\) not found", ImportWarning)
    warnings.filterwarnings("ignore", r"Atspi\.\w+\.\w+ is deprecated", DeprecationWarning)


def module_display(x_probe, *classes):
    """The display of a module's tests: a Display, started once before them
    and closed after them, each of `classes` given it as its `display`. Called
    by setUpModule, once the test run has set up its warning filters."""
    quiet_accessibility_warnings()
    display = Display(x_probe)
    unittest.addModuleCleanup(display.close)
    for tests in classes:
        tests.display = display
    return display


def accessible_panel():
    import pyatspi
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "quorvel-demo":
            return app
    return None


def accessible_controls():
    """Each control of the panel's window as (role, name, text)."""
    import pyatspi
    app = wait_for(accessible_panel, "the panel on the accessibility bus")
    found = []

    def walk(node):
        for child in node:
            if child is None:
                continue
            text = None
            try:
                text = child.queryText().getText(0, -1)
            except NotImplementedError:
                pass
            found.append((child.getRoleName(), child.name, text))
            walk(child)

    walk(app)
    return found


def accessible(role, name):
    """The panel's control of that role and name, as the accessibility bus shows it."""
    import pyatspi

    def find():
        app = accessible_panel()
        if app is None:
            return None
        found = pyatspi.findDescendant(app, lambda node: node is not None and node.getRoleName() == role
                                       and node.name == name)
        return found

    return wait_for(find, f"the {role} {name!r} on the accessibility bus")


def do_action(node, name):
    """Does the accessible action of that name ("Press", "Increase")."""
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if name not in names:
        raise AssertionError(f"no action {name!r} among {names}")
    if not action.doAction(names.index(name)):
        raise AssertionError(f"the action {name!r} failed")
