"""The Windows installer as an administrator and a user run it, silently, in
a Wine prefix of its own for each test (linked from the build's, as made):
what it puts where, the Start-menu entry, the entry of Apps & features, the
installed panel starting; a board's Driver.dll already in the folder kept
through the install and the uninstall; the uninstaller removing what was
installed and nothing else.

    wine_installer_test.py SETUP X_PROBE VERSION VENDOR
"""

import os
import shutil
import subprocess
import sys
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import wine  # noqa: E402
from xsession import TITLE, Display  # noqa: E402

SETUP, X_PROBE, VERSION, VENDOR = sys.argv[1:5]
WINE_TIMEOUT = 60
# A 32-bit program's Program Files, on 64-bit Windows, is the one for x86.
PROGRAM_FILES = "Program Files" if os.environ.get("QUORVEL_PANEL_BITS", "64") == "64" else "Program Files (x86)"
KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QuorvelDemo"
BOARD = b"MZ the user's own board, not the simulated one"

display = None


def setUpModule():
    global display
    display = Display(X_PROBE)
    unittest.addModuleCleanup(display.close)


class Installer(unittest.TestCase):
    def setUp(self):
        prefix = os.environ["WINEPREFIX"]
        self.env = wine.environment(dict(display.env, WINEPREFIX=prefix))
        # Each test starts from the prefix as made, without what another installed.
        wine.stop(self.env)
        shutil.rmtree(prefix, ignore_errors=True)
        wine.prepare_prefix(self.env, os.environ["QUORVEL_WINE_TEMPLATE"])
        self.addCleanup(wine.stop, self.env)
        wine.start_server(self.env)
        self.drive = os.path.join(prefix, "drive_c")
        self.machine = os.path.join(self.drive, PROGRAM_FILES, "Quorvel demo")

    def wine(self, *command, cwd=None):
        return subprocess.run([wine.WINE, *command], env=self.env, cwd=cwd, capture_output=True, text=True,
                              timeout=WINE_TIMEOUT)

    def install(self, *options):
        run = self.wine(SETUP, *options)
        self.assertEqual(run.returncode, 0, run.stderr)

    def uninstall(self, folder, mode, root):
        uninstaller = os.path.join(folder, "uninstall.exe")
        self.assertEqual(self.wine(uninstaller, mode, "/S").returncode, 0)
        # It runs from a copy of itself, which it starts and leaves: done
        # once it has removed itself and, last, its entry of Apps & features.
        deadline = time.monotonic() + WINE_TIMEOUT
        while os.path.exists(uninstaller) or self.registry(root) is not None:
            self.assertLess(time.monotonic(), deadline, "the uninstaller did not remove itself and its entry")
            time.sleep(0.2)
        wine.stop(self.env)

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

    def test_a_silent_install_puts_the_panel_in_program_files_with_its_entries(self):
        self.install("/S")
        for name in ("quorvel-demo.exe", "quorvel-io.exe", "Driver.dll", "Qt6Widgets.dll",
                     os.path.join("platforms", "qwindows.dll"), "uninstall.exe"):
            self.assertTrue(os.path.exists(os.path.join(self.machine, name)), name)
        self.assertFalse(os.path.exists(os.path.join(self.machine, "modbus")), "a component not chosen")
        shortcut = os.path.join(self.drive, "ProgramData", "Microsoft", "Windows", "Start Menu", "Programs",
                                "Quorvel demo.lnk")
        with open(shortcut, "rb") as link:
            target = link.read()
        program = f"C:\\{PROGRAM_FILES}\\Quorvel demo\\quorvel-demo.exe"
        self.assertTrue(program.encode("utf-16-le") in target or program.encode() in target, target)
        entry = self.registry("HKLM")
        self.assertEqual(entry["DisplayName"], "Quorvel demo")
        self.assertEqual(entry["DisplayVersion"], VERSION)
        self.assertEqual(entry["Publisher"], VENDOR)
        self.assertEqual(entry["DisplayIcon"], program + ",0")
        self.assertEqual(entry["QuietUninstallString"],
                         f'"C:\\{PROGRAM_FILES}\\Quorvel demo\\uninstall.exe" /AllUsers /S')
        self.assertGreater(int(entry["EstimatedSize"], 16), 10000)
        # The installed programs run: quorvel-io on the simulated board, and
        # the panel, whose window maps and closes.
        run = self.wine(os.path.join(self.machine, "quorvel-io.exe"), "open", "5", "read", "5")
        self.assertEqual(run.stdout.split(), ["open"], run.stderr)
        self.assertEqual(wine.panel_closes(display, X_PROBE, os.path.join(self.machine, "quorvel-demo.exe"),
                                           self.env, TITLE, WINE_TIMEOUT), 0)

    def test_a_board_s_driver_already_there_stays_through_install_and_uninstall(self):
        os.makedirs(self.machine)
        with open(os.path.join(self.machine, "Driver.dll"), "wb") as board:
            board.write(BOARD)
        with open(os.path.join(self.machine, "notes.txt"), "w") as notes:
            notes.write("the user's")
        self.install("/S", "/Modbus")
        with open(os.path.join(self.machine, "Driver.dll"), "rb") as board:
            self.assertEqual(board.read(), BOARD)
        self.assertTrue(os.path.exists(os.path.join(self.machine, "modbus", "Driver.dll")))
        self.assertTrue(os.path.exists(os.path.join(self.machine, "modbus", "modbus.conf")))
        self.uninstall(self.machine, "/AllUsers", "HKLM")
        self.assertEqual(sorted(os.listdir(self.machine)), ["Driver.dll", "notes.txt"])
        with open(os.path.join(self.machine, "Driver.dll"), "rb") as board:
            self.assertEqual(board.read(), BOARD)

    def test_a_per_user_install_into_a_folder_of_choice_is_removed_whole(self):
        # /D= takes the rest of the command line as it stands, unquoted: a
        # folder without spaces, which Wine would quote.
        folder = os.path.join(self.drive, "Boards", "QuorvelDemo")
        self.install("/CurrentUser", "/S", "/D=C:\\Boards\\QuorvelDemo")
        self.assertTrue(os.path.exists(os.path.join(folder, "quorvel-demo.exe")))
        self.assertIsNone(self.registry("HKLM"))
        entry = self.registry("HKCU")
        self.assertEqual(entry["DisplayVersion"], VERSION)
        self.assertEqual(entry["InstallLocation"], "C:\\Boards\\QuorvelDemo")
        self.uninstall(folder, "/CurrentUser", "HKCU")
        self.assertFalse(os.path.exists(folder), os.listdir(folder) if os.path.exists(folder) else "")
        self.assertFalse(os.path.exists(self.machine))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
