// The Modbus tests' peers, checked once before any test runs: a missing
// program is named with its Debian package, instead of each test waiting for
// a peer that cannot start.

#include <gtest/gtest.h>

#include <string>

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
        // Looked for where Debian installs them: starting Python for it in
        // every test process would cost each test a fraction of a second.
        bool modules = access("/usr/bin/python3", X_OK) == 0;
        for (const char *module : {"pymodbus", "serial", "serial_asyncio"}) {
            const std::string init
                = std::string("/usr/lib/python3/dist-packages/") + module + "/__init__.py";
            modules = modules && access(init.c_str(), R_OK) == 0;
        }
        if (!modules) {
            FAIL() << "Debian's pymodbus server cannot run: install python3-pymodbus, "
                      "python3-serial and python3-serial-asyncio (scripts/deps test does)";
        }
    }
};
[[maybe_unused]] ::testing::Environment *const peersInstalled
    = ::testing::AddGlobalTestEnvironment(new TPeersInstalled);

} // namespace
