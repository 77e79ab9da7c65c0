#include "link.h"

#include "link_system.h"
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

// A host as it stands before ":port": an IPv6 address in brackets.
std::string HostAndPort(const std::string &host, int port)
{
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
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
    Connect(TClock::now() + std::chrono::milliseconds(config_.timeoutMs));
}

void TLink::Connect(TClock::time_point deadline)
{
    if (connected_)
        return;
    if (config_.transport == TTransport::Tcp)
        ConnectTcp(deadline);
    else
        ConnectSerial();
    fresh_ = true;
    // A line just opened may be in the middle of a frame.
    lastHeard_ = TClock::now();
    lastAnswer_ = doubtUntil_ = TClock::time_point();
}

// Each address the host has, in turn, all of them by the deadline.
void TLink::ConnectTcp(TClock::time_point deadline)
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

TAnswer TLink::ExchangeTcp(const TBytes &request, bool &heard, TClock::time_point deadline)
{
    DropWaiting(line_);
    const std::uint16_t transaction = ++transaction_;
    WriteAll(line_, Framed(config_.transport, transaction, config_.unit, request), deadline);
    for (;;) {
        TBytes frame;
        ReadMore(line_, *MoreToRead(frame), frame, deadline);
        heard = true;
        TAnswer garbled;
        // The header tells at once an answer of another protocol, or one of
        // no length a Modbus answer has.
        garbled.fault = TcpHeaderFault(frame);
        if (!garbled.fault.empty())
            return garbled;
        const std::optional<std::size_t> more = MoreToRead(frame);
        if (!more) {
            garbled.fault = "the answer was not the one asked for (not a Modbus answer)";
            return garbled;
        }
        ReadMore(line_, *more, frame, deadline);
        TAnswer answer = CheckAnswer(config_.transport, transaction, config_.unit, request, frame);
        // Another transaction's or another unit's frame: not this answer.
        if (!answer.foreign)
            return answer;
    }
}

// Before a request a serial line must be silent: for a frame's gap; after an
// answer, for the rest kept after one; after an answer given up on, until it
// can no longer come. What comes meanwhile is dropped.
void TLink::RestLine(TClock::time_point deadline)
{
    std::uint8_t buffer[256];
    TClock::time_point quietSince = lastHeard_;
    // Bytes that came while nobody listened came, for all the driver knows,
    // just now. A line that never stops is left at the deadline.
    while (
        TClock::now() < deadline && ReadSome(line_, buffer, sizeof buffer, TClock::now(), true) > 0)
        quietSince = TClock::now();
    // A timeout shorter than the rest itself does not cut it short; bytes
    // that go on coming do, at the deadline.
    const TClock::time_point rested = quietSince;
    for (;;) {
        const TClock::time_point until = std::max(
            {quietSince + timing_.frameGap, lastAnswer_ + timing_.answerRest, doubtUntil_});
        const TClock::time_point now = TClock::now();
        if (now >= until)
            break;
        if (now >= deadline && quietSince != rested)
            throw TWireError(TWireError::NeverQuiet, 0, "the line never fell silent");
        const TClock::time_point wait = quietSince != rested ? std::min(until, deadline) : until;
        if (ReadSome(line_, buffer, sizeof buffer, wait) > 0)
            quietSince = TClock::now();
    }
    lastHeard_ = quietSince;
}

TAnswer TLink::ExchangeRtu(const TBytes &request, TClock::time_point deadline)
{
    const auto timeout = std::chrono::milliseconds(config_.timeoutMs);
    RestLine(std::min(TClock::now() + timeout, deadline));
    const TBytes framed = Framed(config_.transport, 0, config_.unit, request);
    const TClock::time_point start = TClock::now();
    WriteAll(line_, framed, std::min(start + timeout, deadline));
    // The request has gone out once the line has carried its last character;
    // the system may have taken it long before.
    const TClock::time_point requestEnd
        = std::max(TClock::now(), start + timing_.character * static_cast<int>(framed.size()));
    lastHeard_ = requestEnd;
    const TClock::time_point answerDeadline = std::min(requestEnd + timeout, deadline);
    TRtuReceiver receiver(framed, timing_, requestEnd, facts_);
    bool silent = false; // the line has been silent for a frame's gap since its last byte
    for (;;) {
        std::uint8_t buffer[256];
        const TClock::time_point until
            = receiver.Empty() || silent
                  ? answerDeadline
                  : std::min(answerDeadline, receiver.LastByte() + timing_.frameGap);
        const std::size_t got = ReadSome(line_, buffer, sizeof buffer, until);
        const TClock::time_point now = TClock::now();
        if (got > 0) {
            receiver.Add(buffer, got, now);
            lastHeard_ = now;
        }
        silent = got == 0;
        const TRtuReceiver::TFound found = receiver.Find(now);
        facts_ = found.facts;
        if (found.answer) {
            lastAnswer_ = now;
            return *found.answer;
        }
        TAnswer none;
        if (found.garbled && silent) {
            none.fault = "the answer was garbled (bad checksum)";
            return none;
        }
        if (now >= answerDeadline) {
            if (found.echoed)
                none.fault = "only the request's own echo came back within "
                             + std::to_string(config_.timeoutMs)
                             + " ms: the line echoes what is sent, and no board answered";
            else
                throw TWireError(TWireError::TimedOut, 0, "no answer in time");
            return none;
        }
    }
}

TAnswer TLink::Exchange(const std::string &doing, const TBytes &request)
{
    const auto timeout = std::chrono::milliseconds(config_.timeoutMs);
    // The whole of one request's wait: the connection or the line's
    // silence, then the answer, a retry's included.
    const TClock::time_point deadline = TClock::now() + 2 * timeout;
    for (int attempt = 0;; ++attempt) {
        Connect(std::min(TClock::now() + timeout, deadline));
        const bool kept = !fresh_;
        fresh_ = false;
        bool heard = false;
        const bool tcp = config_.transport == TTransport::Tcp;
        try {
            TAnswer answer
                = tcp ? ExchangeTcp(request, heard, std::min(TClock::now() + timeout, deadline))
                      : ExchangeRtu(request, deadline);
            if (answer.fault.empty())
                return answer;
            // The line is out of step: over TCP the stream is made anew, over
            // RTU what follows is waited out before the next request.
            if (tcp)
                Drop();
            else
                doubtUntil_ = TClock::now() + timeout;
            Fail(doing, answer.fault);
        } catch (const TWireError &error) {
            // A serial device that went away is opened again by the next
            // request, which finds it if it came back.
            const bool gone
                = error.kind == TWireError::Closed
                  || (error.kind == TWireError::Failed && SerialDeviceGone(error.error));
            if (tcp || gone)
                Drop();
            else
                doubtUntil_ = TClock::now() + timeout;
            // A board that closes idle connections: its request never reached
            // it, and setting a coil or reading is the same done twice.
            if (tcp && error.kind == TWireError::Closed && kept && !heard && attempt == 0
                && TClock::now() < deadline)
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
