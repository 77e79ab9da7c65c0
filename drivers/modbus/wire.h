#pragma once

#include "frame.h"

#include <chrono>
#include <cstdint>
#include <stdexcept>

namespace modbus_driver {

using TClock = std::chrono::steady_clock;

#ifdef _WIN32
// A connected socket, or an open serial port: Windows reads and waits on
// each in its own way.
struct TLineHandle {
    std::uintptr_t value; // a SOCKET, or a HANDLE
    bool serial;
};
#else
// A file descriptor: a connected socket, or an open serial device. On a
// serial device a read of nothing is "nothing yet", not the end.
struct TLineHandle {
    int fd;
    bool serial;
};
#endif

// What went wrong on the line, below the protocol.
class TWireError : public std::runtime_error
{
public:
    enum TKind { TimedOut, NeverQuiet, Closed, Failed };
    TWireError(TKind kind, int error, const std::string &what)
        : std::runtime_error(what), kind(kind), error(error)
    {}
    TKind kind;
    int error; // for Failed: errno; on Windows, Winsock's or the system's code
};

#ifndef _WIN32
// Waits for `events` (POLLIN, POLLOUT) on `fd` until `deadline`: the events
// that came (POLLHUP and POLLERR among them), or 0 when the time is up first.
short Await(int fd, short events, TClock::time_point deadline);
#endif

// Reads what has come, at most `size` bytes, waiting for it until
// `deadline`: at least a byte, or 0 when the time is up first. With `soon`
// (the rest of a frame whose start has come), it reads before it waits: the
// bytes are most likely there. Throws Closed when the peer closed the
// connection or the serial device went away, Failed when the line fails.
std::size_t ReadSome(TLineHandle line, std::uint8_t *buffer, std::size_t size,
    TClock::time_point deadline, bool soon = false);

// Writes what it can of `size` bytes, waiting until `deadline` for the line
// to take some, which it tries before it waits: how many it took, 0 when the
// time is up first.
std::size_t WriteSome(
    TLineHandle line, const std::uint8_t *bytes, std::size_t size, TClock::time_point deadline);

// Writes all of `bytes` to the line by `deadline`.
void WriteAll(TLineHandle line, const TBytes &bytes, TClock::time_point deadline);

// Reads exactly `count` more bytes into `into` by `deadline`.
void ReadMore(TLineHandle line, std::size_t count, TBytes &into, TClock::time_point deadline);

// Reads and drops what is waiting now, by reads alone. Throws Closed when the
// peer closed the connection.
void DropWaiting(TLineHandle line);

} // namespace modbus_driver
