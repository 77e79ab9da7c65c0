"""The installed panel, started by its one command for Modbus boards
(quorvel-demo-modbus), driving Debian's pymodbus server on 127.0.0.1 through
real clicks under Xvfb.

    session.sh /usr/bin/python3 modbus_window_test.py ROOT PREFIX X_PROBE ARTIFACTS_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ of xsession in the source tree
from modbus_peer import ModbusServer  # noqa: E402
from xsession import (OPEN, OUTP, READ, READ_FIELD, TIMEOUT, TITLE, WindowInput, accessible_controls,
                      module_display, status_word, wait_for)

ROOT, PREFIX, X_PROBE, ARTIFACTS = sys.argv[1:5]
LAUNCHER = os.path.join(ROOT + PREFIX, "bin", "quorvel-demo-modbus")
TIMEOUT_MS = 500

display = None


def setUpModule():
    global display
    display = module_display(X_PROBE)


class ModbusWindowTest(unittest.TestCase, WindowInput):
    def setUp(self):
        # Cleanups, unlike tearDown, run even when setUp fails half-way.
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        self.server = ModbusServer("tcp", "0", "1")
        self.addCleanup(lambda: self.server.close())
        self.config = os.path.join(self.folder, "modbus.conf")
        with open(self.config, "w") as config:
            config.write(f"transport = tcp\nhost = 127.0.0.1\nport = {self.server.port}\n"
                         f"timeout_ms = {TIMEOUT_MS}\n")
        env = dict(display.env, QUORVEL_MODBUS_CONFIG=self.config, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.display = display
        display.drain()
        self.panel = subprocess.Popen([LAUNCHER], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                      text=True)
        self.addCleanup(self.end_panel)
        event, _ = display.next_event("map", TITLE)
        self.window = event[1]
        display.run("xdotool", "windowfocus", "--sync", self.window)

    def end_panel(self):
        if self.panel.poll() is None:
            self.panel.kill()
        self.panel.communicate()

    def status_word(self, word):
        return wait_for(lambda: status_word() == word, f"the word {word}")

    def test_drives_the_server_and_reports_its_loss_in_a_box_while_the_window_stays(self):
        # Open 5 switches coil 4 on.
        self.enter(OUTP, 5)
        self.click(OPEN)
        wait_for(lambda: self.server.ask("coil 1 4") == "1", "coil 4 on in the server")
        self.assertEqual(self.server.ask("coil 1 5"), "0")

        # An input set in the server reads "open".
        self.assertEqual(self.server.ask("set input 1 6 1"), "ok")
        self.enter(READ_FIELD, 7)
        self.click(READ)
        self.status_word("open")

        # With the server gone, a click brings the box, within the timeout.
        port = self.server.port
        self.server.close()
        display.drain()
        clicked = time.monotonic()
        self.click(OPEN)
        event, _ = display.next_event("map", "quorvel-demo")
        seconds = time.monotonic() - clicked
        texts = wait_for(lambda: [c[1] + " " + (c[2] or "") for c in accessible_controls()
                                  if "Modbus device" in c[1] + " " + (c[2] or "")], "the message in the box")
        self.assertIn(f"open(5): the Modbus device at 127.0.0.1:{port}, unit 1: ", texts[0])
        # Well within a second timeout, with room for the box to be drawn.
        self.assertLess(seconds, TIMEOUT_MS / 1000 + 1.0)
        os.makedirs(ARTIFACTS, exist_ok=True)
        time.sleep(0.3)  # for the screenshot only: the box is drawn after its map
        display.run("import", "-silent", "-window", event[1], os.path.join(ARTIFACTS, "modbus-lost.png"))
        display.run("xdotool", "windowfocus", "--sync", event[1], "key", "Return")

        # The window still answers, and once the server is back, uses it again.
        self.server = ModbusServer("tcp", str(port), "1")
        self.click(READ)
        self.status_word("close")
        self.enter(OUTP, 2)
        self.click(OPEN)
        wait_for(lambda: self.server.ask("coil 1 1") == "1", "coil 1 on in the restarted server")
        self.assertIsNone(self.panel.poll())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
