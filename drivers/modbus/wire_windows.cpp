#include "wire.h"

#include <windows.h>
#include <winsock2.h>

#include <algorithm>

namespace modbus_driver {

namespace {

DWORD MillisecondsLeft(TClock::time_point deadline)
{
    const auto left
        = std::chrono::ceil<std::chrono::milliseconds>(deadline - TClock::now()).count();
    return left > 0 ? static_cast<DWORD>(std::min<long long>(left, MAXDWORD - 1)) : 0;
}

[[noreturn]] void Fail(int error)
{
    if (error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAESHUTDOWN)
        throw TWireError(TWireError::Closed, error, "the device closed the connection");
    throw TWireError(TWireError::Failed, error, "the line failed");
}

// Waits for `events` (POLLRDNORM, POLLWRNORM) on a socket until `deadline`.
bool Await(SOCKET socket, short events, TClock::time_point deadline)
{
    for (;;) {
        WSAPOLLFD watched{socket, events, 0};
        const int ready = ::WSAPoll(&watched, 1, static_cast<INT>(MillisecondsLeft(deadline)));
        if (ready > 0)
            return true;
        if (ready == 0)
            return false;
        if (const int error = ::WSAGetLastError(); error != WSAEINTR)
            Fail(error);
    }
}

// A serial port's reads wait for the first byte until `readMs` ms, then take
// what has come; 0 ms takes what has come without waiting. Its writes wait
// until `writeMs` ms.
void SetTimeouts(HANDLE port, DWORD readMs, DWORD writeMs)
{
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = readMs > 0 ? MAXDWORD : 0;
    timeouts.ReadTotalTimeoutConstant = readMs;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = std::max<DWORD>(writeMs, 1);
    if (!::SetCommTimeouts(port, &timeouts))
        Fail(static_cast<int>(::GetLastError()));
}

} // namespace

std::size_t ReadSome(TLineHandle line, std::uint8_t *buffer, std::size_t size,
    TClock::time_point deadline, bool soon)
{
    if (line.serial) {
        // The first byte is waited for alone: a read of one returns once it
        // has come, where Wine's port, unlike Windows', waits out the whole
        // time for a larger one. What else has come is then taken at once.
        const HANDLE port = reinterpret_cast<HANDLE>(line.value);
        DWORD got = 0;
        for (;;) {
            const DWORD left = MillisecondsLeft(deadline);
            SetTimeouts(port, left, 0);
            if (!::ReadFile(port, buffer, 1, &got, nullptr))
                Fail(static_cast<int>(::GetLastError()));
            // A read that took nothing before its time was up: the time is up
            // once the clock says so too.
            if (got > 0)
                break;
            if (left == 0 || TClock::now() >= deadline)
                return 0;
        }
        if (size > 1) {
            DWORD more = 0;
            SetTimeouts(port, 0, 0);
            if (!::ReadFile(port, buffer + 1, static_cast<DWORD>(size - 1), &more, nullptr))
                Fail(static_cast<int>(::GetLastError()));
            got += more;
        }
        return got;
    }
    // Each wait is a round trip to the system, Wine's server under Wine: one
    // fewer for every read that need not wait.
    const SOCKET socket = static_cast<SOCKET>(line.value);
    for (bool wait = !soon;; wait = true) {
        if (wait && !Await(socket, POLLRDNORM, deadline))
            return 0;
        const int got = ::recv(socket, reinterpret_cast<char *>(buffer), static_cast<int>(size), 0);
        if (got > 0)
            return std::size_t(got);
        if (got == 0)
            throw TWireError(TWireError::Closed, 0, "the device closed the connection");
        if (const int error = ::WSAGetLastError(); error != WSAEWOULDBLOCK && error != WSAEINTR)
            Fail(error);
        // Nothing there, and no time left to wait for it.
        if (TClock::now() >= deadline)
            return 0;
    }
}

std::size_t WriteSome(
    TLineHandle line, const std::uint8_t *bytes, std::size_t size, TClock::time_point deadline)
{
    if (line.serial) {
        const HANDLE port = reinterpret_cast<HANDLE>(line.value);
        SetTimeouts(port, 0, MillisecondsLeft(deadline));
        DWORD written = 0;
        if (!::WriteFile(port, bytes, static_cast<DWORD>(size), &written, nullptr))
            Fail(static_cast<int>(::GetLastError()));
        return written;
    }
    const SOCKET socket = static_cast<SOCKET>(line.value);
    for (bool wait = false;; wait = true) {
        if (wait && !Await(socket, POLLWRNORM, deadline))
            return 0;
        const int now
            = ::send(socket, reinterpret_cast<const char *>(bytes), static_cast<int>(size), 0);
        if (now >= 0)
            return std::size_t(now);
        if (const int error = ::WSAGetLastError(); error != WSAEWOULDBLOCK && error != WSAEINTR)
            Fail(error);
    }
}

} // namespace modbus_driver
