"""The Windows panel under Wine, in a real X server of its own, used as a
person uses it: real mouse and keyboard input through xdotool, the calls that
reach the driver read from the recording Driver.dll's log, the bell heard as an
XKB bell event, a message box's text copied from it with Ctrl+C as Windows
allows, and the status word read off the screen by its letters, which must be
those that the buttons' captions are drawn with.

    wine_window_test.py FOLDER DRIVERS_DIR X_PROBE ARTIFACTS_DIR CLASS

FOLDER is the Windows program folder as built (quorvel-demo.exe, Driver.dll,
Qt's DLLs); each test runs a copy of it, with a test driver in place of the
board. WINEPREFIX names the test's own Wine prefix, made on first use. CLASS
names the tests run (WindowTest, FacesTest, ...): each class is run on its
own, beside the others, each in a prefix of its own.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ of xsession in the source tree
import wine
from modbus_peer import ModbusServer
from xsession import CLOSE, OPEN, OUTP, READ, READ_FIELD, TITLE, Display, RecordedCalls, wait_for

FOLDER, DRIVERS, X_PROBE, ARTIFACTS, CLASS = sys.argv[1:6]
# Wine takes seconds to start a program; the waits allow for a slow machine.
WINE_TIMEOUT = 60
PROGRAM_NAME = "quorvel-demo"  # the caption of the program's message boxes
# The panel's width, 64 or 32 bits, as its build says.
BITS = int(os.environ.get("QUORVEL_PANEL_BITS", "64"))

# The client area's parts that hold text, as (left, top, right, bottom): the
# status label's row, the insides of the "Open" and "Close" buttons, and the
# web address's row.
STATUS_LABEL = (96, 136, 188, 153)
OPEN_CAPTION = (11, 51, 80, 70)
CLOSE_CAPTION = (91, 51, 160, 70)
WEB_ADDRESS = (64, 152, 188, 166)
# The insides of the two number fields, left of their arrows.
OUTP_TEXT = (12, 27, 62, 44)
READ_TEXT = (12, 107, 110, 124)

display = None
environment = None
runs = None


def setUpModule():
    global display, environment, runs
    # Each clean-up is registered as soon as what it ends exists: a step that
    # fails leaves nothing behind.
    display = Display(X_PROBE)
    unittest.addModuleCleanup(display.close)
    environment = wine.module_prefix(display.env, server=False)
    runs = tempfile.mkdtemp(prefix="runs-", dir=os.path.dirname(ARTIFACTS))
    unittest.addModuleCleanup(shutil.rmtree, runs)


class Panel(RecordedCalls, wine.Panel):
    """A copy of the program folder, with the given driver as its Driver.dll."""

    x_probe = X_PROBE

    def __init__(self, driver="recording", readin=None, missing=(), **variables):
        self.folder = tempfile.mkdtemp(dir=runs)
        shutil.copytree(FOLDER, self.folder, dirs_exist_ok=True)
        for name in ("Driver.dll",) + tuple(missing):
            os.remove(os.path.join(self.folder, name))
        if driver:
            shutil.copy(os.path.join(DRIVERS, driver, "Driver.dll"), self.folder)
        self.start_log(self.folder)
        self.display = display
        env = dict(environment, QUORVEL_DRIVER_LOG="Z:" + self.log)
        if readin is not None:
            env["QUORVEL_DRIVER_READIN"] = str(readin)
        env.update(variables)
        display.drain()
        # Started from another folder: the program finds its driver in its own.
        self.process = subprocess.Popen([wine.WINE, os.path.join(self.folder, "quorvel-demo.exe")], env=env,
                                        cwd=runs, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.window = None

    def wait_for_window(self, title=TITLE):
        """Waits for the map of the window of that title; returns the calls made by then."""
        event, _ = display.next_event("map", title, timeout=WINE_TIMEOUT)
        calls_when_mapped = self.calls()
        self.window = event[1]
        # Mapped is not yet drawn: until Wine has drawn it, the window is black,
        # one dark mark the width of the caption's place. Drawn, "Close" is
        # letters (as many as it has in the faces Windows has; a substitute's
        # may touch).
        def drawn():
            marks = self.glyphs(CLOSE_CAPTION)
            return marks and max(len(mark[0]) for mark in marks) < (CLOSE_CAPTION[2] - CLOSE_CAPTION[0]) // 2

        wait_for(drawn, "the window drawn", timeout=WINE_TIMEOUT)
        return calls_when_mapped

    def gray(self, window=None):
        """The window's pixels, one byte each, and its width."""
        window = window or self.window
        width = int(display.run("xdotool", "getwindowgeometry", window).split("Geometry: ")[1].split("x")[0])
        pixels = subprocess.run(["import", "-silent", "-window", window, "-depth", "8", "gray:-"],
                                env=display.env, check=True, capture_output=True, timeout=30).stdout
        return pixels, width

    def glyphs(self, area):
        return glyphs_in(*self.gray(), area)

    def copy_message_box(self, title=PROGRAM_NAME):
        """Waits for a message box, copies its text (Ctrl+C) and closes it
        with Enter; returns the text."""
        event, _ = display.next_event("map", title, timeout=WINE_TIMEOUT)
        box = event[1]
        # The process that shows it, as Wine names it for the window.
        self.box_pid = int(display.run("xprop", "-id", box, "_NET_WM_PID").split("=")[-1])
        self.click((20, 20), window=box)
        marker = f"before the copy from {box}"
        # xclip stays to serve the clipboard until another client takes it.
        subprocess.run(["xclip", "-selection", "clipboard"], input=marker, env=display.env, text=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=10)
        self.key("ctrl+c")
        text = wait_for(lambda: clipboard() not in ("", marker) and clipboard(), "the box's text copied")
        self.key("Return")
        wait_for(lambda: not viewable(box), "the box to close")
        return text



def clipboard():
    """The text on the display's clipboard, or "" when it holds none."""
    return subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=display.env, capture_output=True,
                          text=True, timeout=10).stdout


def viewable(window):
    shown = subprocess.run(["xwininfo", "-id", window], env=display.env, capture_output=True, text=True,
                           timeout=10)
    return shown.returncode == 0 and "IsViewable" in shown.stdout


def glyphs_in(pixels, width, area):
    """The dark marks in the area, left to right, each cut at the blank columns
    around it and then to its own rows: a tuple of row strings per letter."""
    left, top, right, bottom = area

    def dark(x, y):
        return pixels[y * width + x] < 96

    columns = [tuple(dark(x, y) for y in range(top, bottom)) for x in range(left, right)]
    found, current = [], []
    for column in columns + [()]:
        if any(column):
            current.append(column)
        elif current:
            rows = ["".join("#" if column[y] else "." for column in current) for y in range(bottom - top)]
            found.append(tuple(row for row in rows if "#" in row))
            current = []
    return found


class PanelTest(unittest.TestCase):
    """Tests that start panels, each ended after its test."""

    def setUp(self):
        self.panel = None

    def tearDown(self):
        if self.panel:
            self.panel.end()

    def start(self, *args, **kwargs):
        self.panel = Panel(*args, **kwargs)
        calls = self.panel.wait_for_window()
        return calls

    def windows_file(self, name):
        """The file of the panel's folder as the program names it."""
        return "Z:" + os.path.join(self.panel.folder, name).replace("/", "\\")


class WindowTest(PanelTest):
    """The window and its controls, driven with real input."""

    def test_the_window_is_laid_out_and_set_up_before_it_maps(self):
        calls = self.start()
        self.assertEqual(calls, ["setup 888 10"])
        geometry = display.run("xdotool", "getwindowgeometry", self.panel.window)
        self.assertIn("Geometry: 188x166", geometry)
        # Nothing has been read: the status label is blank.
        self.assertEqual(self.panel.glyphs(STATUS_LABEL), [])
        # The web address, in the face Windows has, ends within the window.
        pixels, width = self.panel.gray()
        inked = [x for x in range(WEB_ADDRESS[0], WEB_ADDRESS[2])
                 if any(pixels[y * width + x] < 96 for y in range(WEB_ADDRESS[1], WEB_ADDRESS[3]))]
        self.assertTrue(inked, "the web address is drawn")
        self.assertLess(max(inked), width - 2, "the web address fits the window")
        os.makedirs(ARTIFACTS, exist_ok=True)
        display.run("import", "-silent", "-window", "root", "-crop", "220x230+180+160",
                    os.path.join(ARTIFACTS, "wine-panel-start.png"))
        # A fixed window offers no maximise: Wine gives the window's style to
        # the X server as Motif's hints, where 0x10 is the maximise function.
        hints = display.run("xprop", "-id", self.panel.window, "_MOTIF_WM_HINTS").split("=")[1].split(",")
        functions = int(hints[1], 16)
        self.assertTrue(functions & 0x04, f"the window can be minimised: {hints}")
        self.assertFalse(functions & 0x10, f"the window cannot be maximised: {hints}")
        self.assertEqual(self.panel.close(), 0)
        self.assertEqual(self.panel.calls(), ["setup 888 10"], "no call at close")

    def test_each_button_makes_one_call_with_its_field_s_number(self):
        self.start(readin=1)
        self.panel.enter(OUTP, "7")
        self.panel.click(OPEN)
        self.panel.click(CLOSE)
        self.panel.enter(READ_FIELD, "3")
        self.panel.click(READ)
        self.assertEqual(self.panel.wait_for_calls(4), ["setup 888 10", "open 7", "close 7", "readin 3"])
        self.assertEqual(self.panel.close(), 0)

    def test_a_number_beyond_the_range_is_brought_within_it_before_the_call(self):
        self.start()
        self.panel.enter(OUTP, "25")
        self.panel.click(OPEN)
        self.panel.enter(READ_FIELD, "99")
        self.panel.click(READ)
        self.assertEqual(self.panel.wait_for_calls(3), ["setup 888 10", "open 21", "readin 16"])

    def test_a_letter_is_refused_with_a_bell(self):
        self.start()
        self.panel.click(OUTP)
        self.panel.key("End")
        display.drain()
        self.panel.key("a")
        display.next_event("bell", timeout=WINE_TIMEOUT)
        # Had "a" been taken, "1a2" would be cut to "1a", which reads as 1.
        self.panel.key("2")
        self.panel.click(OPEN)
        self.assertEqual(self.panel.wait_for_calls(2), ["setup 888 10", "open 12"])

    def test_read_shows_the_status_word_in_the_buttons_letters(self):
        words = {}
        for readin, word in ((1, "open"), (2, "close")):
            self.start(readin=readin)
            self.panel.click(READ)
            self.panel.wait_for_calls(2)
            # The word is drawn in the same face as the captions "Open" and
            # "Close": it must be made of their letters after the capital.
            glyphs = wait_for(lambda: self.panel.glyphs(STATUS_LABEL), "the status word")
            caption = self.panel.glyphs(OPEN_CAPTION if word == "open" else CLOSE_CAPTION)
            self.assertEqual(len(glyphs), len(word), f"{word}: {glyphs}")
            self.assertEqual(glyphs[1:], caption[1:], word)
            words[word] = glyphs
            if word == "open":
                os.makedirs(ARTIFACTS, exist_ok=True)
                display.run("import", "-silent", "-window", "root", "-crop", "220x230+180+160",
                            os.path.join(ARTIFACTS, "wine-panel-read-open.png"))
            self.assertEqual(self.panel.close(), 0)
            self.panel.end()
        # And the "o" of "open" is the "o" of "close".
        self.assertEqual(words["open"][0], words["close"][2])

    # A call that takes its time, as a board's on a slow line does: meanwhile
    # the window is painted again once uncovered, and what is clicked makes
    # no call once the call has returned; the first click after it does.
    def test_a_slow_call_keeps_the_window_painted_and_makes_no_late_call(self):
        slow_ms = 4000
        self.start("recording", QUORVEL_DRIVER_PAUSE_IN="open", QUORVEL_DRIVER_PAUSE_MS=str(slow_ms))
        areas = (OUTP_TEXT, READ_TEXT, WEB_ADDRESS)
        drawn = [self.panel.glyphs(area) for area in areas]
        self.panel.click(OPEN)
        started = time.monotonic()
        self.assertEqual(self.panel.wait_for_calls(2), ["setup 888 10", "open 1"])
        geometry = display.run("xdotool", "getwindowgeometry", self.panel.window)
        x, y = geometry.split("Position: ")[1].split(" ")[0].split(",")
        width, height = geometry.split("Geometry: ")[1].strip().split("x")
        display.run(X_PROBE, "cover", x, y, width, height, "400")
        wait_for(lambda: [self.panel.glyphs(area) for area in areas] == drawn,
                 "the window painted again after it was covered", timeout=slow_ms / 1000)
        self.panel.click(CLOSE)
        self.panel.click(OPEN)
        self.assertLess(time.monotonic() - started, slow_ms / 1000, "the clicks during the call")
        time.sleep(max(0.0, slow_ms / 1000 - (time.monotonic() - started)) + 1.5)
        self.assertEqual(self.panel.calls(), ["setup 888 10", "open 1"])
        self.panel.click(CLOSE)
        self.assertEqual(self.panel.wait_for_calls(3), ["setup 888 10", "open 1", "close 1"])
        self.assertEqual(self.panel.close(), 0)

    # The Modbus driver for Windows, modbus\Driver.dll in the folder, on
    # Debian's pymodbus: Open sets the coil; with the server stopped, the box
    # names the device and the cause and the window stays; once the server is
    # back, the next Open gets through.
    def test_the_modbus_driver_switches_coils_and_names_a_stopped_server(self):
        server = ModbusServer("tcp", "0", "1")
        self.addCleanup(server.close)
        config = os.path.join(runs, "modbus.conf")
        with open(config, "w") as file:
            file.write(f"transport = tcp\nhost = 127.0.0.1\nport = {server.port}\ntimeout_ms = 1000\n")
        self.start(os.path.join(FOLDER, "modbus"), QUORVEL_MODBUS_CONFIG=wine.windows_path(config))
        self.panel.enter(OUTP, "7")
        self.panel.click(OPEN)
        wait_for(lambda: server.ask("coil 1 6") == "1", "coil 6 on in the server")
        server.close()
        self.panel.click(OPEN)
        text = self.panel.copy_message_box()
        self.assertIn(f"the Modbus device at 127.0.0.1:{server.port}, unit 1: cannot connect: "
                      "the connection was refused: nothing listens on that port", text)
        self.assertTrue(viewable(self.panel.window))
        server = ModbusServer("tcp", str(server.port), "1")
        self.addCleanup(server.close)
        self.panel.enter(OUTP, "8")
        self.panel.click(OPEN)
        wait_for(lambda: server.ask("coil 1 7") == "1", "coil 7 on in the server started again")
        self.assertEqual(self.panel.close(), 0)


class FacesTest(PanelTest):
    """The text drawn at each density, in the faces Windows has and in a
    substitute; these change the prefix's faces and density for a while."""

    # At each density Windows offers in its settings, every label's text is
    # whole, within the box it was laid out in, and so clear of the control
    # below it and of the window's edge. The scale is whole: 1 at 96 and 120
    # dots per inch, 2 at 144.
    def test_every_label_is_whole_at_96_120_and_144_dots_per_inch(self):
        # Each label's box, (left, top, right, bottom), left of what is beside
        # it: the web address's begins right of the Read button's border.
        labels = {"Sorties:": (8, 8, 43, 21), "Entrée:": (8, 88, 42, 101), "open": (96, 136, 188, 149),
                  "quorvel.example": (84, 152, 183, 165)}
        try:
            for dpi, scale in ((96, 1), (120, 1), (144, 2)):
                with self.subTest(dpi=dpi):
                    self.set_density(dpi)
                    self.start(readin=1)
                    self.panel.click(tuple(n * scale for n in READ))
                    wait_for(lambda: self.panel.glyphs(tuple(n * scale for n in STATUS_LABEL)), "the status word")
                    pixels, width = self.panel.gray()
                    height = len(pixels) // width
                    self.assertEqual((width, height), (188 * scale, 166 * scale))
                    os.makedirs(ARTIFACTS, exist_ok=True)
                    display.run("import", "-silent", "-window", self.panel.window,
                                os.path.join(ARTIFACTS, f"wine-panel-{dpi}-dpi.png"))
                    for text, box in labels.items():
                        left, top, right, bottom = (n * scale for n in box)
                        # From two rows above the box to two below it, or to the window's edge.
                        rows = [y for y in range(top - 2 * scale, min(bottom + 2 * scale, height))
                                if any(pixels[y * width + x] < 96 for x in range(left, right))]
                        self.assertTrue(rows, f"{text} is drawn at {dpi} dpi")
                        self.assertGreater(rows[0], top, f"{text}: its top is whole at {dpi} dpi: rows {rows}")
                        self.assertLess(rows[-1], bottom, f"{text}: its bottom is whole at {dpi} dpi: rows {rows}")
                    self.assertEqual(self.panel.close(), 0)
                    self.panel.end()
                    self.panel = None
        finally:
            self.set_density(96)

    def set_density(self, dpi):
        """Sets the prefix's dots per inch, as Windows' display settings do, for
        the programs started from now on."""
        wine.stop(environment)
        subprocess.run([wine.WINE, "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t",
                        "REG_DWORD", "/d", str(dpi), "/f"], env=environment, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=WINE_TIMEOUT)
        wine.stop(environment)

    def fields_show_their_digits(self, screenshot):
        """Reads the digits of both fields off the screen, at start, after
        typing, after the clamp and after stepping: each digit drawn the same
        wherever it stands, and as many as the text has."""
        self.start()
        wait_for(lambda: self.panel.glyphs(OUTP_TEXT), "the output field's digit")
        one = self.panel.glyphs(OUTP_TEXT)
        self.assertEqual(len(one), 1, one)
        self.assertEqual(self.panel.glyphs(READ_TEXT), one, "both fields show 1")
        # Typed, then left: "25" is brought to "21".
        self.panel.enter(OUTP, "25")
        self.panel.click(OPEN)
        self.panel.wait_for_calls(2)
        twenty_one = self.panel.glyphs(OUTP_TEXT)
        self.assertEqual(len(twenty_one), 2, twenty_one)
        self.assertEqual(twenty_one[1], one[0], "21 ends in the 1 shown at start")
        # Stepped up from 1, then left: "2".
        self.panel.click(READ_FIELD)
        self.panel.key("Up")
        self.panel.click(CLOSE)
        self.panel.wait_for_calls(3)
        self.assertEqual(self.panel.glyphs(READ_TEXT), twenty_one[:1], "the 2 of 21")
        # Typed, then left: "7", a digit of its own.
        self.panel.enter(READ_FIELD, "7")
        self.panel.click(CLOSE)
        self.assertEqual(self.panel.wait_for_calls(4), ["setup 888 10", "open 21", "close 21", "close 21"])
        seven = self.panel.glyphs(READ_TEXT)
        self.assertEqual(len(seven), 1, seven)
        self.assertNotIn(seven[0], twenty_one)
        os.makedirs(ARTIFACTS, exist_ok=True)
        display.run("import", "-silent", "-window", "root", "-crop", "220x230+180+160",
                    os.path.join(ARTIFACTS, screenshot))
        self.assertEqual(self.panel.close(), 0)

    def test_the_fields_show_their_digits_in_the_faces_windows_has(self):
        self.fields_show_their_digits("wine-panel-fields.png")

    # Wine's own prefix, as a user trying the panel by hand gets it, has none
    # of Windows' faces: the fields show their digits in a substitute.
    def test_the_fields_show_their_digits_in_a_prefix_without_windows_faces(self):
        wine.stop(environment)
        fonts = os.path.join(environment["WINEPREFIX"], "drive_c", "windows", "Fonts")
        aside = tempfile.mkdtemp(dir=runs)
        faces = os.listdir(wine.FONTS)
        for face in faces:
            shutil.move(os.path.join(fonts, face), aside)
        try:
            self.fields_show_their_digits("wine-panel-fields-without-faces.png")
        finally:
            if self.panel:
                self.panel.end()
                self.panel = None
            wine.stop(environment)
            for face in faces:
                shutil.move(os.path.join(aside, face), fonts)


class CrashTest(PanelTest):
    """A driver that ends the panel: its crash, a stack overflow, an exception
    its own runtime cannot pass on, an exit of its own."""

    # A crash in the driver, which the panel cannot survive, is named on
    # standard error and in a box that a fresh process of the program's draws;
    # the panel ends with the fault's code.
    def test_a_crash_in_the_driver_is_named_in_a_box(self):
        self.start(driver="crashing")
        self.panel.click(OPEN)
        text = self.panel.copy_message_box()
        self.assertIn("crashed in open(1): access violation (0xc0000005).", text)
        self.assertIn("\\Driver.dll", text)
        self.assertNotEqual(self.panel.box_pid, self.panel.process.pid)
        status = self.panel.process.wait(timeout=WINE_TIMEOUT)
        error = self.panel.process.stderr.read()
        self.assertIn("quorvel-demo: the driver ", error)
        self.assertIn("crashed in open(1): access violation (0xc0000005)", error)
        self.assertEqual(status, 0xc0000005 & 0xff, "Wine passes on the low byte of the code")

    # A stack overflow leaves the faulting thread no stack to show a box
    # with: it is shown all the same, in a handler and in setup, before the
    # window, and the panel ends with the fault's code.
    def test_a_stack_overflow_in_the_driver_is_named_in_a_box(self):
        for driver, variables, call in (
                ("seh", dict(QUORVEL_DRIVER_DOES="overflow"), "open(1)"),
                ("crashing", dict(QUORVEL_DRIVER_CRASH_IN_SETUP="overflow"), "setup(888, 10)")):
            with self.subTest(call=call):
                self.panel = Panel(driver, **variables)
                if call == "open(1)":
                    self.panel.wait_for_window()
                    self.panel.click(OPEN)
                text = self.panel.copy_message_box()
                self.assertIn(f"crashed in {call}: stack overflow (0xc00000fd).", text)
                self.assertNotEqual(self.panel.box_pid, self.panel.process.pid)
                status = self.panel.process.wait(timeout=WINE_TIMEOUT)
                self.assertIn(f"crashed in {call}: stack overflow (0xc00000fd)", self.panel.process.stderr.read())
                self.assertEqual(status, 0xc00000fd & 0xff, "Wine passes on the low byte of the code")
                self.panel.end()
                self.panel = None

    # GCC's 32-bit unwinder knows only the frames that its own copy of the
    # runtime registered: an exception cannot leave a 32-bit DLL linked with
    # a runtime of its own. Its runtime aborts, which is reported as the
    # driver's crash; no such driver of ours is built so.
    def test_a_32_bit_driver_s_exception_from_its_own_runtime_is_reported_as_its_crash(self):
        if BITS == 64:
            self.skipTest("a 64-bit panel takes such a driver's exception (above)")
        self.start("throwing-static", readin=1, QUORVEL_DRIVER_THROW_IN="readin")
        self.panel.enter(READ_FIELD, "4")
        self.panel.click(READ)
        text = self.panel.copy_message_box()
        self.assertIn("crashed in readin(4): aborted (SIGABRT).", text)
        self.assertEqual(self.panel.process.wait(timeout=WINE_TIMEOUT), 3)
        self.assertIn("crashed in readin(4): aborted (SIGABRT)\n", self.panel.process.stderr.read())

    # A Pascal driver that ends the program itself, by Halt (Windows's
    # ExitProcess), is named as a crash is, with its status, in a box that a
    # fresh process of the program's draws; the panel ends with that status.
    def test_a_pascal_driver_that_halts_is_named_in_a_box(self):
        self.start("pascal-raising", QUORVEL_DRIVER_HALT_IN="open")
        self.panel.enter(OUTP, "5")
        self.panel.click(OPEN)
        text = self.panel.copy_message_box()
        said = f"the driver {self.windows_file('Driver.dll')} ended the program in open(5), with status 3"
        self.assertIn(said + ".", text)
        self.assertNotEqual(self.panel.box_pid, self.panel.process.pid)
        self.assertEqual(self.panel.process.wait(timeout=WINE_TIMEOUT), 3)
        self.assertIn(said + "\n", self.panel.process.stderr.read())


class StartTest(PanelTest):
    """A panel that cannot start as it is, or whose driver's setup fails."""

    # A folder copied without Qt's platform for Windows, with its driver and
    # without: the program names the missing file on standard error and in a
    # box of the system's own, in its words, not Qt's advice to reinstall,
    # and ends with status 1.
    def test_without_qt_s_platform_it_names_the_missing_file_in_a_box(self):
        for driver in ("recording", None):
            with self.subTest(driver=driver):
                self.panel = Panel(driver=driver, missing=("platforms/qwindows.dll",))
                event, _ = display.next_event("map", PROGRAM_NAME, timeout=WINE_TIMEOUT)
                box = event[1]
                # Its one button, OK, sits in the middle of its bottom row.
                size = display.run("xdotool", "getwindowgeometry", box).split("Geometry: ")[1].split()[0]
                width, height = (int(n) for n in size.split("x"))
                self.panel.click((width // 2, height - 22), window=box)
                self.assertEqual(self.panel.process.wait(timeout=WINE_TIMEOUT), 1)
                error = self.panel.process.stderr.read()
                self.assertIn("quorvel-demo: cannot start: Z:" + self.panel.folder.replace("/", "\\")
                              + "\\platforms\\qwindows.dll is missing, Qt's platform for Windows", error)
                self.assertNotIn("einstall", error)
                self.assertNotIn("display", error)
                self.assertEqual(self.panel.calls(), [], "no call on a panel that cannot show itself")
                self.panel.end()

    def test_without_a_whole_driver_it_says_so_in_a_box_and_does_not_start(self):
        for driver, named in ((None, "Driver.dll"), ("lacking-readin", "readin"),
                              ("pascal-capitalised", 'it exports "Setup"')):
            with self.subTest(driver=driver):
                self.panel = Panel(driver=driver)
                text = self.panel.copy_message_box()
                self.assertIn(named, text)
                # The program showed it itself, not a process of Wine's.
                self.assertEqual(self.panel.box_pid, self.panel.process.pid)
                self.assertEqual(self.panel.process.wait(timeout=WINE_TIMEOUT), 1)
                self.assertIn(named, self.panel.process.stderr.read())
                self.assertEqual(self.panel.calls(), [], "no call on a driver that is refused")
                self.panel.end()

    # A failed setup is reported as the program reports an exception of a
    # driver in C++ there: in a box before the window, which then comes and
    # takes the buttons' calls; the program ends as it always does. ({file}
    # is the driver's, as the program names it.)
    def test_an_exception_in_setup_is_shown_and_the_window_then_comes(self):
        for driver, variables, message in (
                ("throwing", dict(QUORVEL_DRIVER_THROW_IN="setup"), "the test driver refuses setup(888, 10)."),
                ("pascal-raising", dict(QUORVEL_DRIVER_RAISE_IN="setup"),
                 "the driver {file} failed in setup(888, 10): Relais 888 defekt.")):
            with self.subTest(driver=driver):
                self.panel = Panel(driver, **variables)
                text = self.panel.copy_message_box()
                self.assertIn(message.format(file=self.windows_file("Driver.dll")), text)
                self.assertEqual(self.panel.box_pid, self.panel.process.pid, "the panel's own box")
                self.assertEqual(self.panel.wait_for_window(), ["setup 888 10"])
                self.panel.click(OPEN)
                self.assertEqual(self.panel.wait_for_calls(2), ["setup 888 10", "open 1"])
                self.assertEqual(self.panel.close(), 0)
                self.panel.end()
                self.panel = None


class ExceptionTest(PanelTest):
    """A driver's exceptions in its calls, which the window outlives."""

    def test_a_driver_s_exception_is_reported_and_the_window_stays(self):
        # A 64-bit driver's exception reaches the panel whichever runtime it
        # was linked with; a 32-bit one's only from the shared one (below).
        for driver in ("throwing", "throwing-static") if BITS == 64 else ("throwing",):
            with self.subTest(driver=driver):
                self.start(driver, readin=1, QUORVEL_DRIVER_THROW_IN="readin")
                self.panel.enter(READ_FIELD, "4")
                self.panel.click(READ)
                text = self.panel.copy_message_box()
                self.assertIn("the test driver refuses readin(4).", text)
                # The window still answers, and the status label was left as it was.
                self.panel.click(OPEN)
                self.assertEqual(self.panel.wait_for_calls(3), ["setup 888 10", "readin 4", "open 1"])
                self.assertEqual(self.panel.glyphs(STATUS_LABEL), [])
                self.assertEqual(self.panel.close(), 0)
                self.panel.end()

    # A driver's message in the ANSI code page reads as the driver meant it:
    # the test driver's C runtime gives it its environment in that code page,
    # cp1252, so its message holds "Ger\xe4t".
    def test_a_driver_s_message_in_the_ansi_code_page_reads_as_meant(self):
        self.start("throwing", QUORVEL_DRIVER_THROW_IN="open", QUORVEL_DRIVER_THROW_MESSAGE="Gerät 1 antwortet nicht",
                   LANG="C.UTF-8")
        self.panel.click(OPEN)
        self.assertIn("Gerät 1 antwortet nicht.", self.panel.copy_message_box())
        self.assertEqual(self.panel.close(), 0)

    # A Pascal driver fails as Pascal code does, by raising an exception that
    # nothing in it catches: the program's own box names the driver and the
    # call, with the exception's message; the window stays, and the next Open
    # is made, and fails, as the first.
    def test_a_pascal_driver_s_exception_in_open_is_shown_and_the_window_stays(self):
        self.start("pascal-raising", QUORVEL_DRIVER_RAISE_IN="open")
        self.panel.enter(OUTP, "5")
        expected = f"the driver {self.windows_file('Driver.dll')} failed in open(5): Relais 5 defekt"
        for opens in (1, 2):
            self.panel.click(OPEN)
            text = self.panel.copy_message_box()
            self.assertIn(expected, text)
            self.assertEqual(self.panel.box_pid, self.panel.process.pid, "the panel's own box")
            self.assertEqual(self.panel.wait_for_calls(1 + opens), ["setup 888 10"] + ["open 5"] * opens)
            self.assertTrue(viewable(self.panel.window))
        self.assertEqual(self.panel.close(), 0)
        self.assertEqual(self.panel.calls(), ["setup 888 10", "open 5", "open 5"], "no call at close")

    # A Pascal driver that reads through a nil pointer in its own try ...
    # except has handled the access violation itself: no crash is reported,
    # and readin's 1 is shown.
    def test_an_access_violation_a_pascal_driver_handles_is_no_crash(self):
        self.start("pascal-handling")
        self.panel.click(READ)
        self.assertEqual(self.panel.wait_for_calls(2), ["setup 888 10", "readin 1"])
        glyphs = wait_for(lambda: self.panel.glyphs(STATUS_LABEL), "the status word")
        self.assertEqual(len(glyphs), len("open"), glyphs)
        self.assertEqual(glyphs[1:], self.panel.glyphs(OPEN_CAPTION)[1:], "the status word is open")
        self.assertIsNone(self.panel.process.poll(), "the panel runs on")
        self.assertEqual(self.panel.close(), 0)
        self.assertNotIn("crashed", self.panel.process.stderr.read())


class ConventionTest(PanelTest):
    """Drivers of each calling convention, and Free Pascal's default."""

    # A 32-bit board's DLL in each of the calling conventions such DLLs have,
    # built by a C compiler and by Free Pascal: the numbers of the fields
    # arrive, and readin's result is shown.
    def test_the_32_bit_panel_drives_a_driver_of_each_calling_convention(self):
        if BITS == 64:
            self.skipTest("64-bit Windows has one calling convention")
        for convention in ("cdecl", "stdcall", "register", "fastcall", "pascal-cdecl", "pascal-stdcall",
                           "pascal-register"):
            with self.subTest(convention=convention):
                calls = self.start(driver=convention, readin=1)
                self.assertEqual(calls, ["setup 888 10"])
                self.panel.enter(OUTP, "7")
                self.panel.click(OPEN)
                self.panel.enter(READ_FIELD, "16")
                self.panel.click(READ)
                self.assertEqual(self.panel.wait_for_calls(3), ["setup 888 10", "open 7", "readin 16"])
                glyphs = wait_for(lambda: self.panel.glyphs(STATUS_LABEL), "the status word")
                self.assertEqual(glyphs[1:], self.panel.glyphs(OPEN_CAPTION)[1:], "the status word is open")
                self.assertEqual(self.panel.close(), 0)
                self.panel.end()
                self.panel = None

    # A Pascal driver that names no calling convention, in the compiler's
    # default: each button's call arrives with its field's number, and
    # readin's result is shown.
    def test_a_free_pascal_driver_is_driven_as_built_by_default(self):
        self.start("pascal", readin=1)
        self.panel.enter(OUTP, "7")
        self.panel.click(OPEN)
        self.panel.click(CLOSE)
        self.panel.enter(READ_FIELD, "16")
        self.panel.click(READ)
        self.assertEqual(self.panel.wait_for_calls(4), ["setup 888 10", "open 7", "close 7", "readin 16"])
        glyphs = wait_for(lambda: self.panel.glyphs(STATUS_LABEL), "the status word")
        self.assertEqual(len(glyphs), len("open"), glyphs)
        self.assertEqual(glyphs[1:], self.panel.glyphs(OPEN_CAPTION)[1:], "the status word is open")
        self.assertEqual(self.panel.close(), 0)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], defaultTest=CLASS, verbosity=2)
