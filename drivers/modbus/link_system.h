#pragma once

// What the link's common part (link.cpp) and each system's own
// (link_posix.cpp, link_windows.cpp) take from each other.

#include "config.h"
#include "wire.h"

#include <string>

struct addrinfo;

namespace modbus_driver {

// The device as the driver's messages name it, with its unit.
std::string DeviceName(const TConfig &config);

// The words for a system's error code, as the driver's messages use them:
// errno's, or on Windows Winsock's and the system's.
std::string SystemMessage(int error);

// Whether a serial line's failure with that code says the device is gone.
bool SerialDeviceGone(int error);

// Connects to one address by `deadline`: true, with the line, or false,
// with the cause in words.
bool ConnectTo(const addrinfo &address, TClock::time_point deadline, int timeoutMs,
    TLineHandle &line, std::string &cause);

// Why a connection failed with the system's code `error`, of which
// `refused` and `timedOut` are the codes for those two, in words.
std::string ConnectCause(int error, int refused, int timedOut, int timeoutMs);

// A failed host name lookup's cause in words.
std::string LookupMessage(int code);

} // namespace modbus_driver
