#!/usr/bin/python3
"""A Modbus server of the tests' own that does what real devices do wrong:
answers late, twice, with a wrong echo or header, with bytes after the answer,
with an exception of no known code, or closes a connection left idle. It
serves one unit's 200 coils and 200 discrete inputs, all off; a read of a
discrete input reads the coil of its address, as a board wired back does.

    misbehaving_modbus.py tcp          # on 127.0.0.1, a free port
    misbehaving_modbus.py rtu DEVICE   # on a serial device (a pseudo-terminal)

Once it serves, it writes "ready PORT" (TCP) or "ready" (RTU), then reads
commands from standard input, one a line, and answers each with a line:

    coil ADDRESS            -> 0 or 1
    requests                -> how many requests it has been sent
    do FAULT [VALUE]        -> ok; how it answers from the next request on:
        well                  as it should
        late MS               MS milliseconds late, the next answer only
        twice                 twice over
        echo-address          a write's echo naming the next coil
        echo-value VALUE      a write's echo with this value (0x1234, 0x0000)
        unit DELTA            from the unit asked plus DELTA
        protocol ID           over TCP, with this protocol id
        length N              over TCP, its header saying N bytes follow
        header-only ID        over TCP, a header alone, of protocol ID, saying
                              that a whole answer follows
        trailing              with two bytes more after it
        forge-next            followed by an answer to the next transaction,
                              saying the input is on
        exception CODE        refusing the request with this code
        exception-of FUNCTION refusing it as if it were that function
        close-idle MS         over TCP, closing a connection idle for MS
        close-after MS LATE   over TCP, closing the connection MS after the
                              next request, unanswered; then answering the
                              request after it LATE milliseconds late

It ends when standard input ends, so it never outlives the test that started it.
"""

import os
import socket
import struct
import sys
import termios
import threading
import time
import tty

SIZE = 200
coils = [False] * SIZE
fault = ["well", None, None]
count = [0]
lock = threading.Lock()


def crc16(data):
    crc = 0xFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return struct.pack("<H", crc)


def answer_pdu(pdu):
    """The PDU that answers a request's PDU, as the fault in force has it."""
    function = pdu[0]
    address, value = struct.unpack(">HH", pdu[1:5])
    kind, arg, _ = fault
    if kind == "exception":
        return bytes([function | 0x80, arg])
    if kind == "exception-of":
        return bytes([arg | 0x80, 2])
    if function == 5:
        with lock:
            coils[address] = value == 0xFF00
        if kind == "echo-address":
            address += 1
        if kind == "echo-value":
            value = arg
        return struct.pack(">BHH", 5, address, value)
    if function in (1, 2):
        with lock:
            return bytes([function, 1, int(coils[address])])
    return bytes([function | 0x80, 1])


def frames_for(request_header, pdu, framed):
    """The bytes to send back for one request."""
    kind, arg, later = fault
    if kind == "close-after":
        time.sleep(arg / 1000)
        fault[:] = ["late", later, None]
        return None
    if kind == "late":
        time.sleep(arg / 1000)
        fault[:] = ["well", None, None]
    answer = answer_pdu(pdu)
    if kind == "header-only":
        transaction, _, _, unit = request_header
        return struct.pack(">HHHB", transaction, arg, len(answer) + 1, unit)
    out = framed(request_header, answer)
    if kind == "twice":
        out += out
    if kind == "trailing":
        out += b"\x00\x00"
    if kind == "forge-next":
        out += framed(request_header, bytes([pdu[0], 1, 1]), next_transaction=True)
    return out


def serve_tcp_connection(connection):
    def framed(header, answer, next_transaction=False):
        transaction, protocol, _, unit = header
        if next_transaction:
            transaction = (transaction + 1) & 0xFFFF
        kind, arg, _ = fault
        length = len(answer) + 1
        if kind == "protocol":
            protocol = arg
        if kind == "length":
            length = arg
        if kind == "unit":
            unit = (unit + arg) & 0xFF
        return struct.pack(">HHHB", transaction, protocol, length, unit) + answer

    connection.settimeout(None)
    buffer = b""
    while True:
        kind, arg, _ = fault
        connection.settimeout(arg / 1000 if kind == "close-idle" else None)
        try:
            chunk = connection.recv(512)
        except (socket.timeout, ConnectionError):
            break
        if not chunk:
            break
        buffer += chunk
        while len(buffer) >= 7:
            header = struct.unpack(">HHHB", buffer[:7])
            end = 6 + header[2]
            if len(buffer) < end:
                break
            pdu, buffer = buffer[7:end], buffer[end:]
            with lock:
                count[0] += 1
            out = frames_for(header, pdu, framed)
            if out is None:
                connection.close()
                return
            try:
                connection.sendall(out)
            except ConnectionError:
                return
    connection.close()


def serve_tcp(listener):
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve_tcp_connection, args=(connection,), daemon=True).start()


def serve_rtu(device):
    def framed(header, answer, next_transaction=False):
        unit = header
        kind, arg, _ = fault
        if kind == "unit":
            unit = (unit + arg) & 0xFF
        frame = bytes([unit]) + answer
        return frame + crc16(frame)

    fd = os.open(device, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    attributes = termios.tcgetattr(fd)
    attributes[3] &= ~termios.ECHO
    termios.tcsetattr(fd, termios.TCSANOW, attributes)
    buffer = b""
    while True:
        buffer += os.read(fd, 256)
        # The driver's requests are all of 8 bytes: unit, function, two words, CRC.
        while len(buffer) >= 8:
            frame, buffer = buffer[:8], buffer[8:]
            if crc16(frame[:6]) != frame[6:]:
                buffer = b""
                break
            with lock:
                count[0] += 1
            os.write(fd, frames_for(frame[0], frame[1:6], framed))


def main():
    if sys.argv[1] == "tcp":
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(8)
        threading.Thread(target=serve_tcp, args=(listener,), daemon=True).start()
        print("ready", listener.getsockname()[1], flush=True)
    else:
        threading.Thread(target=serve_rtu, args=(sys.argv[2],), daemon=True).start()
        print("ready", flush=True)
    for line in sys.stdin:
        words = line.split()
        if words[0] == "coil":
            with lock:
                reply = str(int(coils[int(words[1])]))
        elif words[0] == "requests":
            with lock:
                reply = str(count[0])
        elif words[0] == "do":
            values = [int(word, 0) for word in words[2:4]]
            fault[:] = [words[1]] + values + [None] * (2 - len(values))
            reply = "ok"
        else:
            reply = "unknown command"
        print(reply, flush=True)


if __name__ == "__main__":
    main()
