"""A copy of the program in a folder of its own, on an Xvfb of the tests' own,
driven as a person drives it: what the end-to-end tests of the window share."""

import os
import shutil
import subprocess
import tempfile
import unittest

from xsession import TITLE, RecordedCalls, WindowInput, accessible_controls


class Panel(RecordedCalls, WindowInput):
    """The program copied into a folder of its own, with the given test driver
    beside it, started on `display`; `argv` replaces its command line, or
    `via` names a command that starts it, given the copy's path."""

    def __init__(self, display, program, drivers, driver="recording", readin=None, argv=None, via=None,
                 folder=None, **variables):
        self.display = display
        self.folder = folder or tempfile.mkdtemp()
        self.program = os.path.join(self.folder, "quorvel-demo")
        shutil.copy(program, self.program)
        if driver:
            shutil.copy(os.path.join(drivers, driver, "libDriver.so"), self.folder)
        self.start_log(self.folder)
        env = dict(display.env, QUORVEL_DRIVER_LOG=self.log, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        if readin is not None:
            env["QUORVEL_DRIVER_READIN"] = str(readin)
        env.update(variables)
        display.drain()
        if via:
            command, executable = [*via, self.program], None
        else:
            command, executable = argv if argv is not None else [self.program], self.program
        self.process = subprocess.Popen(command, executable=executable, env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        self.window = None

    def wait_for_window(self):
        """Waits for the main window's map; returns the calls made by then."""
        event, _ = self.display.next_event("map", TITLE)
        calls_when_mapped = self.calls()
        self.window = event[1]
        self.display.run("xdotool", "windowfocus", "--sync", self.window)
        return calls_when_mapped

    def fields(self):
        """The text of each number field, by its name for screen readers."""
        return {name: text for role, name, text in accessible_controls() if role == "spin button"}

    def end(self):
        if self.process.poll() is None:
            self.process.kill()
        out, err = self.process.communicate()
        shutil.rmtree(self.folder, ignore_errors=True)
        return out, err


class PanelTest(unittest.TestCase):
    """Tests that start panels, each ended after its test. The module sets
    `display`, `program` and `drivers` on the class before the tests run."""

    display = program = drivers = None

    def setUp(self):
        self.panel = None

    def tearDown(self):
        if self.panel:
            self.panel.end()

    def start_panel(self, **options):
        """Starts a panel (Panel's options); the test ends it."""
        self.panel = Panel(self.display, self.program, self.drivers, **options)
        return self.panel

    def start(self, **options):
        """Starts a panel and waits for its window; returns the calls made by then."""
        return self.start_panel(**options).wait_for_window()
