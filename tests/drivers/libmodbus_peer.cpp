/*
 * Runs the libmodbus server program as a child process and turns each call into one command line
 * and one answer line. The constructor waits up to 10 for the server's ready line, so an object
 * that exists has a server already serving.
 */
#include "tests/drivers/libmodbus_peer.h"

#include <stdexcept>
#include <string>

TLibmodbusServer::TLibmodbusServer(const std::vector<std::string> &command)
    : child_(std::make_unique<TChild>(command))
{
    const std::string ready = child_->ReadLine(10);
    if (ready == "ready")
        return;
    if (!ready.starts_with("ready "))
        throw std::runtime_error("the libmodbus server said \"" + ready + "\"");
    // "ready 5020" gives 5020: the number starts after the six characters of "ready ". Over RTU
    // the bare "ready" returned earlier, leaving the port 0.
    port_ = std::stoi(ready.substr(6));
}

TLibmodbusServer TLibmodbusServer::Tcp()
{
    return TLibmodbusServer({LIBMODBUS_SERVER, "tcp"});
}

TLibmodbusServer TLibmodbusServer::Rtu(const std::filesystem::path &device, int baud)
{
    return TLibmodbusServer({LIBMODBUS_SERVER, "rtu", device.string(), std::to_string(baud)});
}

bool TLibmodbusServer::Coil(int address)
{
    const std::string answer = child_->Ask("coil " + std::to_string(address));
    // An address past 20 is answered with an error line, which must not pass for a coil that is
    // off.
    if (answer != "0" && answer != "1")
        throw std::runtime_error("the libmodbus server answered \"" + answer + "\"");
    return answer == "1";
}

void TLibmodbusServer::SetInput(int address, bool on)
{
    const std::string command = "input " + std::to_string(address) + (on ? " 1" : " 0");
    const std::string answer = child_->Ask(command);
    if (answer != "ok")
        throw std::runtime_error("the libmodbus server answered \"" + answer + "\" to " + command);
}

int TLibmodbusServer::Requests()
{
    return std::stoi(child_->Ask("requests"));
}
