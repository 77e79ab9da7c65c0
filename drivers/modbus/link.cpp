#include "link.h"

#include <modbus.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <cctype>
#include <stdexcept>
#include <system_error>

namespace modbus_driver {

namespace {

std::string DeviceName(const TConfig &config)
{
    const std::string unit = ", unit " + std::to_string(config.unit);
    if (config.transport == TTransport::Tcp)
        return "the Modbus device at " + config.host + ":" + std::to_string(config.port) + unit;
    return "the Modbus device on " + config.device + unit;
}

std::string SystemMessage(int error)
{
    std::string text = std::generic_category().message(error);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// A Modbus exception, the device's own refusal, in words.
std::string ExceptionWords(int code)
{
    const auto named = [code](const char *words, const char *name) {
        return std::string(words) + " (Modbus exception " + std::to_string(code) + ", " + name + ")";
    };
    switch (code) {
    case MODBUS_EXCEPTION_ILLEGAL_FUNCTION:
        return named("the device does not support this request", "illegal function");
    case MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS:
        return named("the address is beyond the device's data", "illegal data address");
    case MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE:
        return named("the device refused the value", "illegal data value");
    case MODBUS_EXCEPTION_SLAVE_OR_SERVER_FAILURE:
        return named("the device failed while doing it", "server device failure");
    case MODBUS_EXCEPTION_ACKNOWLEDGE:
        return named("the device accepted it but will take long", "acknowledge");
    case MODBUS_EXCEPTION_SLAVE_OR_SERVER_BUSY:
        return named("the device is busy", "server device busy");
    case MODBUS_EXCEPTION_NEGATIVE_ACKNOWLEDGE:
        return named("the device cannot do it", "negative acknowledge");
    case MODBUS_EXCEPTION_MEMORY_PARITY:
        return named("the device's memory failed a parity check", "memory parity error");
    case MODBUS_EXCEPTION_GATEWAY_PATH:
        return named("the gateway has no path to the unit", "gateway path unavailable");
    case MODBUS_EXCEPTION_GATEWAY_TARGET:
        return named("the unit behind the gateway did not answer", "gateway target device failed to respond");
    default:
        return named("the device refused it", "unknown exception");
    }
}

bool IsModbusException(int error)
{
    return error > MODBUS_ENOBASE && error < MODBUS_ENOBASE + MODBUS_EXCEPTION_MAX;
}

} // namespace

TLink::TLink(const TConfig &config) : config_(config), name_(DeviceName(config))
{
    if (config.transport == TTransport::Tcp) {
        const std::string port = std::to_string(config.port);
        context_ = modbus_new_tcp_pi(config.host.c_str(), port.c_str());
    } else {
        context_ = modbus_new_rtu(config.device.c_str(), config.baud, config.parity,
            config.dataBits, config.stopBits);
    }
    if (!context_)
        throw std::runtime_error(name_ + ": cannot be set up: " + SystemMessage(errno));
    modbus_set_slave(context_, config.unit);
    const auto ms = static_cast<uint32_t>(config.timeoutMs);
    // The connection, and each answer as a whole, within the timeout: with no
    // byte timeout, libmodbus waits for the rest of an answer only as long as
    // is left of the response timeout.
    modbus_set_response_timeout(context_, ms / 1000, ms % 1000 * 1000);
    modbus_set_byte_timeout(context_, 0, 0);
}

TLink::~TLink()
{
    Drop();
    modbus_free(context_);
}

void TLink::Connect()
{
    if (connected_)
        return;
    if (modbus_connect(context_) == -1) {
        const int error = errno;
        std::string cause;
        if (config_.transport == TTransport::Tcp) {
            addrinfo *found = nullptr;
            addrinfo hints{};
            hints.ai_socktype = SOCK_STREAM;
            const int lookup = getaddrinfo(config_.host.c_str(), nullptr, &hints, &found);
            if (found)
                freeaddrinfo(found);
            if (lookup != 0)
                cause = "the host \"" + config_.host + "\" cannot be found: " + gai_strerror(lookup);
            else if (error == ECONNREFUSED)
                cause = "the connection was refused: nothing listens on that port";
            else if (error == ETIMEDOUT || error == EINPROGRESS)
                cause = "no connection within " + std::to_string(config_.timeoutMs) + " ms";
            else
                cause = SystemMessage(error);
        } else if (error == EACCES) {
            cause = "permission denied: the user may not use the serial device (on Debian, join the group dialout)";
        } else {
            cause = SystemMessage(error);
        }
        // modbus_connect leaves no descriptor open when it fails.
        throw std::runtime_error(name_ + ": cannot connect: " + cause);
    }
    connected_ = true;
}

void TLink::Drop()
{
    if (connected_)
        modbus_close(context_);
    connected_ = false;
}

void TLink::Fail(const std::string &doing, int error)
{
    std::string cause;
    if (IsModbusException(error)) {
        cause = ExceptionWords(error - MODBUS_ENOBASE);
    } else {
        // Whatever else went wrong leaves the connection in doubt (a late
        // answer could be taken for the next one's), so it is made anew.
        Drop();
        switch (error) {
        case ETIMEDOUT:
            cause = "no answer within " + std::to_string(config_.timeoutMs) + " ms";
            break;
        case ECONNRESET:
        case EPIPE:
            cause = "the device closed the connection";
            break;
        case EMBBADCRC:
            cause = "the answer was garbled (bad checksum)";
            break;
        case EMBBADSLAVE:
            cause = "the answer came from another unit";
            break;
        case EMBBADDATA:
        case EMBBADEXC:
        case EMBUNKEXC:
        case EMBMDATA:
            cause = "the answer was not the one asked for (" + std::string(modbus_strerror(error)) + ")";
            break;
        default:
            cause = SystemMessage(error);
        }
    }
    throw std::runtime_error(name_ + ": " + doing + ": " + cause);
}

void TLink::WriteCoil(int address, bool on)
{
    Connect();
    if (modbus_write_bit(context_, address, on ? 1 : 0) == -1)
        Fail(std::string("writing coil ") + std::to_string(address) + (on ? " on" : " off"), errno);
}

bool TLink::ReadCoil(int address)
{
    Connect();
    uint8_t bit = 0;
    if (modbus_read_bits(context_, address, 1, &bit) == -1)
        Fail("reading coil " + std::to_string(address), errno);
    return bit != 0;
}

bool TLink::ReadDiscreteInput(int address)
{
    Connect();
    uint8_t bit = 0;
    if (modbus_read_input_bits(context_, address, 1, &bit) == -1)
        Fail("reading discrete input " + std::to_string(address), errno);
    return bit != 0;
}

} // namespace modbus_driver
