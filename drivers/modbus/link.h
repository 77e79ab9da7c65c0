#pragma once

#include "config.h"
#include "frame.h"
#include "rtu.h"
#include "wire.h"

#include <cstdint>
#include <string>

struct _modbus;

namespace modbus_driver {

// The configured device and the connection to it, made when first needed.
// Each request is framed and its answer checked here, whole: an answer that
// does not answer it (another transaction's, a stale one, a wrong echo) is
// never taken for it. Before each request what is waiting on the line is
// dropped. A kept TCP connection that turns out closed before any answer
// came is made anew and the request sent once more; a serial device that
// went away is opened again by the next request. One request waits at most
// twice `timeout_ms` in all (the connection, or the line's silence, then the
// answer). Every failure throws std::runtime_error naming the device, what
// was being done, and why.
class TLink
{
public:
    explicit TLink(const TConfig &config);
    ~TLink();
    TLink(const TLink &) = delete;
    TLink &operator=(const TLink &) = delete;

    // Connects now if not connected: setup's first contact with the device.
    void Connect();
    void Connect(TClock::time_point deadline);
    void WriteCoil(int address, bool on);
    bool ReadCoil(int address);
    bool ReadDiscreteInput(int address);

private:
    // Each system's own: the connection made and ended, and what a serial
    // line holds dropped.
    void ConnectTcp(TClock::time_point deadline);
    void ConnectSerial();
    void Drop();
    TAnswer Exchange(const std::string &doing, const TBytes &request);
    TAnswer ExchangeTcp(const TBytes &request, bool &heard, TClock::time_point deadline);
    TAnswer ExchangeRtu(const TBytes &request, TClock::time_point deadline);
    void RestLine(TClock::time_point deadline);
    bool ReadBit(const std::string &doing, bool coil, int address);
    [[noreturn]] void Fail(const std::string &doing, const std::string &cause);

    TConfig config_;
    std::string name_;
#ifdef _WIN32
    bool winsock_ = false; // Winsock started, for a TCP link's life
#else
    _modbus *serial_ = nullptr; // the serial line, as libmodbus opens and sets it
#endif
    TLineHandle line_{};
    bool connected_ = false;
    bool fresh_ = false; // connected for the request being made
    std::uint16_t transaction_ = 0;
    // Over RTU: the line's timing, and what it was last heard to do.
    TRtuTiming timing_;
    TClock::time_point lastHeard_{}; // its last byte, or the last request's
    TClock::time_point lastAnswer_{}; // the last answer's end
    TClock::time_point doubtUntil_{}; // an answer given up on may still come until then
    TRtuLineFacts facts_; // what it was heard to do
};

} // namespace modbus_driver
