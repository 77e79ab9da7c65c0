"""The Modbus driver for Windows, modbus\\Driver.dll, under Wine: quorvel-io.exe
on it against Debian's pymodbus on 127.0.0.1, and over RTU through a COM
port of Wine's linked to one end of a pair of pseudo-terminals (socat), with
pymodbus on the other, and through a serial line of the tests' own that
carries a character per character time and misbehaves as real lines do; and
against listeners of the test's own that do what
a network does wrong: nothing listening, silence, an answer a byte at a time,
a full listen queue. Each failure is bounded by timeout_ms, and says why.

    wine_modbus_test.py FOLDER

FOLDER is the Windows program folder as built (quorvel-io.exe, modbus\\).
WINEPREFIX names the test's
own prefix, linked from QUORVEL_WINE_TEMPLATE's, in which it makes COM5.
"""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import wine  # noqa: E402
from modbus_peer import ModbusServer, PacedLine  # noqa: E402

FOLDER = sys.argv[1]
DRIVER = os.path.join(FOLDER, "modbus", "Driver.dll")
# Wine's start of a program, beyond the driver's own time, on a loaded machine.
MARGIN_S = 3.0
WAIT_S = 30

environment = None
scratch = None


def setUpModule():
    global environment, scratch
    # With its server started, each run times the program, not the server's start.
    environment = wine.module_prefix({name: value for name, value in os.environ.items() if name != "DISPLAY"})
    scratch = tempfile.mkdtemp(prefix="modbus-", dir=os.environ.get("TMPDIR"))
    unittest.addModuleCleanup(shutil.rmtree, scratch)


def write_config(text):
    file = tempfile.NamedTemporaryFile("w", suffix=".conf", dir=scratch, delete=False)
    with file:
        file.write(text)
    return file.name


def tcp_config(port, host="127.0.0.1", timeout_ms=1000, extra=""):
    return f"transport = tcp\nhost = {host}\nport = {port}\ntimeout_ms = {timeout_ms}\n{extra}"


class Run:
    """quorvel-io.exe on the Modbus driver: its status, output, errors and time."""

    def __init__(self, commands, config=None, program=None, **variables):
        env = dict(environment, **variables)
        if config is not None:
            env["QUORVEL_MODBUS_CONFIG"] = wine.windows_path(write_config(config))
        program = program or os.path.join(FOLDER, "quorvel-io.exe")
        started = time.monotonic()
        done = subprocess.run([wine.WINE, program, "--driver", DRIVER, *commands], env=env,
                              capture_output=True, text=True, timeout=WAIT_S + 60)
        self.seconds = time.monotonic() - started
        self.status, self.output, self.errors = done.returncode, done.stdout, done.stderr


class Listener:
    """A TCP listener of the test's own on `host`, that serves each
    connection with `serve(connection)` in a thread; with serve None, it
    never accepts (and with backlog 0, its queue is full once a connection
    waits in it)."""

    def __init__(self, serve=None, host="127.0.0.1"):
        family = socket.AF_INET6 if ":" in host else socket.AF_INET
        self.socket = socket.socket(family, socket.SOCK_STREAM)
        self.socket.bind((host, 0))
        self.socket.listen(0)
        self.port = self.socket.getsockname()[1]
        self.stopped = threading.Event()
        self.held = []
        if serve:
            self.thread = threading.Thread(target=self.accept, args=(serve,), daemon=True)
            self.thread.start()

    def accept(self, serve):
        self.socket.settimeout(0.1)
        while not self.stopped.is_set():
            try:
                connection, _ = self.socket.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            self.held.append(connection)
            serve(connection, self.stopped)

    def close(self):
        self.stopped.set()
        self.socket.close()
        for connection in self.held:
            connection.close()


def silent(connection, stopped):
    """Reads what comes, and answers nothing."""
    connection.settimeout(0.1)
    while not stopped.is_set():
        try:
            if not connection.recv(256):
                return
        except socket.timeout:
            pass


def dribbling(connection, stopped):
    """Answers a write of a coil with its echo, one byte every 300 ms."""
    request = connection.recv(256)
    for byte in request[:12]:
        if stopped.wait(0.3):
            return
        connection.send(bytes([byte]))


class ModbusOverTcp(unittest.TestCase):
    def setUp(self):
        self.server = ModbusServer("tcp", "0", "17")
        self.addCleanup(self.server.close)

    def test_coils_and_inputs_of_a_unit_at_offsets(self):
        config = tcp_config(self.server.port, extra="unit = 17\nfirst_coil = 100\nfirst_input = 50\n")
        self.assertEqual(self.server.ask("set input 17 52 1"), "ok")
        run = Run(["open", "5", "read", "3", "read", "4", "close", "5", "open", "6"], config)
        self.assertEqual(run.status, 0, run.errors)
        self.assertEqual(run.output.split(), ["open", "close"])
        self.assertEqual(self.server.ask("coil 17 104"), "0")
        self.assertEqual(self.server.ask("coil 17 105"), "1")

    def test_a_unit_the_server_does_not_serve_is_named(self):
        run = Run(["open", "1"], tcp_config(self.server.port, extra="unit = 9\n"))
        self.assertEqual(run.status, 1)
        self.assertIn(f"the Modbus device at 127.0.0.1:{self.server.port}, unit 9", run.errors)


class Faults(unittest.TestCase):
    """Each fault, its message, and the time it took against timeout_ms."""

    def check(self, config, cause, timeout_ms, at_once=False):
        run = Run(["open", "1"], config)
        self.assertEqual(run.status, 1, run.output)
        self.assertIn(cause, run.errors)
        if at_once:
            self.assertLess(run.seconds, timeout_ms / 1000, run.errors)
        else:
            self.assertGreaterEqual(run.seconds, timeout_ms / 1000, run.errors)
            self.assertLess(run.seconds, timeout_ms / 1000 + MARGIN_S, run.errors)
        return run

    def test_each_fault_is_bounded_by_the_timeout_and_named(self):
        closed = socket.socket()
        closed.bind(("127.0.0.1", 0))
        nothing = closed.getsockname()[1]
        closed.close()
        quiet = Listener(silent)
        self.addCleanup(quiet.close)
        slow = Listener(dribbling)
        self.addCleanup(slow.close)
        full = Listener(host="::1")
        self.addCleanup(full.close)
        # The queue of a listener that never accepts, filled: a connection
        # more gets no answer at all.
        for _ in range(8):
            filler = socket.socket(socket.AF_INET6)
            filler.setblocking(False)
            filler.connect_ex(("::1", full.port))
            full.held.append(filler)
        cases = [
            ("nothing listening", tcp_config(nothing, timeout_ms=8000),
             "the connection was refused: nothing listens on that port", 8000, True),
            ("a silent listener", tcp_config(quiet.port), "no answer within 1000 ms", 1000, False),
            ("an answer a byte at a time", tcp_config(slow.port), "no answer within 1000 ms", 1000, False),
            ("a full listen queue on ::1", tcp_config(full.port, host="::1"),
             "no connection within 1000 ms", 1000, False),
        ]
        for name, config, cause, timeout_ms, at_once in cases:
            with self.subTest(name):
                self.check(config, cause, timeout_ms, at_once)


class ConfigurationSearch(unittest.TestCase):
    """%QUORVEL_MODBUS_CONFIG%, then %APPDATA%'s, then the program folder's."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(dir=scratch)
        shutil.copy(os.path.join(FOLDER, "quorvel-io.exe"), self.folder)
        for name in os.listdir(FOLDER):
            if name.lower().endswith(".dll") and name != "Driver.dll":
                shutil.copy(os.path.join(FOLDER, name), self.folder)
        self.program = os.path.join(self.folder, "quorvel-io.exe")
        appdata = subprocess.run([wine.WINE, "cmd", "/c", "echo", "%APPDATA%"], env=environment,
                                 capture_output=True, text=True, timeout=60).stdout.strip()
        unix = subprocess.run([wine.WINE, "winepath", "-u", appdata], env=environment,
                              capture_output=True, text=True, timeout=60).stdout.strip()
        self.appdata = os.path.join(unix, "quorvel-demo")
        self.addCleanup(shutil.rmtree, self.appdata, True)

    def device_named(self, **variables):
        run = Run(["open", "1"], program=self.program, **variables)
        self.assertEqual(run.status, 1)
        return run.errors

    def test_the_variable_then_the_users_then_the_programs_folder(self):
        errors = self.device_named()
        self.assertIn("the Modbus driver has no configuration file: neither "
                      "C:\\users\\", errors)
        self.assertIn("\\AppData\\Roaming\\quorvel-demo\\modbus.conf nor "
                      + wine.windows_path(self.folder) + "\\modbus.conf exists", errors)
        # Ports where nothing listens, one for each place: the message names
        # the one read.
        with open(os.path.join(self.folder, "modbus.conf"), "w") as beside:
            beside.write(tcp_config(1))
        self.assertIn("127.0.0.1:1,", self.device_named())
        os.makedirs(self.appdata)
        with open(os.path.join(self.appdata, "modbus.conf"), "w") as user:
            user.write(tcp_config(2))
        self.assertIn("127.0.0.1:2,", self.device_named())
        named = write_config(tcp_config(3))
        self.assertIn("127.0.0.1:3,", self.device_named(QUORVEL_MODBUS_CONFIG=wine.windows_path(named)))


class ModbusOverRtu(unittest.TestCase):
    """pymodbus on one end of a pair of pseudo-terminals, Wine's COM5 the other."""

    def setUp(self):
        ends = tempfile.mkdtemp(dir=scratch)
        driver_end, server_end = os.path.join(ends, "driver-end"), os.path.join(ends, "server-end")
        self.socat = subprocess.Popen(["/usr/bin/socat", f"pty,raw,echo=0,link={driver_end}",
                                       f"pty,raw,echo=0,link={server_end}"])
        self.addCleanup(self.end_socat)
        deadline = time.monotonic() + 10
        while not (os.path.exists(driver_end) and os.path.exists(server_end)):
            if self.socat.poll() is not None or time.monotonic() > deadline:
                self.fail(f"socat made no pair of terminals (status {self.socat.poll()})")
            time.sleep(0.01)
        com5 = os.path.join(environment["WINEPREFIX"], "dosdevices", "com5")
        if os.path.lexists(com5):
            os.remove(com5)
        os.symlink(os.path.realpath(driver_end), com5)
        self.addCleanup(os.remove, com5)
        self.server = ModbusServer("rtu", server_end, "19200", "3")
        self.addCleanup(self.server.close)

    def end_socat(self):
        # Wine's server holds the terminal open: it goes first, or it reports
        # the terminal's going.
        wine.stop(environment)
        self.socat.terminate()
        self.socat.wait(timeout=10)
        wine.start_server(environment)

    def rtu_config(self, unit):
        return (f"transport = rtu\ndevice = COM5\nbaud = 19200\nparity = N\nstop_bits = 1\n"
                f"unit = {unit}\ntimeout_ms = 1000\n")

    def test_outputs_switch_and_inputs_read_over_a_com_port(self):
        self.assertEqual(self.server.ask("set input 3 1 1"), "ok")
        run = Run(["open", "4", "read", "2", "read", "1"], self.rtu_config(3))
        self.assertEqual(run.status, 0, run.errors)
        self.assertEqual(run.output.split(), ["open", "close"])
        self.assertEqual(self.server.ask("coil 3 3"), "1")

    def test_a_missing_unit_is_bounded_by_the_timeout(self):
        run = Run(["open", "4"], self.rtu_config(9))
        self.assertEqual(run.status, 1)
        self.assertIn("the Modbus device on COM5, unit 9", run.errors)
        self.assertIn("no answer within 1000 ms", run.errors)
        self.assertLess(run.seconds, 1.0 + MARGIN_S)


class ModbusOverAPacedLine(unittest.TestCase):
    """Wine's COM6 on a serial line that carries a character per character
    time at 9600 baud, pymodbus behind it, or nothing but the line's echo."""

    def start(self, server=True, baud=9600):
        ends = tempfile.mkdtemp(dir=scratch)
        self.baud = baud
        self.line = PacedLine(ends, baud, server)
        self.addCleanup(self.end_line)
        com6 = os.path.join(environment["WINEPREFIX"], "dosdevices", "com6")
        if os.path.lexists(com6):
            os.remove(com6)
        os.symlink(os.path.realpath(self.line.driver_end), com6)
        self.addCleanup(os.remove, com6)
        if server:
            self.server = ModbusServer("rtu", self.line.server_end, "9600", "1")
            self.addCleanup(self.server.close)

    def end_line(self):
        # As with socat: Wine's server lets go of the terminal first.
        wine.stop(environment)
        self.line.close()
        wine.start_server(environment)

    def run_on_line(self, commands, timeout_ms=1000):
        return Run(commands, f"transport = rtu\ndevice = COM6\nbaud = {self.baud}\nunit = 1\n"
                   f"timeout_ms = {timeout_ms}\n")

    def test_answers_in_pieces_after_noise_and_other_units_frames(self):
        self.start()
        self.assertEqual(self.server.ask("set input 1 1 1"), "ok")
        for faults in ("split", "split, noise 3 5", "foreign 4"):
            with self.subTest(faults):
                self.line.do(faults)
                run = self.run_on_line(["open", "4", "read", "2", "read", "1"])
                self.assertEqual(run.status, 0, run.errors)
                self.assertEqual(run.output.split(), ["open", "close"])
                self.assertEqual(self.server.ask("coil 1 3"), "1")

    def test_a_late_copy_is_never_the_next_answer(self):
        self.start()
        pattern = "10110010"
        for n, bit in enumerate(pattern):
            self.assertEqual(self.server.ask(f"set input 1 {n} {bit}"), "ok")
        self.line.do("late 10")
        run = self.run_on_line([word for n in range(1, 9) for word in ("read", str(n))])
        self.assertEqual(run.status, 0, run.errors)
        self.assertEqual(run.output.split(), ["open" if bit == "1" else "close" for bit in pattern])

    # At 1200 baud: an echo read all at once would hide when it began.
    def test_an_echo_alone_is_no_board(self):
        self.start(server=False, baud=1200)
        self.line.do("echo")
        for command in (["open", "1"], ["read", "1"]):
            with self.subTest(command[0]):
                run = self.run_on_line(command, timeout_ms=300)
                self.assertEqual(run.status, 1)
                self.assertIn("only the request's own echo came back within 300 ms", run.errors)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
