"""The real program in a real X server, used as a person uses it: real mouse
and keyboard input through xdotool, what is on screen read back through the
accessibility interface, the bell heard as an XKB bell event.

Run by Debian's own python3 (for pyatspi) inside dbus-run-session:

    dbus-run-session -- /usr/bin/python3 window_test.py PROGRAM DRIVERS_DIR X_PROBE ARTIFACTS_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from xsession import CLOSE, OPEN, OUTP, READ, READ_FIELD, TIMEOUT, TITLE, Display, accessible_controls, wait_for

PROGRAM, DRIVERS, X_PROBE, ARTIFACTS = sys.argv[1:5]


display = None


def setUpModule():
    global display
    display = Display(X_PROBE)


def tearDownModule():
    display.close()


class Panel:
    """A copy of the program in a folder of its own, with the given driver beside it."""

    def __init__(self, driver="recording", readin=None):
        self.folder = tempfile.mkdtemp()
        shutil.copy(PROGRAM, os.path.join(self.folder, "quorvel-demo"))
        if driver:
            shutil.copy(os.path.join(DRIVERS, driver, "libDriver.so"), self.folder)
        self.log = os.path.join(self.folder, "calls")
        open(self.log, "w").close()
        env = dict(display.env, QUORVEL_DRIVER_LOG=self.log, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        if readin is not None:
            env["QUORVEL_DRIVER_READIN"] = str(readin)
        display.drain()
        self.process = subprocess.Popen([os.path.join(self.folder, "quorvel-demo")], env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.window = None

    def wait_for_window(self):
        """Waits for the main window's map; returns the calls made by then."""
        event, _ = display.next_event("map", TITLE)
        calls_when_mapped = self.calls()
        self.window = event[1]
        display.run("xdotool", "windowfocus", "--sync", self.window)
        return calls_when_mapped

    def calls(self):
        with open(self.log) as log:
            return log.read().splitlines()

    def wait_for_calls(self, count):
        return wait_for(lambda: len(self.calls()) >= count and self.calls(), f"{count} driver calls")

    def click(self, place):
        display.run("xdotool", "mousemove", "--window", self.window, str(place[0]), str(place[1]),
                    "click", "1")

    def key(self, *keys):
        display.run("xdotool", "key", "--window", self.window, *keys)

    def type(self, text):
        display.run("xdotool", "type", "--window", self.window, text)

    def end(self):
        if self.process.poll() is None:
            self.process.kill()
        out, err = self.process.communicate()
        shutil.rmtree(self.folder, ignore_errors=True)
        return out, err


class WindowTest(unittest.TestCase):
    def setUp(self):
        self.panel = None

    def tearDown(self):
        if self.panel:
            self.panel.end()

    def start(self, **options):
        self.panel = Panel(**options)
        return self.panel.wait_for_window()

    def test_setup_is_made_once_before_the_window_is_mapped(self):
        self.assertEqual(self.start(), ["setup 888 10"])
        time.sleep(0.2)
        self.assertEqual(self.panel.calls(), ["setup 888 10"])

    def test_the_window_is_laid_out_and_cannot_be_resized(self):
        self.start()
        info = display.run("xwininfo", "-id", self.panel.window)
        self.assertIn(f'"{TITLE}"', info)
        self.assertIn("Width: 188", info)
        self.assertIn("Height: 166", info)
        self.assertIn("Absolute upper-left X:  196", info)
        self.assertIn("Absolute upper-left Y:  180", info)
        hints = display.run("xprop", "-id", self.panel.window, "WM_NORMAL_HINTS")
        self.assertIn("program specified minimum size: 188 by 166", hints)
        self.assertIn("program specified maximum size: 188 by 166", hints)
        icon = display.run("xprop", "-id", self.panel.window, "-notype", "32c", "_NET_WM_ICON")
        self.assertTrue(icon.split("=")[1].strip().startswith("32, 32,"), icon)

    def test_each_button_makes_its_one_call_with_the_field_number(self):
        self.start()
        self.panel.click(OPEN)
        self.panel.click(CLOSE)
        self.panel.click(READ)
        self.assertEqual(self.panel.wait_for_calls(4), ["setup 888 10", "open 1", "close 1", "readin 1"])

    def test_space_on_the_focused_open_button_opens_output_1(self):
        self.start()
        self.panel.key("space")
        self.assertEqual(self.panel.wait_for_calls(2), ["setup 888 10", "open 1"])

    def test_typed_numbers_are_held_within_bounds_before_the_click(self):
        self.start()
        self.panel.click(OUTP)
        self.panel.key("ctrl+a")
        self.panel.type("25")
        self.panel.click(OPEN)
        self.panel.click(READ_FIELD)
        self.panel.key("ctrl+a")
        self.panel.type("7")
        self.panel.click(READ)
        self.assertEqual(self.panel.wait_for_calls(3), ["setup 888 10", "open 21", "readin 7"])
        texts = {name: text for role, name, text in accessible_controls() if role == "spin button"}
        self.assertEqual(texts, {"Sorties:": "21", "Entrée:": "7"})

    def test_enter_in_a_field_beeps_and_clicks_nothing(self):
        self.start()
        self.panel.click(OUTP)
        display.drain()
        self.panel.key("Return")
        display.next_event("bell")
        self.panel.key("a")
        display.next_event("bell")
        time.sleep(0.2)
        self.assertEqual(self.panel.calls(), ["setup 888 10"])

    def test_read_shows_the_status_word_on_screen(self):
        self.start(readin=1)
        self.panel.click(READ)
        self.panel.wait_for_calls(2)
        controls = wait_for(lambda: [c for c in accessible_controls() if c[1] == "open"], "the word open")
        self.assertEqual(controls[0][0], "label")
        names = [name for role, name, _ in accessible_controls() if role == "push button"]
        self.assertEqual(sorted(names), ["Close", "Open", "Read"])
        os.makedirs(ARTIFACTS, exist_ok=True)
        display.run("import", "-silent", "-window", self.panel.window, os.path.join(ARTIFACTS, "panel.png"))

    def test_closing_the_window_ends_the_program_with_no_call(self):
        self.start()
        display.run(X_PROBE, "close", self.panel.window)
        self.assertEqual(self.panel.process.wait(TIMEOUT), 0)
        self.assertEqual(self.panel.calls(), ["setup 888 10"])

    def refused(self, driver, message):
        self.panel = Panel(driver=driver)
        # The message box comes, titled with the program's name; the panel never does.
        event, before = display.next_event("map", "quorvel-demo")
        self.assertNotIn(TITLE, [e[2] for e in before if e[0] == "map"])
        display.run("xdotool", "windowfocus", "--sync", event[1], "key", "Return")
        self.assertNotEqual(self.panel.process.wait(TIMEOUT), 0)
        out, err = self.panel.process.communicate()
        self.assertIn("quorvel-demo: " + message.format(folder=self.panel.folder), err)
        self.assertEqual(self.panel.calls(), [])
        time.sleep(0.2)
        while not display.events.empty():
            self.assertNotEqual(display.events.get_nowait()[2:], [TITLE])

    def test_refuses_to_start_without_a_driver(self):
        self.refused(None, "cannot load libDriver.so: not in {folder}, and the system's library search says")

    def test_refuses_to_start_with_a_driver_lacking_readin(self):
        self.refused("lacking-readin", '{folder}/libDriver.so lacks the entry "readin"')


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
