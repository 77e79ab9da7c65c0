// The Modbus driver over a serial line that carries one character per
// character time, as a real RS-485 line or USB adapter does, and that does
// what real lines and boards do: answers in pieces, late copies, an adapter's
// echo, noise and other units' frames, a device pulled out and plugged back.
// The board behind it is the misbehaving server, serving well.

#include "tests/drivers/modbus_fixture.h"
#include "tests/drivers/modbus_peers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using ::testing::HasSubstr;

namespace {

class ModbusLine : public ModbusDriver
{
protected:
    // A line at `baud` with the board behind it (or none), and the driver
    // set up on it.
    void Serve(int baud, int timeoutMs = 1000, bool board = true)
    {
        line.emplace(folder.path(), baud, board);
        if (board)
            server.emplace(TMisbehavingServer::Rtu(line->serverEnd));
        WriteConfig("transport = rtu\ndevice = " + line->driverEnd.string() + "\nbaud = "
                    + std::to_string(baud) + "\ntimeout_ms = " + std::to_string(timeoutMs) + "\n");
        CallSetup();
    }

    // Inputs 1 to 8 wired as outputs 1 to 8 are switched: the board's
    // discrete inputs read its coils.
    void SwitchAndReadEight(const std::string &pattern)
    {
        for (int n = 1; n <= 8; ++n) {
            if (pattern[n - 1] == '1')
                Driver().open(n);
            else
                Driver().close(n);
        }
        std::string read;
        for (int n = 1; n <= 8; ++n)
            read += Driver().readin(n) ? '1' : '0';
        EXPECT_EQ(read, pattern);
    }

    std::optional<TPacedLine> line;
    std::optional<TMisbehavingServer> server;
};

class AtEachSpeed : public ModbusLine, public ::testing::WithParamInterface<int>
{};

} // namespace

// A line delivers an answer a character at a time, in pieces a USB adapter
// cuts where it likes: none of it is the device gone.
TEST_P(AtEachSpeed, AnswersInPiecesAreTakenWhole)
{
    Serve(GetParam());
    line->Do("split");
    Driver().open(3);
    EXPECT_TRUE(server->Coil(2));
    EXPECT_EQ(Driver().readin(3), 1);
    EXPECT_EQ(Driver().readin(4), 0);
    Driver().close(3);
    EXPECT_FALSE(server->Coil(2));
    EXPECT_EQ(server->Requests(), 4) << "a request was sent more than once";
}

// Before a request goes, the line has been silent for 3.5 characters; what
// it held, noise or another unit's frame, is no part of the answer.
TEST_P(AtEachSpeed, NoiseAndOtherUnitsFramesBeforeTheAnswerArePassedOver)
{
    Serve(GetParam());
    for (const char *fault : {"foreign 4", "noise 3 5", "split, foreign 4"}) {
        SCOPED_TRACE(fault);
        line->Do(fault);
        Driver().open(2);
        EXPECT_EQ(Driver().readin(2), 1);
        Driver().close(2);
        EXPECT_EQ(Driver().readin(2), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Bauds, AtEachSpeed, ::testing::Values(9600, 1200),
    [](const ::testing::TestParamInfo<int> &info) { return std::to_string(info.param); });

// A board that sends each answer a second time, a few milliseconds later:
// the copy is never taken for the next command's answer.
TEST_F(ModbusLine, ALateCopyIsNeverTheNextAnswer)
{
    Serve(9600);
    for (const char *fault : {"late 3", "late 6", "late 10", "late 20", "split, late 10"}) {
        SCOPED_TRACE(fault);
        line->Do(fault);
        SwitchAndReadEight("01001100");
        SwitchAndReadEight("10110011");
    }
}

TEST_F(ModbusLine, ALateCopyIsNeverTheNextAnswerAt19200)
{
    Serve(19200);
    line->Do("late 10");
    SwitchAndReadEight("01001100");
    SwitchAndReadEight("10110011");
}

// An adapter that echoes what it sends: its echo is not the board's answer,
// which is taken after it; with no board, the message says what happened.
TEST_F(ModbusLine, AnAdaptersEchoIsNotTheBoardsAnswer)
{
    Serve(9600);
    line->Do("echo");
    Driver().open(5);
    EXPECT_TRUE(server->Coil(4));
    EXPECT_EQ(Driver().readin(5), 1);
    Driver().close(5);
    EXPECT_EQ(Driver().readin(5), 0);
}

// At 1200 baud, where an echo takes 67 ms to come back: no read of it can be
// late enough, on a busy machine, to take it all in one piece, which would
// hide when it began.
TEST_F(ModbusLine, ALineThatOnlyEchoesIsNoBoard)
{
    Serve(1200, 300, false);
    line->Do("echo");
    const std::string echoOnly = "only the request's own echo came back within 300 ms: the line "
                                 "echoes what is sent, and no board answered";
    for (const auto &call : std::vector<std::function<void()>>{[] { Driver().open(1); },
             [] { Driver().close(7); }, [] { Driver().open(21); }, [] { Driver().readin(1); }}) {
        EXPECT_THAT(Failure(call), HasSubstr(echoOnly));
    }
}

// Pulled out and plugged back at the same path: the next command after the
// device is back opens it again.
TEST_F(ModbusLine, ASerialDeviceThatComesBackIsOpenedAgain)
{
    Serve(9600);
    Driver().open(1);
    line->Unplug();
    EXPECT_THAT(Failure([] { Driver().readin(1); }),
        HasSubstr("reading discrete input 0: the serial device is gone"));
    EXPECT_THAT(Failure([] { Driver().readin(1); }), HasSubstr("cannot connect"));
    line->Replug();
    const double seconds = SecondsOf([] { EXPECT_EQ(Driver().readin(1), 1); });
    EXPECT_LT(seconds, 2 * 1.0);
    Driver().close(1);
    EXPECT_FALSE(server->Coil(0));
}

// No answer, then a stray byte while the line must fall silent, then an
// answer just inside the timeout: the click still waits no more than twice
// the timeout, and the request's own time on the line.
TEST_F(ModbusLine, OneClickWaitsAtMostTwiceTheTimeout)
{
    Serve(9600, 1000);
    line->Do("drop, stray 1200");
    EXPECT_THAT(Failure([] { Driver().open(1); }),
        HasSubstr("writing coil 0 on: no answer within 1000 ms"));
    line->Do("delay 950");
    std::string said;
    const double seconds = SecondsOf([&] {
        try {
            Driver().open(2);
        } catch (const std::exception &error) {
            said = error.what();
        }
    });
    const double requestOnTheLine = 8 * 10 / 9600.0;
    EXPECT_LT(seconds, 2 * 1.0 + requestOnTheLine + 0.1) << said;
}
