#pragma once

#include "config.h"
#include "frame.h"

#include <cstdint>
#include <string>

struct _modbus;

namespace modbus_driver {

// The configured device and the connection to it, made when first needed.
// Each request is framed and its answer checked here, whole: an answer that
// does not answer it (another transaction's, a stale one, a wrong echo) is
// never taken for it. Before each request what is waiting on the line is
// dropped. A kept TCP connection that turns out closed before any answer
// came is made anew and the request sent once more. Every failure throws
// std::runtime_error naming the device, what was being done, and why.
class TLink
{
public:
    explicit TLink(const TConfig &config);
    ~TLink();
    TLink(const TLink &) = delete;
    TLink &operator=(const TLink &) = delete;

    // Connects now if not connected: setup's first contact with the device.
    void Connect();
    void WriteCoil(int address, bool on);
    bool ReadCoil(int address);
    bool ReadDiscreteInput(int address);

private:
    void ConnectTcp();
    void ConnectSerial();
    TAnswer Exchange(const std::string &doing, const TBytes &request);
    TAnswer ExchangeOnce(const TBytes &request, bool &heard);
    bool ReadBit(const std::string &doing, bool coil, int address);
    void Drop();
    [[noreturn]] void Fail(const std::string &doing, const std::string &cause);

    TConfig config_;
    std::string name_;
    _modbus *serial_ = nullptr; // the serial line, as libmodbus opens and sets it
    int fd_ = -1;
    bool fresh_ = false; // connected for the request being made
    bool inDoubt_ = false; // over RTU: an answer given up on may still come
    std::uint16_t transaction_ = 0;
};

} // namespace modbus_driver
