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

short Await(int fd, short events, TClock::time_point deadline)
{
    for (;;) {
        pollfd watched{fd, events, 0};
        const int ready = ::poll(&watched, 1, MillisecondsLeft(deadline));
        if (ready > 0)
            return watched.revents;
        if (ready == 0)
            return 0;
        if (errno != EINTR)
            Fail(errno);
    }
}

std::size_t ReadSome(TLineHandle line, std::uint8_t *buffer, std::size_t size,
    TClock::time_point deadline, bool soon)
{
    for (bool wait = !soon;; wait = true) {
        short events = POLLIN;
        if (wait && (events = Await(line.fd, POLLIN, deadline)) == 0)
            return 0;
        const ssize_t got = ::read(line.fd, buffer, size);
        if (got > 0)
            return std::size_t(got);
        if (got < 0 && errno != EINTR && errno != EAGAIN)
            Fail(errno);
        // A socket that reads nothing is closed. A serial device set to
        // return at once reads nothing when nothing has come yet: it is gone
        // only when the system says it hung up.
        if (got == 0 && (!line.serial || (events & (POLLHUP | POLLERR))))
            throw TWireError(TWireError::Closed, 0, "the device closed the connection");
        // Interrupted, or nothing there after all; and no time left to wait
        // for it.
        if (TClock::now() >= deadline)
            return 0;
    }
}

std::size_t WriteSome(
    TLineHandle line, const std::uint8_t *bytes, std::size_t size, TClock::time_point deadline)
{
    for (bool wait = false;; wait = true) {
        if (wait && !Await(line.fd, POLLOUT, deadline))
            return 0;
        // A socket that the peer closed says so, not by SIGPIPE.
        const ssize_t now = line.serial ? ::write(line.fd, bytes, size)
                                        : ::send(line.fd, bytes, size, MSG_NOSIGNAL);
        if (now < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (now < 0)
            Fail(errno);
        return std::size_t(now);
    }
}

} // namespace modbus_driver
