#include "session.h"

#include "config.h"
#include "link.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace modbus_driver {

namespace {

// The panel calls the entries from its one thread only.
struct TSession {
    TConfig config;
    std::unique_ptr<TLink> link;
    // Why setup found no usable configuration, for every later command to say.
    std::string fault = "setup was not called";
};

TSession &Session()
{
    static TSession session;
    return session;
}

TLink &LinkFor(const std::string &call)
{
    TSession &session = Session();
    if (!session.link)
        throw std::runtime_error(call + ": the Modbus driver cannot run: " + session.fault);
    return *session.link;
}

// The board's address of number `number` (counting from 1) in a table that
// starts at `first`, or an exception when it lies outside Modbus's 0 to 65535.
int Address(const std::string &call, const char *what, std::int32_t number, int first)
{
    const long long address = static_cast<long long>(first) + number - 1;
    if (number < 1)
        throw std::runtime_error(
            call + ": there is no " + what + " " + std::to_string(number) + ": they count from 1");
    if (address > 65535) {
        throw std::runtime_error(call + ": there is no " + what + " " + std::to_string(number)
                                 + ": it would be at Modbus address " + std::to_string(address)
                                 + ", beyond the last, 65535");
    }
    return static_cast<int>(address);
}

// Runs `request`, putting the call's name before the message of its failure.
template <typename Request>
auto Named(const std::string &call, Request request)
{
    try {
        return request();
    } catch (const std::runtime_error &error) {
        throw std::runtime_error(call + ": " + error.what());
    }
}

} // namespace

void Setup()
{
    TSession &session = Session();
    session.link.reset();
    try {
        session.config = ReadConfigFile(FindConfigFile());
    } catch (const std::runtime_error &error) {
        session.fault = std::string("its configuration could not be read: ") + error.what();
        throw;
    }
    try {
        session.link = std::make_unique<TLink>(session.config);
    } catch (const std::runtime_error &error) {
        session.fault = error.what();
        throw;
    }
    Named("setup", [&] { session.link->Connect(); });
}

void Switch(std::int32_t output, bool on)
{
    const std::string call = std::string(on ? "open(" : "close(") + std::to_string(output) + ")";
    TLink &link = LinkFor(call);
    const int coil = Address(call, "output", output, Session().config.firstCoil);
    Named(call, [&] { link.WriteCoil(coil, on); });
}

std::uint8_t Read(std::int32_t input)
{
    const std::string call = "readin(" + std::to_string(input) + ")";
    TLink &link = LinkFor(call);
    const TConfig &config = Session().config;
    const int address = Address(call, "input", input, config.firstInput);
    return Named(call,
               [&] {
                   return config.inputs == TInputTable::Coils ? link.ReadCoil(address)
                                                              : link.ReadDiscreteInput(address);
               })
               ? 1
               : 0;
}

} // namespace modbus_driver
