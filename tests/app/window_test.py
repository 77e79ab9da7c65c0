"""The real program in a real X server, used as a person uses it: real mouse
and keyboard input through xdotool, what is on screen read back through the
accessibility interface, the bell heard as an XKB bell event.

Run by Debian's own python3 (for pyatspi) in a D-Bus session of its own:

    session.sh /usr/bin/python3 window_test.py PROGRAM DRIVERS_DIR X_PROBE ARTIFACTS_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ of xsession in the source tree
from xsession import (CLOSE, OPEN, OUTP, READ, READ_FIELD, TIMEOUT, TITLE, Display, RecordedCalls, accessible,
                      accessible_controls, do_action, quiet_accessibility_warnings, wait_for)

PROGRAM, DRIVERS, X_PROBE, ARTIFACTS = sys.argv[1:5]


display = None


def setUpModule():
    global display
    quiet_accessibility_warnings()
    display = Display(X_PROBE)
    # The US layout with a Compose key on the right Alt; xdotool gives the dead
    # keys, which the layout lacks, keys of their own.
    display.run("setxkbmap", "-layout", "us", "-option", "compose:ralt")


def tearDownModule():
    display.close()


class Panel(RecordedCalls):
    """A copy of the program in a folder of its own, with the given driver beside it."""

    def __init__(self, driver="recording", readin=None, **variables):
        self.folder = tempfile.mkdtemp()
        shutil.copy(PROGRAM, os.path.join(self.folder, "quorvel-demo"))
        if driver:
            shutil.copy(os.path.join(DRIVERS, driver, "libDriver.so"), self.folder)
        self.start_log(self.folder)
        env = dict(display.env, QUORVEL_DRIVER_LOG=self.log, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        if readin is not None:
            env["QUORVEL_DRIVER_READIN"] = str(readin)
        env.update(variables)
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

    def click(self, place):
        display.run("xdotool", "mousemove", "--window", self.window, str(place[0]), str(place[1]),
                    "click", "1")

    def key(self, *keys):
        display.run("xdotool", "key", "--window", self.window, *keys)

    def type(self, text):
        display.run("xdotool", "type", "--window", self.window, text)

    def fields(self):
        """The text of each number field, by its name for screen readers."""
        return {name: text for role, name, text in accessible_controls() if role == "spin button"}

    def clear(self, place):
        """Clicks the field at `place` and empties it."""
        self.click(place)
        self.key("ctrl+a", "BackSpace")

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

    # A screen reader's Press leaves the field as a click does, and a text it
    # puts in a field that is not being edited is brought within bounds.
    def test_a_screen_readers_press_uses_numbers_within_bounds(self):
        self.start()
        accessible("spin button", "Sorties:").queryEditableText().setTextContents("25")
        accessible("spin button", "Entrée:").queryEditableText().setTextContents("99")
        for name in ("Open", "Close", "Read"):
            do_action(accessible("push button", name), "Press")
        self.assertEqual(self.panel.wait_for_calls(4), ["setup 888 10", "open 21", "close 21", "readin 16"])
        self.assertEqual(self.panel.fields(), {"Sorties:": "21", "Entrée:": "16"})

    def test_a_screen_readers_press_leaves_the_field_being_typed_in(self):
        self.start()
        self.panel.clear(OUTP)
        self.panel.type("25")
        do_action(accessible("push button", "Open"), "Press")
        self.assertEqual(self.panel.wait_for_calls(2), ["setup 888 10", "open 21"])
        self.assertEqual(self.panel.fields()["Sorties:"], "21")

    def test_screen_readers_get_each_fields_number_and_bounds_and_step_it(self):
        self.start()
        self.assertEqual(accessible_controls()[0][0], "frame")
        for name, maximum in (("Sorties:", 21), ("Entrée:", 16)):
            value = accessible("spin button", name).queryValue()
            self.assertEqual((value.currentValue, value.minimumValue, value.maximumValue, value.minimumIncrement),
                             (1, 1, maximum, 1), name)
        field = accessible("spin button", "Sorties:")
        field.queryValue().currentValue = 30
        self.assertEqual(wait_for(lambda: self.panel.fields()["Sorties:"] == "21" and "21", "the field to show 21"),
                         "21")
        do_action(field, "Increase")
        self.assertEqual(self.panel.fields()["Sorties:"], "21")
        do_action(field, "Decrease")
        do_action(field, "Decrease")
        self.assertEqual(self.panel.fields()["Sorties:"], "19")
        self.assertEqual(field.queryValue().currentValue, 19)

    # Keys with Alt or the logo key held, and characters composed with dead
    # keys or Compose, meet the field's filter: each is refused with a bell.
    def test_keys_with_modifiers_and_composed_characters_type_nothing(self):
        self.start(LC_ALL="C.UTF-8")
        self.panel.clear(OUTP)
        for keys, bells in ((["alt+a"], 1), (["alt+x", "alt+F"], 2), (["super+x"], 1), (["dead_acute", "e"], 1),
                            (["Multi_key", "o", "c"], 1), (["dead_tilde", "space"], 1)):
            with self.subTest(keys=keys):
                display.drain()
                self.panel.key(*keys)
                for _ in range(bells):
                    display.next_event("bell")
                self.assertEqual(self.panel.fields()["Sorties:"], "")
        self.panel.type("5")
        self.panel.click(OPEN)
        self.assertEqual(self.panel.wait_for_calls(2), ["setup 888 10", "open 5"])

    # What copying a spreadsheet cell or a terminal line gives ends in a line
    # break, which the one-line field leaves out.
    def test_a_pasted_line_break_stays_out_of_the_field(self):
        self.start()
        for selection, paste, place, button, text in (("clipboard", ["ctrl+v"], READ_FIELD, READ, "5"),
                                                      ("primary", None, OUTP, OPEN, "7")):
            with self.subTest(selection=selection):
                owner = subprocess.Popen(["xclip", "-quiet", "-selection", selection, "-i"], env=display.env,
                                         stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL, text=True)
                try:
                    owner.stdin.write(text + "\n")
                    owner.stdin.close()
                    self.panel.clear(place)
                    if paste:
                        self.panel.key(*paste)
                    else:
                        display.run("xdotool", "mousemove", "--window", self.panel.window, str(place[0]),
                                    str(place[1]), "click", "2")
                    wait_for(lambda: text in self.panel.fields().values(), f"{text!r} pasted")
                finally:
                    owner.kill()
                    owner.wait()
                self.panel.click(button)
        self.assertEqual(self.panel.wait_for_calls(3), ["setup 888 10", "readin 5", "open 7"])
        self.assertEqual(self.panel.fields(), {"Sorties:": "7", "Entrée:": "5"})
        os.makedirs(ARTIFACTS, exist_ok=True)
        display.run("import", "-silent", "-window", self.panel.window, os.path.join(ARTIFACTS, "pasted.png"))

    def refused(self, driver, message):
        self.panel = Panel(driver=driver)
        # The message box comes, titled with the program's name; the panel never does.
        event, before = display.next_event("map", "quorvel-demo")
        self.assertNotIn(TITLE, [e[2] for e in before if e[0] == "map"])
        os.makedirs(ARTIFACTS, exist_ok=True)
        time.sleep(0.3)  # for the screenshot only: the box is drawn after its map
        display.run("import", "-silent", "-window", event[1], os.path.join(ARTIFACTS, f"refused-{driver or 'no-driver'}.png"))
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
