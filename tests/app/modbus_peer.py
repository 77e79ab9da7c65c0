"""Debian's pymodbus as the end-to-end tests' Modbus device: the tests'
server script (tests/drivers/modbus_server.py), started and asked what its
coils hold; and the tests' serial line that carries a character per
character time (tests/drivers/paced_line.py)."""

import os
import subprocess

DRIVERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "drivers")
SCRIPT = os.path.join(DRIVERS, "modbus_server.py")


class ModbusServer:
    """The server, over TCP on 127.0.0.1 ("tcp", PORT or "0", UNIT...) or
    over RTU ("rtu", DEVICE, BAUD, UNIT...)."""

    def __init__(self, *arguments):
        self.process = subprocess.Popen(["/usr/bin/python3", SCRIPT, *arguments],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        ready = self.process.stdout.readline().split()
        if not ready or ready[0] != "ready":
            self.close()
            raise RuntimeError(f"the Modbus server did not start (status {self.process.returncode})")
        self.port = int(ready[1]) if len(ready) > 1 else None

    def ask(self, command):
        """A command's answer: "coil UNIT ADDRESS", "set coil|input UNIT ADDRESS 0|1"."""
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().strip()

    def close(self):
        """Ends the server (its standard input), and waits for it."""
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()


class PacedLine:
    """A serial line at BAUD between FOLDER/driver-end and FOLDER/server-end
    (or, with server False, none), that misbehaves as told: do("split")."""

    def __init__(self, folder, baud, server=True):
        command = ["/usr/bin/python3", os.path.join(DRIVERS, "paced_line.py"), folder, str(baud)]
        self.process = subprocess.Popen(command + ([] if server else ["--no-server"]),
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "ready":
            self.close()
            raise RuntimeError(f"the paced line did not start (status {self.process.returncode})")
        self.driver_end = os.path.join(folder, "driver-end")
        self.server_end = os.path.join(folder, "server-end")

    def do(self, faults):
        self.process.stdin.write(f"do {faults}\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().strip()
        if answer != "ok":
            raise RuntimeError(f"the paced line refused {faults!r}: {answer}")

    close = ModbusServer.close
