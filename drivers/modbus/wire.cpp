#include "wire.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace modbus_driver {

namespace {

int MillisecondsLeft(TClock::time_point deadline)
{
    const auto left
        = std::chrono::ceil<std::chrono::milliseconds>(deadline - TClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

[[noreturn]] void Fail(int error)
{
    if (error == ECONNRESET || error == EPIPE)
        throw TWireError(TWireError::Closed, error, "the device closed the connection");
    throw TWireError(TWireError::Failed, error, std::generic_category().message(error));
}

// Reads what is there, once `fd` is readable: at least a byte, or 0 when the
// read was interrupted or found nothing after all. Throws Closed at the end.
std::size_t ReadSome(int fd, std::uint8_t *buffer, std::size_t size)
{
    const ssize_t got = ::read(fd, buffer, size);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return 0;
    if (got < 0)
        Fail(errno);
    if (got == 0)
        throw TWireError(TWireError::Closed, 0, "the device closed the connection");
    return std::size_t(got);
}

} // namespace

bool Await(int fd, short events, TClock::time_point deadline)
{
    for (;;) {
        pollfd watched{fd, events, 0};
        const int ready = ::poll(&watched, 1, MillisecondsLeft(deadline));
        if (ready > 0)
            return true;
        if (ready == 0)
            return false;
        if (errno != EINTR)
            Fail(errno);
    }
}

void WriteAll(int fd, const TBytes &bytes, TClock::time_point deadline)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        if (!Await(fd, POLLOUT, deadline))
            throw TWireError(TWireError::TimedOut, 0, "the request could not be sent in time");
        // A socket that the peer closed says so, not by SIGPIPE.
        ssize_t now = ::send(fd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
        if (now < 0 && errno == ENOTSOCK)
            now = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (now < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (now < 0)
            Fail(errno);
        written += std::size_t(now);
    }
}

void ReadMore(int fd, std::size_t count, TBytes &into, TClock::time_point deadline)
{
    const std::size_t end = into.size() + count;
    std::uint8_t buffer[260];
    while (into.size() < end) {
        if (!Await(fd, POLLIN, deadline))
            throw TWireError(TWireError::TimedOut, 0, "no answer in time");
        const std::size_t got = ReadSome(fd, buffer, std::min(sizeof buffer, end - into.size()));
        into.insert(into.end(), buffer, buffer + got);
    }
}

std::size_t DrainUntilQuiet(int fd, std::chrono::milliseconds quiet, TClock::time_point deadline)
{
    std::size_t dropped = 0;
    std::uint8_t buffer[256];
    while (Await(fd, POLLIN, TClock::now() + quiet)) {
        dropped += ReadSome(fd, buffer, sizeof buffer);
        if (TClock::now() >= deadline)
            throw TWireError(TWireError::NeverQuiet, 0, "the line never fell silent");
    }
    return dropped;
}

void DropWaiting(int fd)
{
    std::uint8_t buffer[256];
    while (Await(fd, POLLIN, TClock::now()))
        ReadSome(fd, buffer, sizeof buffer);
}

} // namespace modbus_driver
