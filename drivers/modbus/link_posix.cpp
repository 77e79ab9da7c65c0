/*
 * Opens and closes the link's TCP sockets and serial line on POSIX systems, and turns errno values
 * into words. A TCP line is a plain descriptor connected under a deadline; a serial line belongs
 * to a libmodbus context that the constructor creates and the destructor frees. Between those two,
 * ConnectSerial and Drop may open and close the same context repeatedly, with connected_ telling
 * whether line_ holds something to close.
 */
#include "link.h"

#include "link_system.h"
#include "wire.h"

#include <arpa/inet.h>
#include <modbus.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace modbus_driver {

bool ConnectTo(const addrinfo &address, TClock::time_point deadline, int timeoutMs,
    TLineHandle &line, std::string &cause)
{
    // Non-blocking, so that connect returns at once and the deadline bounds the wait;
    // close-on-exec, so that a program started from this one does not inherit the line.
    const int fd = ::socket(address.ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        cause = SystemMessage(errno);
        return false;
    }
    int error = 0;
    if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            // The connection is still being made. Once the socket turns writable, SO_ERROR
            // overwrites EINPROGRESS in error with the outcome: 0 when connected, otherwise the
            // code of the failure.
            socklen_t size = sizeof error;
            try {
                if (!Await(fd, POLLOUT, deadline))
                    error = ETIMEDOUT;
                else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                    error = errno;
            } catch (const TWireError &failed) {
                error = failed.error;
            }
        }
    }
    if (error == 0) {
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        line = TLineHandle{fd, false};
        return true;
    }
    ::close(fd);
    cause = ConnectCause(error, ECONNREFUSED, ETIMEDOUT, timeoutMs);
    return false;
}

std::string LookupMessage(int code)
{
    return gai_strerror(code);
}

std::string SystemMessage(int error)
{
    // Messages follow a colon, hence the small first letter. The cast to unsigned char matters
    // because tolower is undefined for a negative char.
    std::string text = std::generic_category().message(error);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

bool SerialDeviceGone(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV;
}

TLink::TLink(const TConfig &config)
    : config_(config), name_(DeviceName(config)),
      timing_(config.baud, config.dataBits, config.parity, config.stopBits)
{
    if (config.transport == TTransport::Tcp)
        return;
    serial_ = modbus_new_rtu(
        config.device.c_str(), config.baud, config.parity, config.dataBits, config.stopBits);
    if (!serial_) {
        // Read before anything else can change it.
        const int error = errno;
        throw std::runtime_error(name_ + ": cannot be set up: " + SystemMessage(error));
    }
    if (modbus_set_slave(serial_, config.unit) == -1) {
        // A destructor does not run for an object whose constructor threw, so the context is freed
        // here, after errno is saved from being overwritten.
        const int error = errno;
        modbus_free(serial_);
        throw std::runtime_error(name_ + ": cannot be set up: libmodbus refuses unit "
                                 + std::to_string(config.unit) + ": " + SystemMessage(error));
    }
}

TLink::~TLink()
{
    Drop();
    if (serial_)
        modbus_free(serial_);
}

void TLink::ConnectSerial()
{
    if (modbus_connect(serial_) == -1) {
        const int error = errno;
        std::string cause;
        if (error == EACCES)
            cause = "permission denied: the user may not use the serial device (on Debian, join "
                    "the group dialout)";
        else if (error == ENOTTY)
            cause = config_.device + " is not a serial device";
        else
            cause = SystemMessage(error);
        // modbus_connect leaves no descriptor open when it fails.
        throw std::runtime_error(name_ + ": cannot connect: " + cause);
    }
    const int fd = modbus_get_socket(serial_);
    // One program at a time on a serial line: the lock for programs that ask
    // for it, as this driver does; exclusive use for any other that opens the
    // device after it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        // connected_ is still false here, so Drop would not close the descriptor; it must be
        // closed before throwing.
        modbus_close(serial_);
        throw std::runtime_error(
            name_ + ": cannot connect: "
            + (error == EWOULDBLOCK ? config_.device + " is in use by another program"
                                    : SystemMessage(error)));
    }
    ::ioctl(fd, TIOCEXCL);
    line_ = TLineHandle{fd, true};
    connected_ = true;
}

void TLink::Drop()
{
    if (!connected_)
        return;
    // serial_ is null for a TCP link, which picks the way to close. modbus_close keeps the
    // context, so ConnectSerial can open the device again.
    if (serial_)
        modbus_close(serial_);
    else
        ::close(line_.fd);
    connected_ = false;
}

} // namespace modbus_driver
