#pragma once

#include "tests/drivers/modbus_peers.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// A Modbus server on libmodbus (libmodbus_server.c), neither ours nor
// pymodbus: unit 1, coils 0 to 20 and discrete inputs 0 to 15, all off.
// Stopped, by its process id, when the object goes.
class TLibmodbusServer
{
public:
    // Over TCP on 127.0.0.1, a free port.
    static TLibmodbusServer Tcp();
    // Over RTU on the serial device `device`, 8N1 at `baud`.
    static TLibmodbusServer Rtu(const std::filesystem::path &device, int baud);

    int Port() const { return port_; }
    bool Coil(int address);
    void SetInput(int address, bool on);
    // How many requests to its unit it has taken.
    int Requests();

private:
    explicit TLibmodbusServer(const std::vector<std::string> &command);
    std::unique_ptr<TChild> child_;
    int port_ = 0;
};
