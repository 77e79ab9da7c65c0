// The Modbus driver against a server of the tests' own that misbehaves as
// real devices do, over TCP (127.0.0.1) and RTU (a pair of pseudo-terminals):
// an answer the driver cannot trust is a failure, never a result.

#include "tests/drivers/modbus_fixture.h"
#include "tests/drivers/modbus_peers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using ::testing::HasSubstr;

namespace {

void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

class ModbusFaults : public ModbusDriver
{
protected:
    // The misbehaving server over the transport, and the driver set up on it.
    TMisbehavingServer &Serve(bool rtu, const std::string &more = "timeout_ms = 300\n")
    {
        if (rtu) {
            pair.emplace(folder.path());
            server.emplace(TMisbehavingServer::Rtu(pair->serverEnd));
            WriteConfig(RtuConfig(*pair, more));
        } else {
            server.emplace(TMisbehavingServer::Tcp());
            WriteConfig(TcpConfig(server->Port(), more));
        }
        CallSetup();
        return *server;
    }

    std::optional<TSerialPair> pair;
    std::optional<TMisbehavingServer> server;
};

class OverBoth : public ModbusFaults, public ::testing::WithParamInterface<bool>
{};

} // namespace

// An answer that comes after its request gave up is no answer to the next.
TEST_F(ModbusFaults, ALateAnswerIsNeverTakenForTheNextOverRtu)
{
    TMisbehavingServer &board = Serve(true);
    Driver().open(1);
    board.Do("late 450");
    EXPECT_THAT(Failure([] { Driver().readin(1); }),
        HasSubstr("reading discrete input 0: no answer within 300 ms"));
    Pause(100);
    EXPECT_EQ(Driver().readin(2), 0) << "input 1's late answer was taken for input 2's";
    EXPECT_EQ(Driver().readin(1), 1);
    EXPECT_EQ(Driver().readin(2), 0);
}

TEST_P(OverBoth, AnAnswerSentTwiceIsTakenOnce)
{
    TMisbehavingServer &board = Serve(GetParam());
    board.Do("twice");
    Driver().open(2);
    EXPECT_TRUE(board.Coil(1));
    board.Do("well");
    EXPECT_EQ(Driver().readin(2), 1);
    EXPECT_EQ(Driver().readin(1), 0);
    EXPECT_EQ(Driver().readin(2), 1);
}

// The echo of a write that is not the request: the coil may not be switched.
TEST_P(OverBoth, AWriteIsDoneOnlyWhenItsEchoIsTheRequest)
{
    TMisbehavingServer &board = Serve(GetParam());
    const std::vector<std::pair<std::string, std::string>> echoes = {
        {"echo-address",
            "writing coil 0 on: the device did not confirm the write: its answer says coil 1 on"},
        {"echo-value 0x0000",
            "writing coil 0 on: the device did not confirm the write: its answer says coil 0 off"},
        {"echo-value 0x1234", "its answer says coil 0 to 0x1234, which is neither on nor off"},
    };
    for (const auto &[fault, message] : echoes) {
        SCOPED_TRACE(fault);
        board.Do(fault);
        EXPECT_THAT(Failure([] { Driver().open(1); }), HasSubstr(message));
    }
    board.Do("well");
    Driver().close(1);
    EXPECT_FALSE(board.Coil(0));
}

// Bytes of no request (trailing, a second answer, a forged answer to the next
// transaction) are dropped before the next request; each command stands alone.
TEST_F(ModbusFaults, BytesOfNoRequestAreDroppedOverTcp)
{
    TMisbehavingServer &board = Serve(false);
    for (const char *fault : {"trailing", "twice", "forge-next"}) {
        SCOPED_TRACE(fault);
        board.Do(fault);
        Driver().open(1);
        EXPECT_EQ(Driver().readin(2), 0);
        EXPECT_EQ(Driver().readin(1), 1);
        Driver().close(1);
        EXPECT_EQ(Driver().readin(1), 0);
        EXPECT_EQ(Driver().readin(2), 0);
    }
}

// Each field of a TCP answer's header is checked against the request.
TEST_F(ModbusFaults, AnAnswerWithAWrongHeaderIsRefusedOverTcp)
{
    TMisbehavingServer &board = Serve(false);
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"unit 1", "no answer within 300 ms"}, // another unit's answer is not this one
        {"protocol 1", "the answer was not Modbus TCP (protocol 1)"},
        {"protocol 256", "the answer was not Modbus TCP (protocol 256)"},
        // Said once the header has come, without waiting for what it claims.
        {"header-only 1", "the answer was not Modbus TCP (protocol 1)"},
        {"length 0", "the answer was not the one asked for (not a Modbus answer)"},
        {"length 1", "the answer was not the one asked for (not a Modbus answer)"},
        {"length 300", "the answer was not the one asked for (not a Modbus answer)"},
        {"exception-of 1",
            "the answer was not the one asked for (function 0x81 in answer to 0x02)"},
    };
    for (const auto &[fault, message] : headers) {
        SCOPED_TRACE(fault);
        board.Do(fault);
        std::string said;
        const double seconds = SecondsOf([&] { said = Failure([] { Driver().readin(1); }); });
        EXPECT_THAT(said, HasSubstr("reading discrete input 0: " + message));
        EXPECT_LT(seconds, 0.3 + 0.25);
    }
    board.Do("well");
    EXPECT_EQ(Driver().readin(1), 0);
}

// A refusal is the device's answer: the connection stays, and the message
// names the code the device sent.
TEST_P(OverBoth, ARefusalOfAnyCodeIsNamedAndKeepsTheConnection)
{
    TMisbehavingServer &board = Serve(GetParam());
    Driver().open(1);
    const int descriptors = OpenDescriptors();
    for (const int code : {0, 9, 12, 13, 255}) {
        SCOPED_TRACE(code);
        board.Do("exception " + std::to_string(code));
        EXPECT_THAT(Failure([] { Driver().close(1); }),
            HasSubstr("writing coil 0 off: the device refused it (Modbus exception "
                      + std::to_string(code) + ", a code Modbus does not define)"));
    }
    board.Do("exception 6");
    EXPECT_THAT(
        Failure([] { Driver().readin(1); }), HasSubstr("the device is busy (Modbus exception 6"));
    EXPECT_EQ(OpenDescriptors(), descriptors) << "a refusal dropped the connection";
    board.Do("well");
    EXPECT_EQ(Driver().readin(1), 1);
}

INSTANTIATE_TEST_SUITE_P(Transports, OverBoth, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Rtu" : "Tcp"; });

// A board that closes a connection left idle: the command after the pause
// connects again and is carried out.
TEST_F(ModbusFaults, AConnectionTheBoardClosedWhileIdleIsMadeAnew)
{
    TMisbehavingServer &board = Serve(false);
    board.Do("close-idle 200");
    Driver().open(1);
    Pause(400);
    EXPECT_EQ(Driver().readin(1), 1);
    Pause(400);
    Driver().close(1);
    EXPECT_FALSE(board.Coil(0));
    EXPECT_EQ(board.Requests(), 3) << "a request was sent more than once";
}

// The new connection after a kept one found closed, and its answer, come out
// of the one request's bound: twice the timeout in all.
TEST_F(ModbusFaults, ARetryOnANewConnectionKeepsTheRequestsBound)
{
    TMisbehavingServer &board = Serve(false, "timeout_ms = 500\n");
    Driver().open(1);
    board.Do("close-after 450 900");
    std::string said;
    const double seconds = SecondsOf([&] { said = Failure([] { Driver().readin(1); }); });
    EXPECT_THAT(said, HasSubstr("reading discrete input 0: no answer within 500 ms"));
    EXPECT_GE(seconds, 0.95);
    EXPECT_LT(seconds, 1.0 + 0.15);
    board.Do("well");
    Pause(300); // the late answer, on the connection given up on
    EXPECT_EQ(Driver().readin(1), 1);
}

// One program at a time on a serial line.
TEST_F(ModbusFaults, ASerialDeviceInUseIsRefused)
{
    TSerialPair line(folder.path());
    TMisbehavingServer board = TMisbehavingServer::Rtu(line.serverEnd);
    WriteConfig(RtuConfig(line, "timeout_ms = 300\n"));
    const int other = ::open(line.driverEnd.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_THAT(Failure([&] { CallSetup(); }),
        HasSubstr("cannot connect: " + line.driverEnd.string() + " is in use by another program"));
    ::close(other);
    Driver().open(3);
    EXPECT_TRUE(board.Coil(2));
}

// A serial adapter unplugged while in use, and a device that is no serial
// line, in the words of a user of the board.
TEST_F(ModbusFaults, SaysWhenTheSerialDeviceIsGoneOrIsNone)
{
    Serve(true);
    Driver().open(1);
    pair.reset();
    EXPECT_THAT(Failure([] { Driver().readin(1); }),
        HasSubstr("reading discrete input 0: the serial device is gone"));
    const std::filesystem::path file = folder.path() / "not-a-tty";
    std::ofstream(file) << "";
    WriteConfig("transport = rtu\ndevice = " + file.string() + "\n");
    EXPECT_THAT(Failure([&] { CallSetup(); }),
        HasSubstr("cannot connect: " + file.string() + " is not a serial device"));
}

// An IPv6 address, as a user writes it beside its port.
TEST_F(ModbusFaults, NamesAnIpv6BoardWithItsAddressInBrackets)
{
    const int port = UnusedPort();
    WriteConfig(
        "transport = tcp\nhost = ::1\nport = " + std::to_string(port) + "\ntimeout_ms = 300\n");
    EXPECT_THAT(Failure([&] { CallSetup(); }),
        HasSubstr(
            "the Modbus device at [::1]:" + std::to_string(port) + ", unit 1: cannot connect"));
}

// Run only by own_resolver.sh, in a network of its own, where the name
// board.test has two addresses: 127.0.0.2, which does not answer, and
// 127.0.0.3, where nothing listens. The connection as a whole is bounded by
// the timeout, and each address's cause is named.
TEST_F(ModbusDriver, ConnectsToEachAddressOfANameWithinOneTimeout)
{
    TFullListener down("127.0.0.2");
    const std::string port = std::to_string(down.Port());
    WriteConfig("transport = tcp\nhost = board.test\nport = " + port + "\ntimeout_ms = 500\n");
    std::string message;
    const double seconds = SecondsOf([&] { message = Failure([&] { CallSetup(); }); });
    EXPECT_THAT(message,
        HasSubstr("the Modbus device at board.test:" + port + ", unit 1: cannot connect: 127.0.0.2:"
                  + port + ": no connection within 500 ms; 127.0.0.3:" + port
                  + ": no time was left to try it"));
    EXPECT_GE(seconds, 0.45);
    EXPECT_LT(seconds, 0.5 + 0.25);
}
