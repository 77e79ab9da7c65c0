"""The Windows installer as an administrator and a user run it, in a Wine
prefix of its own for each test (linked from the build's, as made).

Silently: what it puts where, the Start-menu entry, the entry of Apps &
features and the size it gives, the installed programs running on one
simulated board for all of them; a board's Driver.dll already in the folder kept through the
install and the uninstall, and a file of that name that the panel cannot load
set aside; each uninstaller removing the install it stands in, however it is
started, what was installed and nothing else, and nothing while a program of
the install runs.

Pages: the interactive installer and uninstaller, driven by keys and clicks
on the tests' X server, their pages read through their controls' texts
(win_probe, a Windows program of the tests'): both install modes, the other
mode's install told of, the finish page starting the panel, the uninstaller
asking for the running panel to be closed.

    wine_installer_test.py SETUP X_PROBE WIN_PROBE BOARD VERSION VENDOR Silent|Pages

BOARD is a board's Driver.dll of the installer's width.
"""

import os
import shutil
import struct
import subprocess
import sys
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import wine  # noqa: E402
from xsession import TITLE, Display, wait_for  # noqa: E402

SETUP, X_PROBE, WIN_PROBE, BOARD, VERSION, VENDOR, CLASS = sys.argv[1:8]
WINE_TIMEOUT = 60
BITS = os.environ.get("QUORVEL_PANEL_BITS", "64")
# A 32-bit program's Program Files, on 64-bit Windows, is the one for x86.
PROGRAM_FILES = "Program Files" if BITS == "64" else "Program Files (x86)"
KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QuorvelDemo"
SETUP_TITLE = "Quorvel demo Setup"
UNINSTALL_TITLE = "Quorvel demo Uninstall"
# A folder of the user's without blanks: the uninstaller's _?= takes the
# rest of its command line as it stands, which Wine would quote.
BOARDS = "C:\\Boards\\QuorvelDemo"

display = None


def setUpModule():
    global display
    display = Display(X_PROBE)
    unittest.addModuleCleanup(display.close)


def read(path):
    with open(path, "rb") as file:
        return file.read()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as file:
        file.write(data)


def files_in(folder):
    """Every file under the folder, by its path inside it."""
    return sorted(os.path.relpath(os.path.join(root, name), folder)
                  for root, _, names in os.walk(folder) for name in names)


def other_width(dll):
    """The DLL with its header's machine changed to the other width's: whole,
    but not one this installer's panel can load."""
    data = bytearray(dll)
    header = struct.unpack_from("<I", data, 0x3C)[0]
    struct.pack_into("<H", data, header + 4, 0x014C if BITS == "64" else 0x8664)
    return bytes(data)


class Prefix(unittest.TestCase):
    """A prefix as made, without what another test installed."""

    def setUp(self):
        prefix = os.environ["WINEPREFIX"]
        self.env = wine.environment(dict(display.env, WINEPREFIX=prefix))
        wine.stop(self.env)
        shutil.rmtree(prefix, ignore_errors=True)
        wine.prepare_prefix(self.env, os.environ["QUORVEL_WINE_TEMPLATE"])
        self.addCleanup(wine.stop, self.env)
        wine.start_server(self.env)
        self.drive = os.path.join(prefix, "drive_c")
        self.machine = os.path.join(self.drive, PROGRAM_FILES, "Quorvel demo")
        self.boards = os.path.join(self.drive, "Boards", "QuorvelDemo")
        self.user = os.path.join(self.drive, "users", os.environ.get("USER", "root"))
        self.start_menu = {
            "HKLM": os.path.join(self.drive, "ProgramData", "Microsoft", "Windows", "Start Menu", "Programs"),
            "HKCU": os.path.join(self.user, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs"),
        }

    def wine(self, *command, cwd=None):
        return subprocess.run([wine.WINE, *command], env=self.env, cwd=cwd, capture_output=True, text=True,
                              timeout=WINE_TIMEOUT)

    def install(self, *options):
        run = self.wine(SETUP, *options)
        self.assertEqual(run.returncode, 0, run.stderr)

    def uninstall(self, folder, root, *options):
        """Runs the folder's uninstaller silently, as a user starts it, and
        waits for its work: it runs from a copy of itself, which it starts
        and leaves, done once it has removed itself and, last, the entry of
        Apps & features under `root`."""
        uninstaller = os.path.join(folder, "uninstall.exe")
        self.assertEqual(self.wine(uninstaller, *options, "/S").returncode, 0)
        wait_for(lambda: not os.path.exists(uninstaller) and self.registry(root) is None,
                 "the uninstaller to remove itself and its entry", WINE_TIMEOUT)

    def registry(self, root):
        """The uninstall entry's values, as reg query gives them, or None."""
        run = self.wine("reg", "query", f"{root}\\{KEY}")
        if run.returncode != 0:
            return None
        values = {}
        for line in run.stdout.splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) == 3 and parts[1].startswith("REG_"):
                values[parts[0]] = parts[2]
        return values

    def shortcut(self, root):
        return os.path.join(self.start_menu[root], "Quorvel demo.lnk")

    def io(self, folder, *commands):
        return self.wine(os.path.join(folder, "quorvel-io.exe"), *commands, cwd=folder)

    def start_panel(self, folder):
        """The installed panel, started as the Start menu starts it, once its
        window has mapped."""
        display.drain()
        panel = subprocess.Popen([wine.WINE, os.path.join(folder, "quorvel-demo.exe")], env=self.env,
                                 cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: panel.poll() is not None or (panel.kill(), panel.wait()))
        event, _ = display.next_event("map", TITLE, timeout=WINE_TIMEOUT)
        return panel, event[1]

    def close_panel(self, panel, window):
        display.run(X_PROBE, "close", window)
        self.assertEqual(panel.wait(timeout=WINE_TIMEOUT), 0)

    def assertInstalled(self, folder, root):
        for name in ("quorvel-demo.exe", "quorvel-io.exe", "Driver.dll", "uninstall.exe"):
            self.assertTrue(os.path.exists(os.path.join(folder, name)), name)
        self.assertIsNotNone(self.registry(root), root)
        self.assertTrue(os.path.exists(self.shortcut(root)), root)


class Silent(Prefix):
    def test_a_silent_install_puts_the_panel_in_program_files_with_its_entries(self):
        self.install("/S")
        for name in ("quorvel-demo.exe", "quorvel-io.exe", "Driver.dll", "Qt6Widgets.dll",
                     os.path.join("platforms", "qwindows.dll"), "uninstall.exe", "README-Windows.txt",
                     *(os.path.join("licenses", name) for name in
                       ("quorvel-demo.txt", "qt.txt", "qt-LGPL-3.txt", "GPL-3.txt", "gcc-runtime.txt",
                        "mingw-w64.txt"))):
            self.assertTrue(os.path.exists(os.path.join(self.machine, name)), name)
        self.assertFalse(os.path.exists(os.path.join(self.machine, "modbus")), "a component not chosen")
        # The guide as Notepad reads it: every line ended by CR LF.
        guide = read(os.path.join(self.machine, "README-Windows.txt"))
        self.assertEqual(guide.count(b"\n"), guide.count(b"\r\n"))
        self.assertGreater(guide.count(b"\r\n"), 0)
        target = read(self.shortcut("HKLM"))
        program = f"C:\\{PROGRAM_FILES}\\Quorvel demo\\quorvel-demo.exe"
        self.assertTrue(program.encode("utf-16-le") in target or program.encode() in target, target)
        entry = self.registry("HKLM")
        self.assertEqual(entry["DisplayName"], "Quorvel demo")
        self.assertEqual(entry["DisplayVersion"], VERSION)
        self.assertEqual(entry["Publisher"], VENDOR)
        self.assertEqual(entry["DisplayIcon"], program + ",0")
        self.assertEqual(entry["QuietUninstallString"],
                         f'"C:\\{PROGRAM_FILES}\\Quorvel demo\\uninstall.exe" /AllUsers /S')
        # The installed programs run: quorvel-io on the simulated board, one
        # for all of the user's programs (what one switches, the next reads),
        # and the panel, whose window maps and closes.
        self.assertEqual(self.io(self.machine, "open", "5").returncode, 0)
        run = self.io(self.machine, "read", "5")
        self.assertEqual(run.stdout.split(), ["open"], run.stderr)
        self.assertEqual(wine.panel_closes(display, X_PROBE, os.path.join(self.machine, "quorvel-demo.exe"),
                                           self.env, TITLE, WINE_TIMEOUT), 0)

    def test_the_size_given_is_what_the_install_takes_and_not_what_the_folder_held(self):
        tools = os.path.join(self.drive, "Tools")
        write(os.path.join(tools, "archive.bin"), bytes(50 * 1024 * 1024))
        for options, folder in ((("/S", "/D=C:\\Tools"), tools), (("/S", "/Modbus"), self.machine)):
            with self.subTest(options=options):
                self.install(*options)
                installed = sum(os.path.getsize(os.path.join(folder, name)) for name in files_in(folder)
                                if name != "archive.bin")
                given = int(self.registry("HKLM")["EstimatedSize"], 16) * 1024
                self.assertAlmostEqual(given, installed, delta=installed * 0.02)

    def test_a_board_s_driver_already_there_stays_through_install_and_uninstall(self):
        board = read(BOARD)
        write(os.path.join(self.machine, "Driver.dll"), board)
        write(os.path.join(self.machine, "notes.txt"), b"the user's")
        self.install("/S", "/Modbus")
        self.assertEqual(read(os.path.join(self.machine, "Driver.dll")), board)
        self.assertTrue(os.path.exists(os.path.join(self.machine, "modbus", "Driver.dll")))
        self.assertTrue(os.path.exists(os.path.join(self.machine, "modbus", "modbus.conf")))
        self.uninstall(self.machine, "HKLM")
        self.assertEqual(files_in(self.machine), ["Driver.dll", "notes.txt"])
        self.assertEqual(read(os.path.join(self.machine, "Driver.dll")), board)

    def test_a_driver_dll_the_panel_cannot_load_is_set_aside_and_the_board_installed(self):
        self.install("/S")
        simulated = read(os.path.join(self.machine, "Driver.dll"))
        for name, unusable in (("a damaged simulated board", simulated[:1000]),
                               ("a DLL of the other width", other_width(read(BOARD))),
                               ("a program, not a DLL", read(os.path.join(self.machine, "quorvel-io.exe"))),
                               ("no program at all", b"MZ the user's notes")):
            with self.subTest(name):
                write(os.path.join(self.machine, "Driver.dll"), unusable)
                self.install("/S")
                self.assertEqual(read(os.path.join(self.machine, "Driver.dll")), simulated)
                self.assertEqual(read(os.path.join(self.machine, "Driver.dll.old")), unusable)
                run = self.io(self.machine, "read", "1")
                self.assertEqual((run.returncode, run.stdout.split()), (0, ["close"]), run.stderr)

    def test_the_modbus_driver_put_in_the_board_s_place_goes_and_an_edited_example_stays(self):
        self.install("/S", "/Modbus")
        shutil.copyfile(os.path.join(self.machine, "modbus", "Driver.dll"), os.path.join(self.machine, "Driver.dll"))
        example = os.path.join(self.machine, "modbus", "modbus.conf")
        with open(example, "ab") as conf:
            conf.write(b"transport = tcp\r\nhost = 127.0.0.1\r\n")
        self.uninstall(self.machine, "HKLM")
        self.assertEqual(files_in(self.machine), [os.path.join("modbus", "modbus.conf")])

    def test_each_uninstaller_removes_the_install_it_stands_in_however_it_is_started(self):
        # The user's install beside the machine's; each uninstaller started
        # as a user may start it: plainly (a double click), or with either
        # mode named.
        for options in ((), ("/AllUsers",), ("/CurrentUser",)):
            with self.subTest(options=options):
                self.install("/S")
                self.install("/CurrentUser", "/S", f"/D={BOARDS}")
                self.assertEqual(self.registry("HKCU")["InstallLocation"], BOARDS)
                self.uninstall(self.boards, "HKCU", *options)
                self.assertFalse(os.path.exists(self.boards), files_in(self.boards))
                self.assertIsNone(self.registry("HKCU"))
                self.assertFalse(os.path.exists(self.shortcut("HKCU")))
                self.assertInstalled(self.machine, "HKLM")
                self.install("/CurrentUser", "/S", f"/D={BOARDS}")
                self.uninstall(self.machine, "HKLM", *options)
                self.assertFalse(os.path.exists(self.machine), files_in(self.machine))
                self.assertIsNone(self.registry("HKLM"))
                self.assertFalse(os.path.exists(self.shortcut("HKLM")))
                self.assertInstalled(self.boards, "HKCU")
                self.uninstall(self.boards, "HKCU", *options)
                self.assertFalse(os.path.exists(self.boards))

    def test_nothing_is_changed_while_the_panel_runs(self):
        self.install("/CurrentUser", "/S", f"/D={BOARDS}")
        before = {name: read(os.path.join(self.boards, name)) for name in files_in(self.boards)}
        panel, window = self.start_panel(self.boards)
        # In its place (_?=), the uninstaller's status is the caller's.
        run = self.wine(os.path.join(self.boards, "uninstall.exe"), "/S", f"_?={BOARDS}")
        self.assertEqual(run.returncode, 2)
        run = self.wine(SETUP, "/CurrentUser", "/S", f"/D={BOARDS}")
        self.assertEqual(run.returncode, 2)
        self.assertEqual({name: read(os.path.join(self.boards, name)) for name in files_in(self.boards)}, before)
        self.assertInstalled(self.boards, "HKCU")
        self.close_panel(panel, window)
        run = self.wine(os.path.join(self.boards, "uninstall.exe"), "/S", f"_?={BOARDS}")
        self.assertEqual(run.returncode, 0)
        # Run in its place, it cannot remove itself.
        self.assertEqual(files_in(self.boards), ["uninstall.exe"])
        self.assertIsNone(self.registry("HKCU"))


class Pages(Prefix):
    """The setup's pages, as its user goes through them."""

    def controls(self, title):
        """The visible controls of the window of that title: (class, state,
        place, text) each, or None while there is no such window."""
        try:
            run = subprocess.run([wine.WINE, WIN_PROBE, title], env=self.env, capture_output=True, text=True,
                                 timeout=10)
        except subprocess.TimeoutExpired:
            return None  # a program busy starting: read again
        if run.returncode != 0:
            return None
        return [tuple(line.split("\t", 3)) for line in run.stdout.splitlines() if line != "window"]

    def wait_for_text(self, title, text):
        """The window's controls once one of them reads `text`."""
        def shown():
            controls = self.controls(title)
            return controls if controls and any(control[3] == text for control in controls) else None
        return wait_for(shown, f'"{text}" in the window "{title}"', WINE_TIMEOUT)

    def control(self, title, text):
        controls = self.wait_for_text(title, text)
        return next(control for control in controls if control[3] == text)

    def click(self, title, text):
        """Clicks the control that reads `text`, as the mouse does."""
        x, y, width, height = (int(number) for number in self.control(title, text)[2].split(","))
        # Not --sync: the pointer is often where it is sent already (the
        # pages' Next, I Agree and Install are one button's place), and
        # xdotool would then wait for a move that never comes.
        display.run("xdotool", "mousemove", str(x + width // 2), str(y + height // 2), "click", "1")

    def next_page(self, title, page, button="&Next >"):
        self.wait_for_text(title, page)
        self.click(title, button)

    def run_setup(self, mode, other=None):
        """Goes through the setup's pages, choosing the install mode by its
        radio button; `other` is the other mode's install, which the setup
        must tell of before it installs."""
        display.drain()
        setup = subprocess.Popen([wine.WINE, SETUP], env=self.env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: setup.poll() is not None or (setup.kill(), setup.wait()))
        self.next_page(SETUP_TITLE, "Welcome to Quorvel demo Setup")
        self.next_page(SETUP_TITLE, "License Agreement", "I &Agree")
        self.wait_for_text(SETUP_TITLE, "Choose Users")
        self.click(SETUP_TITLE, mode)
        self.assertEqual(self.control(SETUP_TITLE, mode)[1], "on")
        self.next_page(SETUP_TITLE, "Choose Users")
        self.next_page(SETUP_TITLE, "Choose Components")
        self.next_page(SETUP_TITLE, "Choose Install Location", "&Install")
        if other:
            box = self.wait_for_text(SETUP_TITLE, "&Yes")
            told = " ".join(control[3] for control in box)
            self.assertIn(f"already installed {other}", told)
            self.click(SETUP_TITLE, "&Yes")
        controls = self.wait_for_text(SETUP_TITLE, "Completing Quorvel demo Setup")
        self.assertIn(("Button", "on"), [control[:2] for control in controls if control[3] == "Run Quorvel demo now"])
        self.assertIn(("Button", "off"), [control[:2] for control in controls if control[3] == "Show the user's guide"])
        self.click(SETUP_TITLE, "&Finish")
        self.assertEqual(setup.wait(timeout=WINE_TIMEOUT), 0)
        # Run now: the installed panel's window maps.
        event, _ = display.next_event("map", TITLE, timeout=WINE_TIMEOUT)
        display.run(X_PROBE, "close", event[1])

    def test_for_everyone_the_pages_install_into_program_files_and_run_the_panel(self):
        self.run_setup("Install for anyone using this computer")
        self.assertInstalled(self.machine, "HKLM")
        self.assertIsNone(self.registry("HKCU"))

    def test_for_me_alone_the_pages_install_into_the_user_s_programs_and_tell_of_the_other_install(self):
        self.install("/S")
        self.run_setup("Install just for me", other="for all users")
        mine = os.path.join(self.user, "AppData", "Local", "Programs", "Quorvel demo")
        self.assertInstalled(mine, "HKCU")
        self.assertTrue(self.registry("HKCU")["InstallLocation"].endswith("\\AppData\\Local\\Programs\\Quorvel demo"))
        self.assertInstalled(self.machine, "HKLM")

    def test_the_uninstaller_asks_for_the_running_panel_to_be_closed_then_removes_it_all(self):
        self.install("/CurrentUser", "/S", f"/D={BOARDS}")
        panel, window = self.start_panel(self.boards)
        uninstaller = subprocess.Popen([wine.WINE, os.path.join(self.boards, "uninstall.exe")], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: uninstaller.poll() is not None or (uninstaller.kill(), uninstaller.wait()))
        self.next_page(UNINSTALL_TITLE, "Uninstall Quorvel demo", "&Uninstall")
        box = self.wait_for_text(UNINSTALL_TITLE, "&Retry")
        self.assertIn(f"{BOARDS}\\quorvel-demo.exe is in use", " ".join(control[3] for control in box))
        self.assertInstalled(self.boards, "HKCU")
        self.close_panel(panel, window)
        self.click(UNINSTALL_TITLE, "&Retry")
        self.next_page(UNINSTALL_TITLE, "Uninstallation Complete", "&Close")
        wait_for(lambda: not os.path.exists(self.boards), "the install to go", WINE_TIMEOUT)
        self.assertIsNone(self.registry("HKCU"))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], defaultTest=CLASS, verbosity=2)
