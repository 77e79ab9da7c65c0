#include "link.h"

#include "wire.h"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#endif

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace modbus_driver {

namespace {

// The quiet that ends a frame on a serial line: 3.5 characters of 11 bits,
// and never less than 2 ms, which a USB adapter needs.
std::chrono::milliseconds SilentInterval(int baud)
{
    return std::chrono::milliseconds(std::max(2, 1 + 3500 * 11 / baud));
}

std::string AddressOf(const addrinfo &address, int port)
{
    char text[NI_MAXHOST] = "?";
    ::getnameinfo(address.ai_addr, static_cast<socklen_t>(address.ai_addrlen), text, sizeof text,
        nullptr, 0, NI_NUMERICHOST);
    return HostAndPort(text, port);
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
        if (config.transport == TTransport::Rtu && SerialDeviceGone(error.error))
            return "the serial device is gone (" + SystemMessage(error.error)
                   + "): was it unplugged?";
        return SystemMessage(error.error);
    }
    return error.what();
}

} // namespace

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

std::string ConnectCause(int error, int refused, int timedOut, int timeoutMs)
{
    if (error == refused)
        return "the connection was refused: nothing listens on that port";
    if (error == timedOut)
        return "no connection within " + std::to_string(timeoutMs) + " ms";
    return SystemMessage(error);
}

void TLink::Connect()
{
    if (connected_)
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
                                 + "\" cannot be found: " + LookupMessage(lookup));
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
        } else if (ConnectTo(*address, deadline, config_.timeoutMs, line_, cause)) {
            connected_ = true;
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

void TLink::Fail(const std::string &doing, const std::string &cause)
{
    throw std::runtime_error(name_ + ": " + doing + ": " + cause);
}

TAnswer TLink::ExchangeOnce(const TBytes &request, bool &heard)
{
    const auto timeout = std::chrono::milliseconds(config_.timeoutMs);
    if (config_.transport == TTransport::Tcp) {
        DropWaiting(line_);
    } else {
        // What the line holds is no answer to this request; nor is what
        // comes while it falls silent: after an answer given up on, for as
        // long as that answer could still be on its way.
        FlushSerialInput();
        const auto quiet = inDoubt_ ? timeout : SilentInterval(config_.baud);
        DrainUntilQuiet(line_, quiet, TClock::now() + timeout);
    }
    inDoubt_ = false;
    const std::uint16_t transaction = ++transaction_;
    const auto deadline = TClock::now() + timeout;
    WriteAll(line_, Framed(config_.transport, transaction, config_.unit, request), deadline);
    for (;;) {
        TBytes frame;
        std::optional<std::size_t> more;
        while ((more = MoreToRead(config_.transport, frame)) && *more > 0) {
            ReadMore(line_, *more, frame, deadline);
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
