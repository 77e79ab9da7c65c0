// The Modbus driver against a server on libmodbus, neither ours nor pymodbus,
// over TCP (127.0.0.1) and over RTU on a serial line paced as a real one at
// 9600 baud: each output switches its own coil and no other, each input
// reads as the server holds it.

#include "tests/drivers/libmodbus_peer.h"
#include "tests/drivers/modbus_fixture.h"
#include "tests/drivers/modbus_peers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kOutputs = 21;
constexpr int kInputs = 16;

// The libmodbus server over RTU (GetParam()) or TCP, and the driver set up on it.
class AgreesWithLibmodbus : public ModbusDriver, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        ModbusDriver::SetUp();
        if (GetParam()) {
            line.emplace(folder.path(), 9600);
            server.emplace(TLibmodbusServer::Rtu(line->serverEnd, 9600));
            WriteConfig("transport = rtu\ndevice = " + line->driverEnd.string()
                        + "\nbaud = 9600\nparity = N\ndata_bits = 8\nstop_bits = 1\n"
                          "timeout_ms = 1000\n");
        } else {
            server.emplace(TLibmodbusServer::Tcp());
            WriteConfig(TcpConfig(server->Port(), "timeout_ms = 1000\n"));
        }
        CallSetup();
    }

    // The server's coils 0 to 20, '1' for each that is on.
    std::string Coils()
    {
        std::string held;
        for (int address = 0; address < kOutputs; ++address)
            held += server->Coil(address) ? '1' : '0';
        return held;
    }

    std::optional<TPacedLine> line;
    std::optional<TLibmodbusServer> server;
};

} // namespace

TEST_P(AgreesWithLibmodbus, EachOutputSwitchesItsOwnCoilAndNoOther)
{
    // All on one by one, then off, the odd ones first: each switch meets
    // neighbours on and neighbours off.
    std::vector<std::pair<int, bool>> steps;
    for (int n = 1; n <= kOutputs; ++n)
        steps.emplace_back(n, true);
    for (const int first : {1, 2})
        for (int n = first; n <= kOutputs; n += 2)
            steps.emplace_back(n, false);
    std::string expected(kOutputs, '0');
    for (const auto &[n, on] : steps) {
        SCOPED_TRACE((on ? "open(" : "close(") + std::to_string(n) + ")");
        if (on)
            Driver().open(n);
        else
            Driver().close(n);
        expected[n - 1] = on ? '1' : '0';
        EXPECT_EQ(Coils(), expected);
    }
    EXPECT_EQ(server->Requests(), static_cast<int>(steps.size()))
        << "a command did not take exactly one request";
}

TEST_P(AgreesWithLibmodbus, EachInputReadsAsTheServerHoldsIt)
{
    for (const bool everyThird : {true, false}) {
        SCOPED_TRACE(everyThird ? "inputs 3, 6, 9... on" : "all but inputs 3, 6, 9... on");
        std::string held, read;
        for (int n = 1; n <= kInputs; ++n) {
            const bool on = (n % 3 == 0) == everyThird;
            server->SetInput(n - 1, on);
            held += on ? '1' : '0';
        }
        for (int n = 1; n <= kInputs; ++n)
            read += std::to_string(Driver().readin(n));
        EXPECT_EQ(read, held);
    }
    EXPECT_EQ(server->Requests(), 2 * kInputs) << "a read did not take exactly one request";
}

INSTANTIATE_TEST_SUITE_P(Transports, AgreesWithLibmodbus, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Rtu" : "Tcp"; });
