#include "link.h"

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
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace modbus_driver {

namespace {

// A host as it stands before ":port": an IPv6 address in brackets.
std::string HostAndPort(const std::string &host, int port)
{
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string DeviceName(const TConfig &config)
{
    const std::string unit = ", unit " + std::to_string(config.unit);
    if (config.transport == TTransport::Tcp)
        return "the Modbus device at " + HostAndPort(config.host, config.port) + unit;
    return "the Modbus device on " + config.device + unit;
}

std::string SystemMessage(int error)
{
    std::string text = std::generic_category().message(error);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

std::string AddressOf(const addrinfo &address, int port)
{
    char text[INET6_ADDRSTRLEN] = "?";
    const void *bytes = address.ai_family == AF_INET6
                            ? static_cast<const void *>(
                                &reinterpret_cast<const sockaddr_in6 *>(address.ai_addr)->sin6_addr)
                            : static_cast<const void *>(
                                &reinterpret_cast<const sockaddr_in *>(address.ai_addr)->sin_addr);
    inet_ntop(address.ai_family, bytes, text, sizeof text);
    return HostAndPort(text, port);
}

// Connects to one address by `deadline`: the socket, or -1 with the cause.
int ConnectTo(
    const addrinfo &address, TClock::time_point deadline, int timeoutMs, std::string &cause)
{
    const int fd = ::socket(address.ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        cause = SystemMessage(errno);
        return -1;
    }
    int error = 0;
    if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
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
        return fd;
    }
    ::close(fd);
    if (error == ECONNREFUSED)
        cause = "the connection was refused: nothing listens on that port";
    else if (error == ETIMEDOUT)
        cause = "no connection within " + std::to_string(timeoutMs) + " ms";
    else
        cause = SystemMessage(error);
    return -1;
}

// The quiet that ends a frame on a serial line: 3.5 characters of 11 bits,
// and never less than 2 ms, which a USB adapter needs.
std::chrono::milliseconds SilentInterval(int baud)
{
    return std::chrono::milliseconds(std::max(2, 1 + 3500 * 11 / baud));
}

std::string WireCause(const TWireError &error, const TConfig &config)
{
    switch (error.kind) {
    case TWireError::TimedOut:
        return "no answer within " + std::to_string(config.timeoutMs) + " ms";
    case TWireError::NeverQuiet:
        return "the line never fell silent for a request to be sent";
    case TWireError::Closed:
        if (config.transport == TTransport::Rtu)
            return "the serial device is gone: was it unplugged?";
        return "the device closed the connection";
    case TWireError::Failed:
        if (config.transport == TTransport::Rtu && error.error == EIO)
            return "the serial device is gone (input/output error): was it unplugged?";
        return SystemMessage(error.error);
    }
    return error.what();
}

} // namespace

TLink::TLink(const TConfig &config) : config_(config), name_(DeviceName(config))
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

void TLink::Connect()
{
    if (fd_ >= 0)
        return;
    if (config_.transport == TTransport::Tcp)
        ConnectTcp();
    else
        ConnectSerial();
    fresh_ = true;
    inDoubt_ = false;
}

// Each address the host has, in turn, all of them within the timeout.
void TLink::ConnectTcp()
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const std::string port = std::to_string(config_.port);
    const int lookup = ::getaddrinfo(config_.host.c_str(), port.c_str(), &hints, &found);
    if (lookup != 0) {
        throw std::runtime_error(name_ + ": cannot connect: the host \"" + config_.host
                                 + "\" cannot be found: " + gai_strerror(lookup));
    }
    const auto deadline = TClock::now() + std::chrono::milliseconds(config_.timeoutMs);
    // Each address tried, with why it would not connect.
    std::vector<std::pair<std::string, std::string>> causes;
    for (const addrinfo *address = found; address; address = address->ai_next) {
        std::string cause;
        // The first address is always tried, however busy the machine was
        // while the name was looked up.
        if (address != found && TClock::now() >= deadline) {
            cause = "no time was left to try it";
        } else if (const int fd = ConnectTo(*address, deadline, config_.timeoutMs, cause);
                   fd >= 0) {
            fd_ = fd;
            ::freeaddrinfo(found);
            return;
        }
        causes.emplace_back(AddressOf(*address, config_.port), cause);
    }
    ::freeaddrinfo(found);
    std::string message = name_ + ": cannot connect: ";
    if (causes.size() == 1) {
        message += causes.front().second;
    } else {
        for (std::size_t i = 0; i < causes.size(); ++i)
            message += (i ? "; " : "") + causes[i].first + ": " + causes[i].second;
    }
    throw std::runtime_error(message);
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
        modbus_close(serial_);
        throw std::runtime_error(
            name_ + ": cannot connect: "
            + (error == EWOULDBLOCK ? config_.device + " is in use by another program"
                                    : SystemMessage(error)));
    }
    ::ioctl(fd, TIOCEXCL);
    fd_ = fd;
}

void TLink::Drop()
{
    if (fd_ < 0)
        return;
    if (serial_)
        modbus_close(serial_);
    else
        ::close(fd_);
    fd_ = -1;
}

void TLink::Fail(const std::string &doing, const std::string &cause)
{
    throw std::runtime_error(name_ + ": " + doing + ": " + cause);
}

TAnswer TLink::ExchangeOnce(const TBytes &request, bool &heard)
{
    const auto timeout = std::chrono::milliseconds(config_.timeoutMs);
    if (config_.transport == TTransport::Tcp) {
        DropWaiting(fd_);
    } else {
        // What the line holds is no answer to this request; nor is what
        // comes while it falls silent: after an answer given up on, for as
        // long as that answer could still be on its way.
        ::tcflush(fd_, TCIFLUSH);
        const auto quiet = inDoubt_ ? timeout : SilentInterval(config_.baud);
        DrainUntilQuiet(fd_, quiet, TClock::now() + timeout);
    }
    inDoubt_ = false;
    const std::uint16_t transaction = ++transaction_;
    const auto deadline = TClock::now() + timeout;
    WriteAll(fd_, Framed(config_.transport, transaction, config_.unit, request), deadline);
    for (;;) {
        TBytes frame;
        std::optional<std::size_t> more;
        while ((more = MoreToRead(config_.transport, frame)) && *more > 0) {
            ReadMore(fd_, *more, frame, deadline);
            heard = true;
        }
        if (!more) {
            TAnswer garbled;
            garbled.fault = "the answer was not the one asked for (not a Modbus answer)";
            return garbled;
        }
        TAnswer answer = CheckAnswer(config_.transport, transaction, config_.unit, request, frame);
        // Another transaction's or another unit's frame: not this answer.
        if (!answer.foreign)
            return answer;
    }
}

TAnswer TLink::Exchange(const std::string &doing, const TBytes &request)
{
    for (int attempt = 0;; ++attempt) {
        Connect();
        const bool kept = !fresh_;
        fresh_ = false;
        bool heard = false;
        try {
            TAnswer answer = ExchangeOnce(request, heard);
            if (answer.fault.empty())
                return answer;
            // The line is out of step: over TCP the stream is made anew, over
            // RTU what follows is waited out before the next request.
            if (config_.transport == TTransport::Tcp)
                Drop();
            else
                inDoubt_ = true;
            Fail(doing, answer.fault);
        } catch (const TWireError &error) {
            if (config_.transport == TTransport::Tcp)
                Drop();
            else
                inDoubt_ = true;
            // A board that closes idle connections: its request never reached
            // it, and setting a coil or reading is the same done twice.
            if (error.kind == TWireError::Closed && kept && !heard && attempt == 0
                && config_.transport == TTransport::Tcp)
                continue;
            Fail(doing, WireCause(error, config_));
        }
    }
}

void TLink::WriteCoil(int address, bool on)
{
    const std::string doing = "writing coil " + std::to_string(address) + (on ? " on" : " off");
    const TAnswer answer = Exchange(doing, WriteCoilRequest(address, on));
    if (answer.exception)
        Fail(doing, ExceptionWords(*answer.exception));
}

bool TLink::ReadBit(const std::string &doing, bool coil, int address)
{
    const TAnswer answer = Exchange(doing, ReadBitRequest(coil, address));
    if (answer.exception)
        Fail(doing, ExceptionWords(*answer.exception));
    return answer.bit;
}

bool TLink::ReadCoil(int address)
{
    return ReadBit("reading coil " + std::to_string(address), true, address);
}

bool TLink::ReadDiscreteInput(int address)
{
    return ReadBit("reading discrete input " + std::to_string(address), false, address);
}

} // namespace modbus_driver
