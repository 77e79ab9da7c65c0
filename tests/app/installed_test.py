"""The program as installed: by `cmake --install` into a DESTDIR, or unpacked
from the Debian package. Its menu entry and icon, the simulated board it finds
installed, the drivers that win over that board, and the one it never takes.

    session.sh /usr/bin/python3 installed_test.py ROOT PREFIX DRIVERS_DIR X_PROBE
"""

import configparser
import glob
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no __pycache__ of xsession in the source tree
from xsession import (CLOSE, OPEN, READ, TIMEOUT, TITLE, RecordedCalls, WindowInput,  # noqa: E402
                      module_display, status_word, wait_for)

ROOT, PREFIX, DRIVERS, X_PROBE = (os.path.abspath(arg) for arg in sys.argv[1:5])
INSTALLED = os.path.join(ROOT, PREFIX.lstrip("/"))
PROGRAM = os.path.join(INSTALLED, "bin", "quorvel-demo")

display = None


def setUpModule():
    global display
    display = module_display(X_PROBE)


def installed_board():
    boards = glob.glob(os.path.join(INSTALLED, "lib", "**", "quorvel-demo", "libDriver.so"), recursive=True)
    assert len(boards) == 1, boards
    return os.path.realpath(boards[0])


def png_size(path):
    with open(path, "rb") as png:
        head = png.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", path
    return struct.unpack(">II", head[16:24])


class Run(RecordedCalls, WindowInput):
    """The installed program, started as the menu starts it: by its name, on PATH."""

    def __init__(self, planted=None, **env):
        """Started from a folder of its own, which holds the driver `planted` when one is given."""
        self.display = display
        self.folder = tempfile.mkdtemp()
        self.start_log(self.folder)
        if planted:
            shutil.copy(planted, os.path.join(self.folder, "libDriver.so"))
        environment = dict(display.env, PATH=os.path.dirname(PROGRAM) + ":" + os.environ["PATH"],
                           QUORVEL_DRIVER_LOG=self.log, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        environment.pop("LD_LIBRARY_PATH", None)
        environment.update(env)
        display.drain()
        self.process = subprocess.Popen(["quorvel-demo"], env=environment, cwd=self.folder,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        event, _ = display.next_event("map", TITLE)
        self.window = event[1]
        display.run("xdotool", "windowfocus", "--sync", self.window)

    def driver_file(self):
        """The libDriver.so mapped into the program."""
        with open(f"/proc/{self.process.pid}/maps") as maps:
            files = {line.split()[-1] for line in maps if line.rstrip().endswith("/libDriver.so")}
        if len(files) != 1:
            raise AssertionError(f"mapped drivers: {files}")
        return files.pop()

    def end(self):
        """Closes the window as a person does; the program's exit status."""
        display.run(X_PROBE, "close", self.window)
        return self.process.wait(TIMEOUT)

    def clean_up(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.communicate()
        shutil.rmtree(self.folder, ignore_errors=True)


class InstalledTest(unittest.TestCase):
    def start(self, planted=None, **env):
        run = Run(planted, **env)
        self.addCleanup(run.clean_up)
        return run

    def test_the_menu_entry_names_the_installed_program_and_its_icon(self):
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(os.path.join(INSTALLED, "share", "applications", "quorvel-demo.desktop"))
        desktop = entry["Desktop Entry"]
        self.assertEqual(desktop["Name"], TITLE)
        self.assertEqual(desktop["Terminal"], "false")
        self.assertTrue(os.access(os.path.join(INSTALLED, "bin", desktop["Exec"]), os.X_OK))
        icon = os.path.join(INSTALLED, "share", "icons", "hicolor", "32x32", "apps", desktop["Icon"] + ".png")
        self.assertEqual(png_size(icon), (32, 32))
        subprocess.run(["desktop-file-validate", os.path.join(INSTALLED, "share", "applications",
                                                      "quorvel-demo.desktop")], check=True)

    def test_the_simulated_board_is_bound_and_answers(self):
        run = self.start()
        self.assertEqual(run.driver_file(), installed_board())
        # On the board, input 1 is wired to output 1.
        run.click(OPEN)
        run.click(READ)
        wait_for(lambda: status_word() == "open", "input 1 to read open")
        run.click(CLOSE)
        run.click(READ)
        wait_for(lambda: status_word() == "close", "input 1 to read closed")
        self.assertEqual(run.end(), 0)

    def test_a_driver_beside_the_program_wins_over_the_board(self):
        beside = os.path.join(os.path.dirname(PROGRAM), "libDriver.so")
        shutil.copy(os.path.join(DRIVERS, "recording", "libDriver.so"), beside)
        self.addCleanup(os.remove, beside)
        run = self.start()
        self.assertEqual(run.driver_file(), os.path.realpath(beside))
        self.assertEqual(run.calls(), ["setup 888 10"])
        self.assertEqual(run.end(), 0)

    def test_a_driver_on_the_library_path_wins_over_the_board(self):
        folder = os.path.join(DRIVERS, "recording")
        run = self.start(LD_LIBRARY_PATH=folder)
        self.assertEqual(run.driver_file(), os.path.realpath(os.path.join(folder, "libDriver.so")))
        self.assertEqual(run.calls(), ["setup 888 10"])
        self.assertEqual(run.end(), 0)

    def test_a_driver_in_the_current_folder_is_never_bound(self):
        run = self.start(planted=os.path.join(DRIVERS, "recording", "libDriver.so"))
        self.assertEqual(run.driver_file(), installed_board())
        self.assertEqual(run.calls(), [])
        self.assertEqual(run.end(), 0)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
