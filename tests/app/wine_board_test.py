"""The simulated board for Windows, the Driver.dll beside quorvel-io.exe and
the panel, under Wine: one board for all of a user's programs, kept in
%LOCALAPPDATA%\\quorvel-demo\\simulated-board, a byte an output; shared by the
32-bit and 64-bit programs; switched by the panel with real input (xdotool on
an Xvfb of the test's own) for quorvel-io.exe to read. What is not a board's
file there gives each program a board of its own, and is left as it was.

    wine_board_test.py FOLDER OTHER_FOLDER X_PROBE

FOLDER is the Windows program folder as built, OTHER_FOLDER that of the
build of the other width (build/windows32/bin beside build/windows/bin); the
row that needs it is skipped when that is not built. WINEPREFIX names the
test's own prefix, linked from QUORVEL_WINE_TEMPLATE's.
"""

import os
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import wine  # noqa: E402
from xsession import CLOSE, OPEN, OUTP, TITLE, Display, wait_for  # noqa: E402

FOLDER, OTHER_FOLDER, X_PROBE = sys.argv[1:4]
BITS = int(os.environ.get("QUORVEL_PANEL_BITS", "64"))
OTHER_BITS = 32 if BITS == 64 else 64
# Debian's loaders: wine64 for 64-bit programs, wine for 32-bit ones.
OTHER_WINE = os.path.join(os.path.dirname(wine.WINE), "wine" if BITS == 64 else "wine64")
WINE_TIMEOUT = 60
OUTPUTS = 21

display = None
environment = None
board_folder = None  # %LOCALAPPDATA%\quorvel-demo as the prefix holds it
board = None  # the board's file in it


def setUpModule():
    global display, environment, board_folder, board
    display = Display(X_PROBE)
    unittest.addModuleCleanup(display.close)
    environment = wine.module_prefix(display.env)
    local = subprocess.run([wine.WINE, "cmd", "/c", "echo %LOCALAPPDATA%"], env=environment, check=True,
                           capture_output=True, text=True, timeout=WINE_TIMEOUT).stdout.strip()
    drive, path = local.split(":", 1)
    if drive.upper() != "C":
        raise AssertionError(f"%LOCALAPPDATA% is not on drive C: {local}")
    board_folder = os.path.join(environment["WINEPREFIX"], "drive_c", *path.strip("\\").split("\\"),
                                "quorvel-demo")
    board = os.path.join(board_folder, "simulated-board")


class Run:
    """quorvel-io.exe of the folder: its status, output, as words, and errors."""

    def __init__(self, *commands, folder=FOLDER, loader=wine.WINE):
        done = subprocess.run([loader, os.path.join(folder, "quorvel-io.exe"), *commands], env=environment,
                              cwd=folder, capture_output=True, text=True, timeout=WINE_TIMEOUT)
        self.status, self.words, self.errors = done.returncode, done.stdout.split(), done.stderr


def outputs(*numbers):
    """The board's file with those outputs open."""
    return bytes(1 if output in numbers else 0 for output in range(1, OUTPUTS + 1))


def held():
    with open(board, "rb") as file:
        return file.read()


class BoardTest(unittest.TestCase):
    """Each test starts with no board's file, and leaves none."""

    def setUp(self):
        wine.remove(board_folder)
        self.addCleanup(wine.remove, board_folder)

    def read(self, *commands, **where):
        run = Run(*commands, **where)
        self.assertEqual((run.status, run.errors), (0, ""), f"quorvel-io {' '.join(commands)}")
        return run.words


class OneBoard(BoardTest):
    def test_a_program_reads_what_another_switched_and_the_file_holds_it(self):
        self.assertEqual(self.read("open", "5"), [])
        self.assertEqual(held(), outputs(5))
        self.assertEqual(self.read("open", "16", "read", "5"), ["open"])
        self.assertEqual(self.read("close", "5"), [])
        self.assertEqual(self.read("read", "5", "read", "16"), ["close", "open"])
        self.assertEqual(held(), outputs(16))

    def test_a_program_reads_the_board_s_file_as_another_left_it(self):
        os.makedirs(board_folder)
        with open(board, "wb") as file:
            file.write(outputs(1, 7, 16))
        self.assertEqual(self.read("read", "1", "read", "2", "read", "7", "read", "16"),
                         ["open", "close", "open", "open"])

    def test_the_32_and_64_bit_programs_share_the_board(self):
        other = os.path.join(OTHER_FOLDER, "quorvel-io.exe")
        if not os.path.exists(other):
            self.skipTest(f"the {OTHER_BITS}-bit build is not there: no {other} (scripts/windows"
                          f"{' --32' if OTHER_BITS == 32 else ''} builds it)")
        if not os.path.exists(OTHER_WINE):
            self.skipTest(f"no Wine for {OTHER_BITS}-bit programs: no {OTHER_WINE}")
        with open(os.path.join(environment["WINEPREFIX"], "system.reg"), encoding="utf-8") as registry:
            if "#arch=win32" in registry.read(4096):
                self.skipTest("the prefix is of 32-bit Windows, which runs no 64-bit program")
        stale = f" (is {OTHER_FOLDER} built from these sources?)"
        self.assertEqual(self.read("open", "7"), [])
        self.assertEqual(self.read("read", "7", "close", "7", "open", "9", folder=OTHER_FOLDER, loader=OTHER_WINE),
                         ["open"], f"the {OTHER_BITS}-bit program read output 7" + stale)
        self.assertEqual(self.read("read", "7", "read", "9"), ["close", "open"],
                         f"what the {OTHER_BITS}-bit program switched" + stale)


# Each maker puts at the board's file's place (or at its folder's) what is
# not a board's file.
def a_file_at_the_folder_s_place():
    with open(board_folder, "wb") as file:
        file.write(outputs(5))


def a_folder_at_the_file_s_place():
    os.makedirs(board)


def a_file_shorter_than_a_board_s():
    os.makedirs(board_folder)
    with open(board, "wb") as file:
        file.write(outputs(5)[:5])


def a_file_longer_than_a_board_s():
    os.makedirs(board_folder)
    with open(board, "wb") as file:
        file.write(outputs(5) + bytes(4096))


def describe(path):
    """What lies at the path, as it can be compared: its kind and contents."""
    if not os.path.lexists(path):
        return None
    if os.path.isdir(path):
        return ("folder", sorted(os.listdir(path)))
    with open(path, "rb") as file:
        return ("file", file.read())


class NotABoardsFile(BoardTest):
    def test_each_program_has_a_board_of_its_own_and_leaves_what_it_found(self):
        for case, maker in (("a file at the folder's place", a_file_at_the_folder_s_place),
                            ("a folder at the file's place", a_folder_at_the_file_s_place),
                            ("a file shorter than a board's", a_file_shorter_than_a_board_s),
                            ("a file longer than a board's", a_file_longer_than_a_board_s)):
            with self.subTest(case):
                wine.remove(board_folder)
                maker()
                found = describe(board_folder), describe(board)
                self.assertEqual(self.read("open", "5", "read", "5"), ["open"])
                # A board of its own, which the next program does not share.
                self.assertEqual(self.read("read", "5"), ["close"])
                self.assertEqual((describe(board_folder), describe(board)), found, "it was changed")
                # That was for what lay there: once it is gone, the programs share the board.
                wine.remove(board_folder)
                self.read("open", "5")
                self.assertEqual(self.read("read", "5"), ["open"], "once what lay there was removed")


class Panel(wine.Panel):
    """The panel of the folder, on its simulated board, with real input."""

    x_probe = X_PROBE

    def __init__(self):
        self.display = display
        display.drain()
        self.process = subprocess.Popen([wine.WINE, os.path.join(FOLDER, "quorvel-demo.exe")], env=environment,
                                        cwd=FOLDER, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        event, _ = display.next_event("map", TITLE, timeout=WINE_TIMEOUT)
        self.window = event[1]
        # Mapped is not yet drawn: until Wine has drawn it, the window is black.
        wait_for(lambda: max(self.gray()) > 160, "the window drawn", timeout=WINE_TIMEOUT)

    def gray(self):
        return subprocess.run(["import", "-silent", "-window", self.window, "-depth", "8", "gray:-"],
                              env=display.env, check=True, capture_output=True, timeout=30).stdout



def output_5():
    """Output 5 in the board's file: 1 open, 0 closed, None while there is no such file."""
    try:
        return held()[4]
    except (FileNotFoundError, IndexError):
        return None


class ThePanel(BoardTest):
    def test_quorvel_io_reads_the_output_the_panel_switched(self):
        panel = Panel()
        self.addCleanup(panel.end)
        panel.enter(OUTP, "5")
        panel.click(OPEN)
        wait_for(lambda: output_5() == 1, "output 5 open in the board's file", timeout=WINE_TIMEOUT)
        self.assertEqual(self.read("read", "5"), ["open"])
        panel.click(CLOSE)
        wait_for(lambda: output_5() == 0, "output 5 closed in the board's file", timeout=WINE_TIMEOUT)
        self.assertEqual(self.read("read", "5"), ["close"])
        self.assertEqual(panel.close(), 0)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
