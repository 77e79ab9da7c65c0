#pragma once

#include <filesystem>
#include <string>

namespace modbus_driver {

enum class TTransport { Tcp, Rtu };
enum class TInputTable { DiscreteInputs, Coils };

// What modbus.conf says, every key given its default when the file leaves it out.
struct TConfig {
    TTransport transport = TTransport::Tcp;
    std::string host; // an IPv6 address without the brackets it may be written in
    int port = 502;
    std::string device;
    int baud = 9600;
    char parity = 'N';
    int dataBits = 8;
    int stopBits = 1;
    int unit = 1;
    int timeoutMs = 500;
    int firstCoil = 0;
    int firstInput = 0;
    TInputTable inputs = TInputTable::DiscreteInputs;
};

// The file the driver reads: $QUORVEL_MODBUS_CONFIG, else the user's
// quorvel-demo/modbus.conf in $XDG_CONFIG_HOME (~/.config), else the system's
// in /etc; on Windows %QUORVEL_MODBUS_CONFIG%, else the user's
// quorvel-demo\modbus.conf in %APPDATA%, else modbus.conf beside the program.
// Throws, naming every place looked at, when none is there.
std::filesystem::path FindConfigFile();

// Reads `file`; throws std::runtime_error naming the file, the line and the fault.
TConfig ReadConfigFile(const std::filesystem::path &file);

} // namespace modbus_driver
