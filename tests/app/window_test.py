"""The real program in a real X server, used as a person uses it: real mouse
and keyboard input through xdotool, what is on screen read back through the
accessibility interface, the bell heard as an XKB bell event.

Run by Debian's own python3 (for pyatspi) in a D-Bus session of its own:

    session.sh /usr/bin/python3 window_test.py PROGRAM DRIVERS_DIR X_PROBE ARTIFACTS_DIR
"""

import os
import subprocess
import sys
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ of xsession in the source tree
import panel  # noqa: E402
from xsession import (CLOSE, OPEN, OUTP, READ, READ_FIELD, TIMEOUT, TITLE, accessible,  # noqa: E402
                      accessible_controls, do_action, module_display, wait_for)

PROGRAM, DRIVERS, X_PROBE, ARTIFACTS = sys.argv[1:5]


display = None


def setUpModule():
    global display
    display = module_display(X_PROBE, WindowTest)
    # The US layout with a Compose key on the right Alt; xdotool gives the dead
    # keys, which the layout lacks, keys of their own.
    display.run("setxkbmap", "-layout", "us", "-option", "compose:ralt")


class WindowTest(panel.PanelTest):
    program, drivers = PROGRAM, DRIVERS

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

    # A close request and a click that arrive together: the click, queued
    # behind the close, reaches nothing.
    def test_a_click_arriving_with_the_close_request_makes_no_call(self):
        for _ in range(5):
            self.start()
            display.run(X_PROBE, "close-and-click", self.panel.window, str(CLOSE[0]), str(CLOSE[1]))
            self.assertEqual(self.panel.process.wait(TIMEOUT), 0)
            self.assertEqual(self.panel.calls(), ["setup 888 10"])
            self.panel.end()
            self.panel = None

    # While a call takes its time, the close is asked for and buttons are
    # clicked: once the call returns, the close comes first and the clicks
    # reach nothing.
    def test_clicks_queued_behind_the_close_make_no_call(self):
        self.start(QUORVEL_DRIVER_PAUSE_IN="open", QUORVEL_DRIVER_PAUSE_MS="1500")
        self.panel.click(OPEN)
        self.panel.wait_for_calls(2)
        display.run(X_PROBE, "close", self.panel.window)
        self.panel.click(CLOSE)
        self.panel.click(READ)
        self.assertEqual(self.panel.process.wait(TIMEOUT), 0)
        self.assertEqual(self.panel.calls(), ["setup 888 10", "open 1"])

    # Return held on a button is one press, as Space is: its repeats click nothing.
    def test_a_held_return_clicks_once(self):
        self.start()
        for key in ("Return", "KP_Enter", "space"):
            display.run("xdotool", "keydown", "--window", self.panel.window, key)
            time.sleep(1.2)  # past the server's repeat delay
            display.run("xdotool", "keyup", "--window", self.panel.window, key)
        time.sleep(0.2)
        self.assertEqual(self.panel.calls(), ["setup 888 10", "open 1", "open 1", "open 1"])

    # Each distinct press on the focused Open is one call, however close
    # together the presses come: as automation tools send them, for real
    # (XTest) or to the window, all within one millisecond, and with Space and
    # Return held together.
    def test_each_distinct_press_is_one_call(self):
        self.start()
        to_window = ["--window", self.panel.window]
        for keys, calls in ((["key", "--delay", "0", "Return", "Return", "Return"], 3),
                            (["key", *to_window, "--delay", "0", "Return", "Return", "Return"], 3),
                            (["key", "--delay", "0", "KP_Enter", "KP_Enter"], 2),
                            (["key", "--delay", "0", "space", "space", "space"], 3),
                            (["keydown", "space", "key", "Return", "keyup", "space"], 2),
                            (["keydown", "Return", "key", "space", "keyup", "Return"], 2)):
            with self.subTest(keys=keys):
                before = len(self.panel.calls())
                display.run("xdotool", *keys)
                self.panel.wait_for_calls(before + calls)
                time.sleep(0.2)
                self.assertEqual(self.panel.calls()[before:], ["open 1"] * calls)

    def test_each_press_of_a_screen_reader_is_one_call(self):
        self.start()
        button = accessible("push button", "Read")
        do_action(button, "Press")
        time.sleep(0.05)
        do_action(button, "Press")
        self.assertEqual(self.panel.wait_for_calls(3), ["setup 888 10", "readin 1", "readin 1"])
        time.sleep(0.3)
        self.assertEqual(len(self.panel.calls()), 3)

    # Ctrl held with the keypad, or with a third level, types what the key
    # gives; it meets the filter as every other typed character does.
    def test_keys_with_ctrl_meet_the_filter(self):
        self.start(LC_ALL="C.UTF-8")
        try:
            for layout, keys in (("us", ["ctrl+KP_Multiply", "ctrl+KP_Divide", "ctrl+shift+KP_Multiply"]),
                                 ("de", ["ctrl+EuroSign", "ctrl+twosuperior"])):
                display.run("setxkbmap", "-layout", layout)
                self.panel.clear(OUTP)
                self.panel.type("5")
                for key in keys:
                    with self.subTest(layout=layout, key=key):
                        display.drain()
                        self.panel.key(key)
                        display.next_event("bell")
                        self.assertEqual(self.panel.fields()["Sorties:"], "5")
            # Ctrl's editing commands still edit.
            self.panel.key("ctrl+a", "ctrl+x")
            self.assertEqual(self.panel.fields()["Sorties:"], "")
            self.panel.key("ctrl+v")
            self.assertEqual(self.panel.fields()["Sorties:"], "5")
        finally:
            display.run("setxkbmap", "-layout", "us", "-option", "compose:ralt")
        self.panel.click(OPEN)
        self.assertEqual(self.panel.wait_for_calls(2), ["setup 888 10", "open 5"])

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
        self.start_panel(driver=driver)
        # The message box comes, titled with the program's name; the panel never does.
        event, before = display.next_event("map", "quorvel-demo")
        self.assertNotIn(TITLE, [e[2] for e in before if e[0] == "map"])
        os.makedirs(ARTIFACTS, exist_ok=True)
        time.sleep(0.3)  # for the screenshot only: the box is drawn after its map
        display.run("import", "-silent", "-window", event[1], os.path.join(ARTIFACTS, f"refused-{driver or 'no-driver'}.png"))
        display.run("xdotool", "windowfocus", "--sync", event[1], "key", "Return")
        self.assertEqual(self.panel.process.wait(TIMEOUT), 1, "a refusal ends with status 1")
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
