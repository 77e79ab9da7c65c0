#!/usr/bin/python3
"""A Modbus server for the tests: Debian's pymodbus, over TCP or RTU.

    modbus_server.py tcp PORT UNIT...      # on 127.0.0.1; PORT 0 takes a free one
    modbus_server.py rtu DEVICE BAUD UNIT...

Each unit has SIZE coils and SIZE discrete inputs, at addresses 0 to SIZE - 1,
all off. Once it serves, it writes "ready PORT" (TCP) or "ready" (RTU) on
standard output, then reads commands from standard input, one a line, and
answers each with a line:

    coil UNIT ADDRESS            -> 0 or 1
    set coil|input UNIT ADDRESS 0|1  -> ok

It ends when standard input ends, so it never outlives the test that started it.
"""

import asyncio
import logging
import sys
import threading

from pymodbus.datastore import (
    ModbusSequentialDataBlock,
    ModbusServerContext,
    ModbusSlaveContext,
)
from pymodbus.server.async_io import ModbusSerialServer, ModbusTcpServer
from pymodbus.transaction import ModbusRtuFramer, ModbusSocketFramer

SIZE = 200
COILS, INPUTS = 1, 2  # pymodbus's function codes for reading each table


def units_context(units):
    slaves = {
        unit: ModbusSlaveContext(
            co=ModbusSequentialDataBlock(0, [0] * SIZE),
            di=ModbusSequentialDataBlock(0, [0] * SIZE),
            zero_mode=True,
        )
        for unit in units
    }
    return ModbusServerContext(slaves=slaves, single=False)


def answer(context, words):
    if words[0] == "coil" and len(words) == 3:
        unit, address = int(words[1]), int(words[2])
        return str(int(context[unit].getValues(COILS, address, 1)[0]))
    if words[0] == "set" and len(words) == 5:
        table = {"coil": COILS, "input": INPUTS}[words[1]]
        unit, address, value = int(words[2]), int(words[3]), int(words[4])
        context[unit].setValues(table, address, [bool(value)])
        return "ok"
    return "unknown command"


def serve_commands(loop, context, stop):
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        # The datastore is the event loop's: touch it on the loop's thread.
        reply = asyncio.run_coroutine_threadsafe(
            run_on_loop(answer, context, words), loop).result()
        print(reply, flush=True)
    loop.call_soon_threadsafe(stop.set)


async def run_on_loop(function, *args):
    return function(*args)


async def main(argv):
    logging.getLogger("pymodbus").setLevel(logging.CRITICAL)
    transport = argv[1]
    loop = asyncio.get_running_loop()
    if transport == "tcp":
        units = [int(unit) for unit in argv[3:]]
        context = units_context(units)
        server = ModbusTcpServer(context, framer=ModbusSocketFramer,
                                 address=("127.0.0.1", int(argv[2])),
                                 allow_reuse_address=True)
        serving = asyncio.create_task(server.serve_forever())
        await server.serving
        port = server.server.sockets[0].getsockname()[1]
        print(f"ready {port}", flush=True)
    else:
        units = [int(unit) for unit in argv[4:]]
        context = units_context(units)
        server = ModbusSerialServer(context, framer=ModbusRtuFramer,
                                    port=argv[2], baudrate=int(argv[3]))
        await server.start()
        if server.transport is None:
            sys.exit(f"modbus_server.py: cannot open {argv[2]}")
        serving = None
        print("ready", flush=True)

    stop = asyncio.Event()
    threading.Thread(target=serve_commands, args=(loop, context, stop),
                     daemon=True).start()
    await stop.wait()
    if serving:
        await server.server_close()
        serving.cancel()
    else:
        await server.shutdown()


if __name__ == "__main__":
    asyncio.run(main(sys.argv))
