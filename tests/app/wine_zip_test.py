"""The Windows release as a user takes it: its zip unpacked into a folder of
a Wine prefix of its own (linked from the build's, as made), where the panel's
window maps and closes with status 0, and quorvel-io.exe, on the simulated
board it ships with, switches and reads an output.

    wine_zip_test.py ZIP X_PROBE
"""

import os
import shutil
import subprocess
import sys
import unittest
import zipfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import wine  # noqa: E402
from xsession import TITLE, Display  # noqa: E402

ZIP, X_PROBE = sys.argv[1:3]
WINE_TIMEOUT = 60

display = None
environment = None
folder = None


def setUpModule():
    global display, environment, folder
    display = Display(X_PROBE)
    unittest.addModuleCleanup(display.close)
    environment = wine.module_prefix(display.env)
    unpacked = os.path.join(environment["WINEPREFIX"], "drive_c", "unpacked")
    shutil.rmtree(unpacked, ignore_errors=True)
    unittest.addModuleCleanup(shutil.rmtree, unpacked, True)
    with zipfile.ZipFile(ZIP) as archive:
        archive.extractall(unpacked)
    folder = os.path.join(unpacked, os.path.basename(ZIP)[:-len(".zip")])


class ReleaseZip(unittest.TestCase):
    def test_it_holds_one_folder_with_the_programs_the_guide_and_the_licences(self):
        with zipfile.ZipFile(ZIP) as archive:
            names = archive.namelist()
        top = os.path.basename(ZIP)[:-len(".zip")] + "/"
        self.assertTrue(all(name.startswith(top) for name in names), names)
        for name in ("quorvel-demo.exe", "quorvel-io.exe", "Driver.dll", "platforms/qwindows.dll",
                     "modbus/Driver.dll", "modbus/modbus.conf", "README-Windows.txt",
                     "licenses/quorvel-demo.txt", "licenses/qt.txt", "licenses/qt-LGPL-3.txt",
                     "licenses/gcc-runtime.txt", "licenses/mingw-w64.txt"):
            self.assertIn(top + name, names)
        # The user's guide and the Windows example as Notepad shows them:
        # every line ended by CR LF; the example Windows' own.
        for name in ("README-Windows.txt", os.path.join("modbus", "modbus.conf")):
            with open(os.path.join(folder, name), "rb") as text:
                data = text.read()
            self.assertGreater(data.count(b"\r\n"), 10, name)
            self.assertEqual(data.count(b"\n"), data.count(b"\r\n"), name)
        with open(os.path.join(folder, "README-Windows.txt"), encoding="utf-8", newline="") as readme:
            self.assertTrue(readme.read().startswith("QUORVEL DEMO FOR WINDOWS\r\n"))
        with open(os.path.join(folder, "modbus", "modbus.conf"), encoding="utf-8") as example:
            text = example.read()
        self.assertIn("%APPDATA%\\quorvel-demo\\modbus.conf", text)
        self.assertNotIn("XDG_CONFIG_HOME", text)
        self.assertNotIn("/dev/tty", text)

    def test_quorvel_io_switches_and_reads_on_the_board_it_ships_with(self):
        run = subprocess.run([wine.WINE, os.path.join(folder, "quorvel-io.exe"), "open", "5", "read", "5"],
                             env=environment, cwd=folder, capture_output=True, text=True, timeout=WINE_TIMEOUT)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout.split(), ["open"])

    def test_the_panel_s_window_maps_and_closes(self):
        self.assertEqual(wine.panel_closes(display, X_PROBE, os.path.join(folder, "quorvel-demo.exe"),
                                           environment, TITLE, WINE_TIMEOUT), 0)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
