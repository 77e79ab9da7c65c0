// The Modbus tests' peers, checked once before any test runs: a missing
// program is named with its Debian package, instead of each test waiting for
// a peer that cannot start.

#include <gtest/gtest.h>

#include <cstdlib>

#include <unistd.h>

namespace {

class TPeersInstalled : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (access("/usr/bin/socat", X_OK) != 0)
            FAIL() << "socat is not installed: install Debian's package socat "
                      "(scripts/deps test does)";
        const int status = std::system(
            "/usr/bin/python3 -c 'import pymodbus, serial, serial_asyncio' 2>/dev/null");
        if (status != 0) {
            FAIL() << "Debian's pymodbus server cannot run: install python3-pymodbus, "
                      "python3-serial and python3-serial-asyncio (scripts/deps test does)";
        }
    }
};
[[maybe_unused]] ::testing::Environment *const peersInstalled
    = ::testing::AddGlobalTestEnvironment(new TPeersInstalled);

} // namespace
