"""The panel as a screen-reader user hears it: Debian's Orca itself, on the
tests' X server and accessibility bus, driven by the keyboard alone (XTest,
to the window that has the focus), its speech read from its debug file.

Run by Debian's own python3 (for pyatspi) in a D-Bus session of its own:

    session.sh /usr/bin/python3 orca_test.py PROGRAM BOARD_DIR DRIVERS_DIR X_PROBE ORCA SPEECH_DISPATCHER

BOARD_DIR holds the simulated board's libDriver.so. Exits with 77, skipped,
when another Orca of the user runs: Orca starts no second one.
"""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ of xsession in the source tree
import panel  # noqa: E402
import screen_reader  # noqa: E402
from xsession import Display, TIMEOUT, quiet_accessibility_warnings  # noqa: E402

PROGRAM, BOARD_DIR, DRIVERS, X_PROBE, ORCA, SPEECH_DISPATCHER = sys.argv[1:7]
SKIPPED = 77
# Orca's where-am-I, in its desktop layout.
WHERE_AM_I = "KP_Enter"

display = orca = None
refused = None  # why Orca would not start, when another of the user's runs


def setUpModule():
    global display, orca, refused
    quiet_accessibility_warnings()
    display = Display(X_PROBE)
    unittest.addModuleCleanup(display.close)
    OrcaTest.display = display
    try:
        orca = screen_reader.Orca(display, ORCA, SPEECH_DISPATCHER)
    except screen_reader.OtherOrca as reason:
        refused = reason
        raise unittest.SkipTest(str(reason))
    unittest.addModuleCleanup(orca.close)


def texts(utterances):
    return [utterance.text for utterance in utterances]


class OrcaTest(panel.PanelTest):
    program, drivers = PROGRAM, DRIVERS

    def start_heard(self, drivers=DRIVERS, **options):
        """Starts the panel and waits until Orca has said where the focus is."""
        mark = orca.mark()
        self.panel = panel.Panel(display, PROGRAM, drivers, **options)
        self.panel.wait_for_window()
        orca.wait_for_speech(lambda said: "Open push button." in texts(said), "Orca to present the panel", mark)

    def on_the_board(self):
        """The panel on the simulated board, whose inputs read its outputs."""
        self.start_heard(drivers=os.path.dirname(BOARD_DIR), driver=os.path.basename(BOARD_DIR))

    def press(self, *keys, until, what):
        """Presses the keys, as the X server's own input (XTest), and returns
        what Orca says for them once `until` holds of it."""
        mark = orca.mark()
        display.run("xdotool", "key", "--delay", "120", *keys)
        return orca.wait_for_speech(until, what, mark)

    def focus(self, keys, name):
        """Moves the focus with the keys to the control whose presentation starts with `name`."""
        return self.press(*keys, until=lambda said: any(t.startswith(name) for t in texts(said)),
                          what=f"the focus on {name}")

    def read(self, word):
        """Presses the focused Read; checks that Orca says `word` once, within
        a second of its echo of Space, and nothing of another control."""
        said = self.press("space", until=lambda said: word in texts(said), what=f"{word!r} said")
        self.assertEqual(texts(said).count(word), 1, said)
        echo = next(u for u in said if u.text == "space ")
        heard = next(u for u in said if u.text == word)
        self.assertLess(heard.seconds - echo.seconds, 1.0, said)
        self.assertFalse([t for t in texts(said) if "push button" in t], "the focus moved")

    def test_read_speaks_its_result_where_the_focus_stays(self):
        self.on_the_board()
        self.press("space", until=lambda said: "space " in texts(said), what="Open pressed")
        self.focus(["Tab", "Tab"], "Read push button")
        self.read("open")
        self.read("open")
        self.focus(["shift+Tab"], "Close push button")
        self.press("space", until=lambda said: "space " in texts(said), what="Close pressed")
        said = self.focus(["Tab"], "Read push button")
        self.assertIn("open.", texts(said), "the last result, on focus")
        self.read("close")
        self.assertTrue(orca.spoke_to_the_server(), "Orca's speech reached no speech-dispatcher")

    # Where-am-I: the last result on Read, and on every button no shortcut
    # ("Space", which presses only a focused button).
    def test_where_am_i_gives_reads_last_result_and_no_shortcut(self):
        self.start_heard(readin=1)
        for keys, name in (([], "Open"), (["Tab"], "Close"), (["Tab", "space"], "Read")):
            if keys:
                self.focus(keys, f"{name} push button")
            with self.subTest(button=name):
                said = self.press(WHERE_AM_I, until=lambda said: any(t.startswith(f"{name} push button")
                                                                     for t in texts(said)), what="where-am-I")
                self.assertNotIn("space", " ".join(texts(said)).lower(), said)
                if name == "Read":
                    self.assertIn("Read push button open.", texts(said))

    def test_each_field_says_its_range_on_focus(self):
        self.start_heard()
        for tabs, name, bounds in ((3, "Sorties:", "1 to 21."), (1, "Entrée:", "1 to 16.")):
            with self.subTest(field=name):
                said = self.focus(["Tab"] * tabs, f"{name} 1 spin button")
                self.assertIn(bounds, texts(said))

    # Where-am-I on a field: its name once (not as its label and again as its
    # name), and its range.
    def test_where_am_i_names_a_field_once_with_its_range(self):
        self.start_heard()
        for tabs, name, bounds in ((3, "Sorties:", "1 to 21."), (1, "Entrée:", "1 to 16.")):
            self.focus(["Tab"] * tabs, f"{name} 1 spin button")
            with self.subTest(field=name):
                said = self.press(WHERE_AM_I, until=lambda said: any("spin button" in t for t in texts(said)),
                                  what="where-am-I")
                self.assertEqual(" ".join(texts(said)).count(name), 1, said)
                self.assertIn(bounds, texts(said))

    # Each typed digit once, Orca's echo of its key; the field's number when
    # it is other than what was typed, as when leaving it brings 25 to 21.
    def test_a_typed_digit_is_spoken_once(self):
        self.start_heard()
        self.focus(["Tab"] * 3, "Sorties: 1 spin button")
        for typed in (["5"], ["ctrl+a", "2", "5"]):
            with self.subTest(typed=typed):
                said = self.press(*typed, until=lambda said: f"{typed[-1]} " in texts(said), what="the echo")
                digits = [t.strip() for t in texts(said) if t.strip().isdigit()]
                self.assertEqual(digits, [key for key in typed if key.isdigit()], said)
        said = self.focus(["Tab"], "Entrée: 1 spin button")
        self.assertIn("21", texts(said), "the bound, on leaving")
        said = self.press("Up", until=lambda said: "2" in texts(said), what="the step's number")
        self.assertEqual(texts(said).count("2"), 1, said)

    # The box a driver's exception brings is presented at once, as an alert
    # with the driver's text, to which the box adds a final ".".
    def test_the_error_box_speaks_its_text(self):
        self.start_heard(driver="throwing", QUORVEL_DRIVER_THROW_IN="readin")
        self.focus(["Tab", "Tab"], "Read push button")
        said = self.press("space", until=lambda said: "OK push button." in texts(said), what="the box")
        self.assertEqual(texts(said)[-3:], ["alert quorvel-demo.", "the test driver refuses readin(1).",
                                            "OK push button."])
        event, _ = display.next_event("map", "quorvel-demo", timeout=TIMEOUT)
        display.run("xdotool", "windowfocus", "--sync", event[1], "key", "Return")


def main():
    passed = unittest.main(argv=sys.argv[:1], verbosity=2, exit=False).result.wasSuccessful()
    if refused:
        print(f"orca_test: skipped, not passed: {refused}", file=sys.stderr)
        return SKIPPED
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
