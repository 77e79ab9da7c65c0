#include "wire.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

std::size_t ReadSome(
    TLineHandle fd, std::uint8_t *buffer, std::size_t size, TClock::time_point deadline, bool soon)
{
    for (bool wait = !soon;; wait = true) {
        if (wait && !Await(fd, POLLIN, deadline))
            return 0;
        const ssize_t got = ::read(fd, buffer, size);
        // Interrupted, or nothing there after all; and no time left to wait
        // for it.
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            if (TClock::now() >= deadline)
                return 0;
            continue;
        }
        if (got < 0)
            Fail(errno);
        if (got == 0)
            throw TWireError(TWireError::Closed, 0, "the device closed the connection");
        return std::size_t(got);
    }
}

std::size_t WriteSome(
    TLineHandle fd, const std::uint8_t *bytes, std::size_t size, TClock::time_point deadline)
{
    for (bool wait = false;; wait = true) {
        if (wait && !Await(fd, POLLOUT, deadline))
            return 0;
        // A socket that the peer closed says so, not by SIGPIPE.
        ssize_t now = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (now < 0 && errno == ENOTSOCK)
            now = ::write(fd, bytes, size);
        if (now < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (now < 0)
            Fail(errno);
        return std::size_t(now);
    }
}

} // namespace modbus_driver
