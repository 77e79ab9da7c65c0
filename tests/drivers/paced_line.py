#!/usr/bin/python3
"""A serial line of the tests' own between the driver and a Modbus RTU server,
on two pairs of pseudo-terminals. Where socat hands a frame over at once, this
line delivers each byte at its character time (10 bits at BAUD), as an RS-485
line does, and misbehaves as it is told to.

    paced_line.py FOLDER BAUD [--no-server] [--seed N]

FOLDER/driver-end is the driver's device, FOLDER/server-end the server's; with
--no-server there is none, and what the driver sends goes nowhere. Once both
exist it writes "ready", then answers each command on standard input:

  do FAULT[, FAULT...] -> ok; from now on, in place of all in force till then:
    well             paced only
    split            answers' bytes further apart, by 0 to 1.4 characters
                     each, at random (--seed, 1 unless given)
    echo             the driver's bytes sent back to it as they pass
    late MS          each answer sent again, MS ms after its end
    noise N GAP      before each answer N bytes of noise, GAP characters apart
    foreign GAP      before each answer a sound one of the next unit, GAP
                     characters (of silence) apart
    drop | delay MS  the next answer swallowed | held MS ms (once)
    stray MS         a byte 0x00 to the driver MS ms after the next request
                     has passed (once)
  unplug | replug -> ok; the driver's device goes, as an adapter pulled out
                     does | a new one comes at the same path
  requests | sent -> how many frames the driver has sent | them in hex

A frame of the driver's ends where its side falls silent for 3.5 characters; a
request has passed once the line has carried all the driver had written. The
servers write each answer whole: answers are told apart by the length their
header gives, and what is left when the server falls silent for 3.5
characters goes as one. It ends when standard input ends, links and all.
"""

import argparse
import heapq
import os
import random
import select
import signal
import sys
import time
import tty
from collections import deque

PROGRAM = "paced_line.py"
# Each fault and how many numbers follow it.
FAULTS = {"well": 0, "split": 0, "echo": 0, "late": 1, "noise": 2,
          "foreign": 1, "drop": 0, "delay": 1, "stray": 1}


def crc16(data):
    crc = 0xFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return bytes((crc & 0xFF, crc >> 8))


def answer_length(data):
    """The length of the answer `data` begins with, or None while unknown."""
    if len(data) < 2 or data[1] in (1, 2, 3, 4) and len(data) < 3:
        return None
    if data[1] & 0x80:
        return 5
    if data[1] in (1, 2, 3, 4):
        return 5 + data[2]  # its byte count
    return 8 if data[1] in (5, 6, 15, 16) else len(data)


class Direction:
    """One way along the line: the bytes on it, each with when it arrives."""

    def __init__(self, char):
        self.char = char
        self.queue = deque()
        self.free = float("-inf")  # when the last byte queued arrives

    def put(self, data, at, gap=lambda: 0.0):
        """Queues `data` to start no sooner than `at`; when its end arrives."""
        for index, byte in enumerate(data):
            # From the schedule, not the clock, so that a late wake-up never
            # slows the line down.
            self.free = max(at, self.free) + self.char + (gap() if index else 0.0)
            self.queue.append((self.free, byte))
        return self.free

    def due(self, now):
        """The byte that is due by `now`, if one is. A line that fell behind
        (the relay woke late) carries what follows no faster for it: the
        rest moves back, so that no two bytes come closer than a character,
        as on a real line."""
        if self.queue and self.queue[0][0] <= now:
            yield self.queue.popleft()
            if self.queue and self.queue[0][0] < now + self.char:
                late = now + self.char - self.queue[0][0]
                self.queue = deque((when + late, byte) for when, byte in self.queue)
                self.free += late


class Pair:
    """A pair of pseudo-terminals, its slave reachable by the link `path`."""

    def __init__(self, path):
        self.master, self.slave = os.openpty()
        self.path = path
        tty.setraw(self.master)
        os.set_blocking(self.master, False)
        os.symlink(os.ttyname(self.slave), path)

    def write(self, byte):
        try:
            os.write(self.master, bytes((byte,)))
        except BlockingIOError:
            pass  # nobody reads that end: the byte is lost, as in an overrun

    def close(self):
        # Our own slave is kept open till now, so that the master never sees
        # a hang-up while the other side opens and closes its device.
        if os.path.islink(self.path):
            os.unlink(self.path)
        os.close(self.slave)
        os.close(self.master)


class Line:
    """Both ways between the driver and the server, and the faults in force."""

    def __init__(self, folder, baud, with_server, seed):
        self.folder, self.with_server = folder, with_server
        self.char = 10 / baud
        self.random = random.Random(seed)
        self.to_server, self.to_driver = Direction(self.char), Direction(self.char)
        self.driver = self.server = None
        self.faults = {}  # those in force: name -> its numbers
        self.timers, self.order = [], 0  # (when, order, action(when))
        self.frames, self.last_sent = [], float("-inf")  # what the driver sent
        self.answer, self.answer_end = b"", 0.0  # an answer not yet whole

    def close(self):
        for pair in (self.driver, self.server):
            if pair:
                pair.close()
        self.driver = self.server = None

    def later(self, when, action):
        self.order += 1
        heapq.heappush(self.timers, (when, self.order, action))

    def gap(self):
        return self.random.uniform(0, 1.4) * self.char if "split" in self.faults else 0.0

    def pass_request_byte(self, when, byte):
        if when - self.last_sent >= 4.5 * self.char:  # 3.5 characters silent
            self.frames.append(bytearray())
        self.frames[-1].append(byte)
        self.last_sent = when
        if self.server:
            self.server.write(byte)
        if self.driver and "echo" in self.faults:
            self.driver.write(byte)
        if not self.to_server.queue and (stray := self.faults.pop("stray", None)):
            self.later(when + stray[0] / 1000, lambda at: self.to_driver.put(b"\x00", at))

    def take_answer(self, frame, at):
        if self.faults.pop("drop", None) is not None:
            return
        if delay := self.faults.pop("delay", None):
            return self.later(at + delay[0] / 1000, lambda when: self.send_answer(frame, when))
        self.send_answer(frame, at)

    def send_answer(self, frame, at):
        unit = frame[0]
        if "noise" in self.faults:
            count, gap = self.faults["noise"]
            # 0xFF is no unit a driver asks; its run never ends in its own CRC.
            noise = bytes((0xFE if unit == 0xFF else 0xFF,)) * int(count)
            at = self.to_driver.put(noise, at) + gap * self.char
        if "foreign" in self.faults:
            other = bytes(((unit + 1) & 0xFF, 0x03, 0x02,
                           self.random.randrange(256), self.random.randrange(256)))
            at = self.to_driver.put(other + crc16(other), at)
            at += self.faults["foreign"][0] * self.char
        end = self.to_driver.put(frame, at, self.gap)
        if "late" in self.faults:
            self.later(end + self.faults["late"][0] / 1000,
                       lambda when: self.to_driver.put(frame, when, self.gap))

    def run_due(self, now):
        while self.timers and self.timers[0][0] <= now:
            when, _, action = heapq.heappop(self.timers)
            action(when)
        for when, byte in self.to_server.due(now):
            self.pass_request_byte(when, byte)
        for _, byte in self.to_driver.due(now):
            if self.driver:
                self.driver.write(byte)
        if self.answer and now >= self.answer_end:
            self.take_answer(self.answer, self.answer_end)
            self.answer = b""

    def next_due(self):
        queues = (self.timers, self.to_server.queue, self.to_driver.queue)
        times = [queue[0][0] for queue in queues if queue] + [self.answer_end] * bool(self.answer)
        return min(times, default=None)

    def read(self, pair, now):
        data = os.read(pair.master, 4096)  # select found some: no wait
        if pair is self.driver:
            return self.to_server.put(data, now)
        self.answer += data
        while (length := answer_length(self.answer)) and length <= len(self.answer):
            frame, self.answer = self.answer[:length], self.answer[length:]
            self.take_answer(frame, now)
        self.answer_end = now + 3.5 * self.char

    def do(self, text):
        faults = {}
        try:
            for part in text.split(","):
                name, *numbers = part.split() or [""]
                if FAULTS.get(name) != len(numbers):
                    raise ValueError
                faults[name] = [float(number) for number in numbers]
        except ValueError:
            return f"error: no fault \"{part.strip()}\""
        self.faults = faults
        return "ok"

    def unplug(self):
        if self.driver:
            self.driver.close()
            self.driver = None
        # What the adapter held goes with it.
        self.to_server.queue.clear()
        self.to_driver.queue.clear()

    def replug(self):
        if not self.driver:
            self.driver = Pair(os.path.join(self.folder, "driver-end"))

    def command(self, line):
        name, _, rest = line.strip().partition(" ")
        if name == "do":
            return self.do(rest)
        answers = {"unplug": self.unplug, "replug": self.replug,
                   "requests": lambda: str(len(self.frames)),
                   "sent": lambda: " ".join(frame.hex() for frame in self.frames)}
        if name not in answers or rest:
            return f"error: no command \"{line.strip()}\""
        return answers[name]() or "ok"

    def run(self):
        if self.with_server:
            self.server = Pair(os.path.join(self.folder, "server-end"))
        self.replug()
        print("ready", flush=True)
        pending = b""
        while True:
            self.run_due(time.monotonic())
            due = self.next_due()
            wait = None if due is None else max(0.0, due - time.monotonic())
            pairs = [pair for pair in (self.driver, self.server) if pair]
            ready = select.select([0] + [pair.master for pair in pairs], [], [], wait)[0]
            for pair in pairs:
                if pair.master in ready:
                    self.read(pair, time.monotonic())
            # Commands last, so that an unplug closes no master still to be read.
            if 0 in ready:
                data = os.read(0, 4096)
                if not data:
                    return
                *lines, pending = (pending + data).split(b"\n")
                for line in lines:
                    if line.strip():
                        print(self.command(line.decode()), flush=True)


def main(argv):
    parser = argparse.ArgumentParser(prog=PROGRAM, description="A paced serial line.")
    parser.add_argument("folder")
    parser.add_argument("baud", type=int)
    parser.add_argument("--no-server", action="store_true")
    parser.add_argument("--seed", type=int, default=1)
    options = parser.parse_args(argv[1:])
    if options.baud <= 0:
        parser.error(f"a baud rate of {options.baud}")
    # Stopped by a signal, it still takes its links away.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    line = Line(options.folder, options.baud, not options.no_server, options.seed)
    try:
        line.run()
    except OSError as error:
        sys.exit(f"{PROGRAM}: {error}")
    finally:
        line.close()


if __name__ == "__main__":
    main(sys.argv)
