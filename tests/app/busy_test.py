"""The real program under Xvfb on a driver whose calls take their time, used as
a person uses it, with real input (XTest, through xdotool): while a call
lasts, the window repaints, answers the window system's pings, shows the busy
cursor and tells screen readers it is busy, and the input made meanwhile
never becomes a call once it is over.

Run by Debian's own python3 (for pyatspi) in a D-Bus session of its own:

    session.sh /usr/bin/python3 busy_test.py PROGRAM DRIVERS_DIR X_PROBE
"""

import subprocess
import sys
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ of xsession in the source tree
import panel  # noqa: E402
from xsession import CLOSE, OPEN, OUTP, TITLE, accessible, module_display, wait_for  # noqa: E402

PROGRAM, DRIVERS, X_PROBE = sys.argv[1:4]
# The window's areas without a button (left, top, right, bottom): "Sorties:"
# and its field, "Entrée:" and its field, the status word, the web address.
FIELDS_AND_LABELS = ((0, 0, 188, 47), (0, 75, 188, 126), (90, 126, 188, 166), (0, 153, 188, 166))
# The busy cursor's names: its first frame's, and its later frames', which have none.
BUSY = ("wait", "unnamed")
# A call that lasts long enough to be looked at meanwhile.
SLOW_MS = 3000

display = None


def setUpModule():
    global display
    display = module_display(X_PROBE, BusyTest)


class BusyTest(panel.PanelTest):
    program, drivers = PROGRAM, DRIVERS

    def probe(self, *arguments):
        return subprocess.run([X_PROBE, *arguments], env=display.env, capture_output=True, text=True,
                              timeout=10)

    def cursor(self):
        """The name of the cursor shown where the pointer is."""
        return self.probe("cursor").stdout.strip().split(" ", 1)[1]

    def marks(self):
        """The dark pixels of the fields' digits and of the labels, as the X
        server holds the window (not the buttons, whose shades follow the
        pointer)."""
        gray = subprocess.run(["import", "-silent", "-window", self.panel.window, "-depth", "8", "gray:-"],
                              env=display.env, check=True, capture_output=True, timeout=30).stdout
        width = self.window_place()[2]
        return bytes(gray[y * width + x] < 96 for left, top, right, bottom in FIELDS_AND_LABELS
                     for y in range(top, bottom) for x in range(left, right))

    def window_place(self):
        out = display.run("xdotool", "getwindowgeometry", self.panel.window)
        x, y = out.split("Position: ")[1].split(" ")[0].split(",")
        width, height = out.split("Geometry: ")[1].strip().split("x")
        return int(x), int(y), int(width), int(height)

    def start_slow(self, entry="open"):
        self.start(QUORVEL_DRIVER_PAUSE_IN=entry, QUORVEL_DRIVER_PAUSE_MS=str(SLOW_MS))
        # The pointer rests on the window, away from the fields, whose cursor is another.
        display.run("xdotool", "mousemove", "--window", self.panel.window, "150", "140")

    def test_a_slow_call_keeps_the_window_alive_and_drops_the_input_made_meanwhile(self):
        self.start_slow()
        resting = self.cursor()
        self.assertEqual(resting, "left_ptr")
        self.panel.click(OPEN)
        started = time.monotonic()
        self.assertEqual(self.panel.wait_for_calls(2), ["setup 888 10", "open 1"])
        display.run("xdotool", "mousemove", "--window", self.panel.window, "150", "140")
        # The busy cursor, after a moment: "wait", an animated one whose
        # frames after the first have no name; the window's busy state.
        wait_for(lambda: self.cursor() in BUSY, "the busy cursor")
        import pyatspi
        frame = accessible("frame", TITLE)
        self.assertTrue(frame.getState().contains(pyatspi.STATE_BUSY), "busy to screen readers")
        # The window manager's ping is answered.
        self.assertEqual(self.probe("ping", self.panel.window, "1000").stdout.strip(), "pong")
        # Covered and uncovered, the window is painted again, digits and labels.
        drawn = self.marks()
        self.assertIn(1, drawn)
        x, y, width, height = self.window_place()
        self.probe("cover", str(x), str(y), str(width), str(height), "300")
        wait_for(lambda: self.marks() == drawn, "the window painted again after it was covered", timeout=1.5)
        # Input made during the call: Close, a 7 in the field, Open.
        self.panel.click(CLOSE)
        self.panel.click(OUTP)
        display.run("xdotool", "key", "ctrl+a", "7")
        self.panel.click(OPEN)
        self.assertLess(time.monotonic() - started, SLOW_MS / 1000, "all of it during the call")
        self.assertIn(self.cursor(), BUSY, "the busy cursor over the field and Open too")
        # Once the call has returned: the cursor back, and no call made of what came meanwhile.
        wait_for(lambda: self.cursor() == resting, "the cursor back", timeout=SLOW_MS / 1000 + 5)
        self.assertFalse(frame.getState().contains(pyatspi.STATE_BUSY))
        time.sleep(0.5)
        self.assertEqual(self.panel.calls(), ["setup 888 10", "open 1"])
        self.assertEqual(self.panel.fields()["Sorties:"], "1")
        # The first input after it is the first that counts.
        self.panel.click(CLOSE)
        self.assertEqual(self.panel.wait_for_calls(3), ["setup 888 10", "open 1", "close 1"])

    def test_a_close_asked_for_during_a_slow_call_ends_the_program_after_it(self):
        self.start_slow()
        self.panel.click(OPEN)
        started = time.monotonic()
        self.panel.wait_for_calls(2)
        self.probe("close", self.panel.window)
        self.panel.click(CLOSE)
        time.sleep(0.3)
        self.assertIsNone(self.panel.process.poll(), "the program ends once the call has returned")
        self.assertEqual(self.panel.process.wait(timeout=SLOW_MS / 1000 + 5), 0)
        self.assertGreater(time.monotonic() - started, SLOW_MS / 1000 - 0.5)
        self.assertEqual(self.panel.calls(), ["setup 888 10", "open 1"])

    # A call that returns at once is as it always was: each press is a call.
    def test_calls_that_return_at_once_take_each_press(self):
        self.start()
        self.panel.click(OPEN)
        display.run("xdotool", "key", "--delay", "0", "Return", "Return")
        self.assertEqual(self.panel.wait_for_calls(4), ["setup 888 10", "open 1", "open 1", "open 1"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
