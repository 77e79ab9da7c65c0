#pragma once

// What the Modbus driver's tests share: the driver, bound as the panel binds
// it, and a configuration file of each test's own.

#include "device/driver_binding.h"
#include "tests/drivers/modbus_peers.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

inline const TDriverLibrary &Driver()
{
    static const TDriverBinding driver = BindDriverFile(MODBUS_DRIVER);
    return driver.entries;
}

// The message of the exception `call` throws, or a failure when it throws none.
inline std::string Failure(const std::function<void()> &call)
{
    try {
        call();
    } catch (const std::exception &error) {
        return error.what();
    }
    ADD_FAILURE() << "no exception was thrown";
    return {};
}

inline double SecondsOf(const std::function<void()> &call)
{
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class ModbusDriver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        unsetenv("XDG_CONFIG_HOME");
        config = folder.path() / "modbus.conf";
        setenv("QUORVEL_MODBUS_CONFIG", config.c_str(), 1);
    }

    void WriteConfig(const std::string &text) { std::ofstream(config) << text; }

    std::string TcpConfig(int port, const std::string &more = "")
    {
        return "# a board on the loopback\ntransport = tcp\nhost = 127.0.0.1\nport = "
               + std::to_string(port) + "\n" + more;
    }

    std::string RtuConfig(const TSerialPair &pair, const std::string &more = "")
    {
        return "transport = rtu\ndevice = " + pair.driverEnd.string()
               + "\nbaud = 9600\nparity = N\ndata_bits = 8\nstop_bits = 1\n" + more;
    }

    void CallSetup() { Driver().setup(888, 10); }

    TempFolder folder;
    std::filesystem::path config;
};
