#pragma once

#include "frame.h"

#include <chrono>
#include <stdexcept>

namespace modbus_driver {

using TClock = std::chrono::steady_clock;

// What went wrong on the line, below the protocol.
class TWireError : public std::runtime_error
{
public:
    enum TKind { TimedOut, NeverQuiet, Closed, Failed };
    TWireError(TKind kind, int error, const std::string &what)
        : std::runtime_error(what), kind(kind), error(error)
    {}
    TKind kind;
    int error; // errno, for Failed
};

// Waits for `events` (POLLIN, POLLOUT) on `fd` until `deadline`; false when
// the time is up first.
bool Await(int fd, short events, TClock::time_point deadline);

// Writes all of `bytes` to `fd` by `deadline`.
void WriteAll(int fd, const TBytes &bytes, TClock::time_point deadline);

// Reads exactly `count` more bytes into `into` by `deadline`.
void ReadMore(int fd, std::size_t count, TBytes &into, TClock::time_point deadline);

// Reads and drops what is waiting, and what comes, until nothing has come
// for `quiet`; gives up, with a NeverQuiet, at `deadline`. Tells how many bytes
// it dropped.
std::size_t DrainUntilQuiet(int fd, std::chrono::milliseconds quiet, TClock::time_point deadline);

// Reads and drops what is waiting now. Throws Closed when the peer closed
// the connection.
void DropWaiting(int fd);

} // namespace modbus_driver
