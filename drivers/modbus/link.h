#pragma once

#include "config.h"

#include <string>

struct _modbus;

namespace modbus_driver {

// The configured device and the connection to it, made when first needed and
// dropped after any failure but a Modbus exception, so that the next request
// connects again. Every failure throws std::runtime_error naming the device,
// what was being done, and why it failed.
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

    // "the Modbus device at 192.168.1.50:502, unit 1", or "on /dev/ttyUSB0".
    const std::string &Name() const { return name_; }

private:
    void Drop();
    [[noreturn]] void Fail(const std::string &doing, int error);

    TConfig config_;
    std::string name_;
    _modbus *context_ = nullptr;
    bool connected_ = false;
};

} // namespace modbus_driver
