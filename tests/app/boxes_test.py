"""The program's message boxes on a real X server, and what gets past them:
the texts they show, the input that reaches the window behind them, the
program's name in their title, and a box that goes with its program.

Run by Debian's own python3 (for pyatspi) in a D-Bus session of its own:

    session.sh /usr/bin/python3 boxes_test.py PROGRAM DRIVERS_DIR X_PROBE ARTIFACTS_DIR
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ of xsession in the source tree
import panel  # noqa: E402
from xsession import READ, TIMEOUT, accessible, do_action, module_display, wait_for  # noqa: E402

PROGRAM, DRIVERS, X_PROBE, ARTIFACTS = sys.argv[1:5]
BOX_TITLE = "quorvel-demo"

display = None


def setUpModule():
    global display
    display = module_display(X_PROBE, BoxesTest)


def box_label(text_part):
    """The text of the box's label that holds `text_part`, as a screen reader reads it."""
    import pyatspi

    def find():
        for app in pyatspi.Registry.getDesktop(0):
            if app is None or app.name != BOX_TITLE:
                continue
            found = pyatspi.findDescendant(app, lambda node: node is not None and node.getRoleName() == "label"
                                           and text_part in (node.name or ""))
            if found:
                return found.name
        return None

    return wait_for(find, f"a label with {text_part!r} in the box")


def windows_named(name):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{name}$"], env=display.env,
                           capture_output=True, text=True)
    return [hex(int(window)) for window in found.stdout.split()]


class BoxesTest(panel.PanelTest):
    program, drivers = PROGRAM, DRIVERS

    def failing_read(self, **options):
        """Starts the panel on a driver whose readin throws, clicks Read and
        returns the error box's window."""
        self.start(driver="throwing", QUORVEL_DRIVER_THROW_IN="readin", **options)
        self.panel.click(READ)
        event, _ = display.next_event("map", BOX_TITLE)
        return event[1]

    def answer(self, box):
        """Presses Return in the box, as a person does (XTest)."""
        display.run("xdotool", "windowfocus", "--sync", box, "key", "Return")
        wait_for(lambda: box not in windows_named(BOX_TITLE), "the box to go")

    def test_a_drivers_message_is_shown_as_plain_text(self):
        message = "<b>x</b> &lt;5&gt; <a href='file:///etc/passwd'>details</a>"
        box = self.failing_read(QUORVEL_DRIVER_THROW_MESSAGE=message)
        self.assertEqual(box_label("details"), message + ".")
        os.makedirs(ARTIFACTS, exist_ok=True)
        time.sleep(0.3)  # for the screenshot only: the box is drawn after its map
        display.run("import", "-silent", "-window", box, os.path.join(ARTIFACTS, "box-plain-text.png"))
        self.answer(box)

    # A launcher that reads what the program says only once it has ended: the
    # copy of a long message fills the pipe, and the box comes all the same.
    # The program then ends when asked, the pipe's part of the copy in it.
    def test_a_long_message_never_waits_for_standard_error_to_be_read(self):
        message = " ".join(f"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A{i:05}-if00-port0" for i in range(2000))
        self.assertGreater(len(message), 100_000)
        box = self.failing_read(QUORVEL_DRIVER_THROW_MESSAGE=message)
        shown = box_label("/dev/serial/by-id/")
        self.assertTrue(shown.endswith("…") and message.startswith(shown[:-1]), shown)
        self.answer(box)
        display.run(X_PROBE, "close", self.panel.window)
        self.assertEqual(self.panel.process.wait(TIMEOUT), 0)
        _, err = self.panel.end()
        self.panel = None
        self.assertTrue(err.startswith(f"{BOX_TITLE}: {message[:60_000]}"), err[:200])

    def test_the_start_up_box_shows_a_folders_name_as_plain_text(self):
        base = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, base, ignore_errors=True)
        folder = os.path.join(base, "<i>boards</i>")
        os.makedirs(folder)
        self.start_panel(driver=None, folder=folder)
        event, _ = display.next_event("map", BOX_TITLE)
        self.assertIn(f"not in {folder}, and", box_label("<i>boards</i>"))
        self.answer(event[1])
        self.assertEqual(self.panel.process.wait(TIMEOUT), 1)

    # A screen reader's actions, like the mouse, reach nothing behind the box.
    def test_a_screen_reader_gets_nothing_past_the_box(self):
        box = self.failing_read()
        for name in ("Close", "Read", "Open"):
            do_action(accessible("push button", name), "Press")
        field = accessible("spin button", "Sorties:")
        field.queryValue().currentValue = 7
        do_action(field, "Increase")
        accessible("spin button", "Entrée:").queryEditableText().setTextContents("9")
        time.sleep(0.5)
        self.assertEqual(self.panel.calls(), ["setup 888 10", "readin 1"])
        self.assertEqual(self.panel.fields(), {"Sorties:": "1", "Entrée:": "1"})
        self.assertEqual(windows_named(BOX_TITLE), [box])
        self.answer(box)
        self.assertIsNone(self.panel.process.poll())

    # What some automation tools do: xdotool's key --window presses Return
    # for real (XTest) while the box has the focus, and sends its release to
    # the box's window, gone by then; the server holds Return down and
    # repeats it into the window under the pointer, the panel's.
    def test_a_return_left_held_after_the_box_dismisses_it_once(self):
        box = self.failing_read()
        try:
            subprocess.run(["xdotool", "key", "--window", box, "Return"], env=display.env,
                           capture_output=True, timeout=TIMEOUT)
            wait_for(lambda: box not in windows_named(BOX_TITLE), "the box to go")
            time.sleep(1.5)  # past the server's repeat delay, many repeats
            self.assertEqual(self.panel.calls(), ["setup 888 10", "readin 1"])
            self.assertEqual(windows_named(BOX_TITLE), [])
            self.assertIsNone(self.panel.process.poll())
        finally:
            display.run("xdotool", "keyup", "Return")

    def test_the_start_up_box_goes_with_its_program(self):
        self.start_panel(driver=None)
        event, _ = display.next_event("map", BOX_TITLE)
        self.panel.process.send_signal(signal.SIGTERM)
        self.assertEqual(self.panel.process.wait(TIMEOUT), -signal.SIGTERM)
        wait_for(lambda: event[1] not in windows_named(BOX_TITLE), "the box to go with its program")

    # Whatever name the program is started by, even none at all, its boxes
    # and its window class are its own.
    def test_the_boxes_and_the_window_class_carry_the_programs_own_name(self):
        for start in (dict(argv=["/nonexistent/other-name"]), dict(argv=[""]), dict(via=[X_PROBE, "bare"])):
            with self.subTest(**start):
                self.start_panel(driver="throwing", QUORVEL_DRIVER_THROW_IN="setup", **start)
                try:
                    event, _ = display.next_event("map", BOX_TITLE)
                    self.answer(event[1])
                    self.panel.wait_for_window()
                    wm_class = display.run("xprop", "-id", self.panel.window, "WM_CLASS")
                    self.assertEqual(wm_class.strip(), f'WM_CLASS(STRING) = "{BOX_TITLE}", "{BOX_TITLE}"')
                finally:
                    self.panel.end()
                    self.panel = None


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
