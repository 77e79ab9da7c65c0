// The Modbus driver, bound as the panel binds it, against Debian's pymodbus
// server over TCP (127.0.0.1) and RTU (a pair of pseudo-terminals).

#include "tests/drivers/modbus_fixture.h"
#include "tests/drivers/modbus_peers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using ::testing::HasSubstr;

// Outputs count from 1, so output 5 with first_coil = 100 is coil 100 + 5 - 1 = 104. Its
// neighbours 103 and 105 are checked to catch a count that is off by one, and the server holds
// unit 8 as well so that a request sent to the wrong unit would show.
TEST_F(ModbusDriver, SwitchesTheCoilsOfItsUnitFromFirstCoilOverTcp)
{
    TModbusServer server = TModbusServer::Tcp({7, 8});
    WriteConfig(TcpConfig(server.Port(), "unit = 7\nfirst_coil = 100\n"));
    CallSetup();
    Driver().open(5);
    EXPECT_TRUE(server.Coil(7, 104));
    EXPECT_FALSE(server.Coil(7, 103));
    EXPECT_FALSE(server.Coil(7, 105));
    EXPECT_FALSE(server.Coil(8, 104)) << "the other unit's coil was switched";
    Driver().close(5);
    EXPECT_FALSE(server.Coil(7, 104));
}

TEST_F(ModbusDriver, ReadsDiscreteInputsFromFirstInputOverTcp)
{
    TModbusServer server = TModbusServer::Tcp({7});
    WriteConfig(TcpConfig(server.Port(), "unit = 7\nfirst_input = 20\ninputs = discrete\n"));
    // Input 3 with first_input = 20 is at address 20 + 3 - 1 = 22. Input 2, at 21, stays off and
    // so shows an address one too high.
    server.SetInput(7, 22, true);
    server.SetCoil(7, 23, true); // a coil at input 4's address is not read
    CallSetup();
    EXPECT_EQ(Driver().readin(3), 1);
    EXPECT_EQ(Driver().readin(4), 0);
    EXPECT_EQ(Driver().readin(2), 0);
}

// With both first addresses at 10, output n and input n meet on the same coil, 10 + n - 1. What
// open(1) switches is therefore what readin(1) must read back, and coil 15 is input 6.
TEST_F(ModbusDriver, ReadsInputsFromTheCoilsWhenToldTo)
{
    TModbusServer server = TModbusServer::Tcp({2});
    WriteConfig(
        TcpConfig(server.Port(), "unit = 2\nfirst_coil = 10\nfirst_input = 10\ninputs = coils\n"));
    server.SetInput(2, 10, true); // a discrete input is not read
    CallSetup();
    EXPECT_EQ(Driver().readin(1), 0);
    Driver().open(1);
    EXPECT_EQ(Driver().readin(1), 1);
    server.SetCoil(2, 15, true);
    EXPECT_EQ(Driver().readin(6), 1);
}

TEST_F(ModbusDriver, SwitchesAndReadsOverRtu)
{
    // The pair is declared before the server, so it is made first and goes last: the server has
    // its end of the line for as long as it runs.
    TSerialPair pair(folder.path());
    TModbusServer server = TModbusServer::Rtu(pair.serverEnd, {5});
    // The configuration names no input table, so this also checks that discrete inputs are the
    // default. Output 2 is coil 30 + 2 - 1 = 31 and input 3 is discrete input 40 + 3 - 1 = 42.
    WriteConfig(
        RtuConfig(pair, "unit = 5\nfirst_coil = 30\nfirst_input = 40\ntimeout_ms = 1000\n"));
    CallSetup();
    Driver().open(2);
    EXPECT_TRUE(server.Coil(5, 31));
    server.SetInput(5, 42, true);
    EXPECT_EQ(Driver().readin(3), 1);
    EXPECT_EQ(Driver().readin(2), 0);
    Driver().close(2);
    EXPECT_FALSE(server.Coil(5, 31));
}

// A peer the driver meets and the configuration that points it there. What it
// holds lives until the row is done.
struct TPeer {
    // Holds a peer of whatever type the row needs. A shared_ptr<void> made from a typed one still
    // destroys the object as its own type. It is null where the row needs nobody at the other end.
    std::shared_ptr<void> keep;
    std::string config;
    std::string device; // as the driver's messages name it
};

// Each fault of the device, with the message that names it and the longest
// the failing call may take.
struct TDeviceFault {
    const char *name;
    // A function and not a ready peer, so that each server or listener starts when its row runs
    // and not while the table is being built.
    std::function<TPeer()> peer;
    std::function<void()> call;
    std::string message; // after the device's name
    // The loop adds 0.25 s to this. For a timeout of 0.3 s the limit is then 0.55 s, which still
    // fails a driver that waits through two timeouts, 0.6 s.
    double seconds;
};

// Each row starts its peer, points the configuration at it, runs setup and then times a single
// command. The command's message must hold the device's name directly followed by the row's
// message.
TEST_F(ModbusDriver, ReportsEachFaultOfTheDeviceWithinItsTimeout)
{
    const auto tcp
        = [](int port) { return "the Modbus device at 127.0.0.1:" + std::to_string(port); };
    const std::vector<TDeviceFault> faults = {
        {"no server",
            [&] {
                // Asked for once and kept, because the configuration and the expected message must
                // name the same port.
                const int port = UnusedPort();
                return TPeer{
                    nullptr, TcpConfig(port, "timeout_ms = 300\n"), tcp(port) + ", unit 1"};
            },
            [] { Driver().open(1); },
            ": cannot connect: the connection was refused: nothing listens on that port", 0.3},
        {"a listener that never answers",
            [&] {
                // The connection is made but no reply follows, so the fault is met while waiting
                // for the answer and not while connecting. With first_coil left at 0, output 3 is
                // coil 2.
                auto silent = std::make_shared<TSilentListener>();
                return TPeer{silent, TcpConfig(silent->Port(), "timeout_ms = 300\nunit = 9\n"),
                    tcp(silent->Port()) + ", unit 9"};
            },
            [] { Driver().open(3); }, ": writing coil 2 on: no answer within 300 ms", 0.3},
        {"a listener that never answers a read",
            [&] {
                // Input 2 with first_input = 7 is discrete input 7 + 2 - 1 = 8, the number the
                // message must give. The driver's messages name the Modbus address, not the number
                // the caller passed.
                auto silent = std::make_shared<TSilentListener>();
                return TPeer{silent,
                    TcpConfig(silent->Port(), "timeout_ms = 300\nfirst_input = 7\n"),
                    tcp(silent->Port()) + ", unit 1"};
            },
            [] { Driver().readin(2); }, ": reading discrete input 8: no answer within 300 ms", 0.3},
        {"an address beyond the server's data",
            [&] {
                // The server's last coil is 199, and output 11 from 190 is coil 200. The server
                // answers with an exception, so the limit of 0.5 s covers an exchange and not a
                // timeout.
                auto server = std::make_shared<TModbusServer>(TModbusServer::Tcp({1}));
                return TPeer{server, TcpConfig(server->Port(), "first_coil = 190\n"),
                    tcp(server->Port()) + ", unit 1"};
            },
            [] { Driver().open(11); },
            ": writing coil 200 on: the address is beyond the device's data (Modbus exception 2, "
            "illegal data address)",
            0.5},
        {"an input beyond the server's data",
            [&] {
                // Input 6 from 195 is address 200, again the first one beyond the data. Since
                // inputs = coils, the message has to say coil and not discrete input.
                auto server = std::make_shared<TModbusServer>(TModbusServer::Tcp({1}));
                return TPeer{server,
                    TcpConfig(server->Port(), "first_input = 195\ninputs = coils\n"),
                    tcp(server->Port()) + ", unit 1"};
            },
            [] { Driver().readin(6); },
            ": reading coil 200: the address is beyond the device's data (Modbus exception 2", 0.5},
        {"a wrong unit over RTU",
            [&] {
                // The order of the members matters: the pair is made before the server that opens
                // its end, and is destroyed after it.
                struct TSerialServer {
                    TSerialPair pair;
                    TModbusServer server;
                };
                // The server's path is spelled out because the pair has no name yet inside the
                // braces. It must stay the same as the path TSerialPair gives its server end.
                auto peer
                    = std::shared_ptr<TSerialServer>(new TSerialServer{TSerialPair(folder.path()),
                        TModbusServer::Rtu(folder.path() / "server-end", {5})});
                // The server is unit 5 and the request goes to unit 6. On a serial line a unit
                // keeps silent about requests for others, so a wrong unit shows as a timeout and
                // not as an exception.
                return TPeer{peer, RtuConfig(peer->pair, "unit = 6\ntimeout_ms = 300\n"),
                    "the Modbus device on " + peer->pair.driverEnd.string() + ", unit 6"};
            },
            [] { Driver().close(1); }, ": writing coil 0 off: no answer within 300 ms", 0.3},
        {"no serial device",
            [&] {
                // Nothing creates this path in the test's folder, so opening it fails at once. The
                // short limit of 0.1 s checks that no timeout is waited out first.
                const std::string device = (folder.path() / "ttyUSB9").string();
                return TPeer{nullptr, "transport = rtu\ndevice = " + device + "\n",
                    "the Modbus device on " + device + ", unit 1"};
            },
            [] { Driver().readin(1); }, ": cannot connect: no such file or directory", 0.1},
    };
    for (const TDeviceFault &fault : faults) {
        SCOPED_TRACE(fault.name);
        // Lives until the end of this pass of the loop, so the peer is there for both setup and
        // the command, and is gone before the next row starts its own.
        const TPeer peer = fault.peer();
        WriteConfig(peer.config);
        // Setup already fails in the rows where no connection can be made. That is let pass here,
        // because the row is about the command after it, which has to try again and report the
        // fault itself.
        try {
            CallSetup(); // connects, where the system takes the connection
        } catch (const std::exception &) {}
        std::string message;
        const double seconds = SecondsOf([&] { message = Failure(fault.call); });
        EXPECT_THAT(message, HasSubstr(peer.device + fault.message));
        // A margin for a loaded machine, well below a second timeout.
        EXPECT_LT(seconds, fault.seconds + 0.25) << "the call blocked beyond its timeout";
        // A timeout row must also have waited. The lower bound is 0.25 s and not 0.3 s, to leave
        // room for small differences between clocks. Rows that fail for another reason may return
        // as soon as they like.
        if (fault.message.find("no answer within 300 ms") != std::string::npos) {
            EXPECT_GE(seconds, 0.25) << "the timeout came early";
        }
    }
}

TEST_F(ModbusDriver, TriesAgainInEachCommandAfterAFailedSetup)
{
    // The same port serves both halves of the test: at first nothing listens on it, later the
    // server is started there.
    const int port = UnusedPort();
    WriteConfig(TcpConfig(port));
    // The message opens with the entry that failed, "setup" here and "open(1)" in the next check,
    // so the two failures can be told apart although the device and the cause are the same.
    EXPECT_THAT(Failure([&] { CallSetup(); }),
        HasSubstr("setup: the Modbus device at 127.0.0.1:" + std::to_string(port)
                  + ", unit 1: cannot connect: the connection was refused"));
    EXPECT_THAT(Failure([] { Driver().open(1); }),
        HasSubstr("open(1): the Modbus device at 127.0.0.1:" + std::to_string(port)
                  + ", unit 1: cannot connect"));
    // Setup is not called again. The configuration it read must have outlived its failed
    // connection, so that the next command can connect with it.
    TModbusServer server = TModbusServer::Tcp({1}, port);
    Driver().open(1);
    EXPECT_TRUE(server.Coil(1, 0));
}

// An exception is a complete answer, so the connection is still good after it and must be kept. A
// timeout is different: there the driver drops the connection and the next command connects again.
TEST_F(ModbusDriver, KeepsTheConnectionAfterAModbusException)
{
    TModbusServer server = TModbusServer::Tcp({1});
    WriteConfig(TcpConfig(server.Port(), "first_coil = 190\n"));
    CallSetup();
    Driver().open(10); // coil 199, the server's last
    EXPECT_TRUE(server.Coil(1, 199));
    EXPECT_THAT(Failure([] { Driver().open(11); }), HasSubstr("illegal data address"));
    // Counted after the refusal. Had the refusal closed the connection, the count would lack its
    // descriptor, and close(10) would connect again and raise it by one.
    const int descriptors = OpenDescriptors();
    Driver().close(10);
    EXPECT_FALSE(server.Coil(1, 199));
    EXPECT_EQ(OpenDescriptors(), descriptors) << "the refusal dropped the connection";
}

TEST_F(ModbusDriver, RefusesNumbersOutsideModbusAddressesWithoutAskingTheDevice)
{
    // It also shows whether a request was sent: the message would then be about a missing answer
    // and not about the number.
    TSilentListener silent; // any request would take the whole timeout
    WriteConfig(TcpConfig(silent.Port(), "first_coil = 65530\ntimeout_ms = 5000\n"));
    CallSetup();
    EXPECT_THAT(Failure([] { Driver().open(0); }),
        HasSubstr("open(0): there is no output 0: they count from 1"));
    // The lowest int32_t, where even taking 1 away to get an address would overflow, so the number
    // has to be checked before it is used. It is written as a subtraction because 2147483648 does
    // not fit an int.
    EXPECT_THAT(Failure([] { Driver().close(-2147483647 - 1); }),
        HasSubstr("there is no output -2147483648: they count from 1"));
    // Output 6 would be 65530 + 6 - 1 = 65535, the last Modbus address, so 7 is the first number
    // that has none.
    EXPECT_THAT(Failure([] { Driver().open(7); }),
        HasSubstr("open(7): there is no output 7: it would be at Modbus address 65536, beyond the "
                  "last, 65535"));
    EXPECT_THAT(Failure([] { Driver().readin(0); }), HasSubstr("readin(0): there is no input 0"));
}

TEST_F(ModbusDriver, UsesAServerAgainOnceItIsBack)
{
    // An optional, so that the server can be stopped in the middle of the test by reset() and
    // another put in its place.
    std::optional<TModbusServer> server = TModbusServer::Tcp({1});
    // Kept apart from the server, because it is still needed once the server is gone: for the
    // expected message and to start the next server on the same port.
    const int port = server->Port();
    WriteConfig(TcpConfig(port, "timeout_ms = 300\n"));
    CallSetup();
    Driver().open(1);
    EXPECT_TRUE(server->Coil(1, 0));
    server.reset();

    // The first command after the stop finds the connection closed, or no one
    // to connect to; either way it says so within the timeout.
    std::string message;
    const double seconds = SecondsOf([&] { message = Failure([] { Driver().open(2); }); });
    EXPECT_THAT(
        message, ::testing::AnyOf(HasSubstr("writing coil 1 on: the device closed the connection"),
                     HasSubstr("cannot connect: the connection was refused")));
    EXPECT_LT(seconds, 0.3 + 0.25);
    // By now the old connection has been dropped, so this command has to connect and only the
    // refusal is left as an answer. A driver that held on to the dead connection would report
    // something else.
    EXPECT_THAT(Failure([] { Driver().open(2); }),
        HasSubstr("open(2): the Modbus device at 127.0.0.1:" + std::to_string(port)
                  + ", unit 1: cannot connect: the connection was refused"));

    // Commands work again with no further setup. The new server starts with its own data, so
    // output 3 finds coil 2 off and has to switch it.
    server = TModbusServer::Tcp({1}, port);
    Driver().open(3);
    EXPECT_TRUE(server->Coil(1, 2));
    EXPECT_EQ(Driver().readin(1), 0);
}

// libmodbus calls the C library's open() on a serial device and close() on
// every descriptor it drops; were those calls to reach the driver's entries of
// the same names, each cycle would leave a descriptor open.
TEST_F(ModbusDriver, LeavesNoDescriptorOpenOverAThousandReconnections)
{
    TModbusServer server = TModbusServer::Tcp({1});
    // Unit 4 is not on the server, which never answers it: every request
    // fails, and the next connects again.
    WriteConfig(TcpConfig(server.Port(), "unit = 4\ntimeout_ms = 2\n"));
    CallSetup();
    // This failure is not checked: it only brings the driver to the state each cycle ends in, with
    // the connection dropped. Counting before it would include the connection setup made and make
    // the two counts differ by one.
    Failure([] { Driver().open(1); }); // now as after every cycle: not connected
    const int before = OpenDescriptors();
    // One descriptor left behind in each cycle would add 1000 to the count, far too many to be
    // hidden by anything else. The timeout of 2 ms keeps the waiting to about two seconds for each
    // transport.
    for (int cycle = 0; cycle < 1000; ++cycle)
        EXPECT_THAT(Failure([] { Driver().open(1); }), HasSubstr("no answer within 2 ms"))
            << "cycle " << cycle;
    EXPECT_EQ(OpenDescriptors(), before) << "over TCP";
    // Shows that the server is still there and answering after the thousand connections, and that
    // no request for unit 4 reached unit 1.
    EXPECT_FALSE(server.Coil(1, 0));

    // The same again on a serial device, where libmodbus opens a path instead of a socket, so that
    // its calls to open() are exercised as well as those to close().
    TSerialPair pair(folder.path());
    TModbusServer serial = TModbusServer::Rtu(pair.serverEnd, {5});
    WriteConfig(RtuConfig(pair, "unit = 6\ntimeout_ms = 2\n"));
    // Setup reads the configuration anew, which moves the driver from TCP to the serial line
    // within the same test.
    CallSetup();
    Failure([] { Driver().readin(1); });
    // Counted afresh, since the pseudo-terminals and the second server may hold descriptors of
    // their own in this process.
    const int serialBefore = OpenDescriptors();
    for (int cycle = 0; cycle < 1000; ++cycle)
        EXPECT_THAT(Failure([] { Driver().readin(1); }), HasSubstr("no answer within 2 ms"))
            << "cycle " << cycle;
    EXPECT_EQ(OpenDescriptors(), serialBefore) << "over RTU";
}

// Each fault of a configuration file, with the message that names it.
struct TConfigFault {
    const char *name;
    // The whole contents of the file, so the line numbers in the messages count from its first
    // line.
    std::string text;
    std::string message; // after the file's name
};

// Each text is written to the same file and read by a fresh setup, so a row also checks that the
// fault of the row before has been replaced and not kept.
TEST_F(ModbusDriver, NamesTheFileTheLineAndTheFaultOfABadConfiguration)
{
    const std::vector<TConfigFault> faults = {
        {"an unknown key", "transport = tcp\n# a comment\nhots = 10.0.0.5\n",
            ", line 3: unknown key \"hots\""},
        {"a line with no value", "transport = tcp\nhost\n",
            ", line 2: \"host\" is not of the form key = value"},
        {"an unknown transport", "transport = udp\n",
            ", line 1: transport = \"udp\" is not valid: it takes tcp or rtu"},
        {"a port beyond 65535", "transport = tcp\nhost = h\nport = 70000\n",
            ", line 3: port = \"70000\" is not valid: it takes a whole number from 1 to 65535"},
        {"a port with letters after it", "transport = tcp\nhost = h\nport = 502x\n",
            ", line 3: port = \"502x\" is not valid"},
        {"a speed no port has", "transport = rtu\ndevice = /dev/ttyUSB0\nbaud = 12345\n",
            ", line 3: baud = \"12345\" is not valid: it takes a speed libmodbus can set a serial "
            "port to"},
        {"a speed of the terminal's that libmodbus does not set", "baud = 50\n",
            ", line 1: baud = \"50\" is not valid: it takes a speed libmodbus"},
        {"two megabits, which libmodbus does not set", "baud = 2000000\n",
            ", line 1: baud = \"2000000\" is not valid: it takes a speed libmodbus"},
        {"a parity in lower case", "parity = e\n",
            ", line 1: parity = \"e\" is not valid: it takes N or E or O"},
        {"nine data bits", "data_bits = 9\n",
            ", line 1: data_bits = \"9\" is not valid: it takes 8: Modbus RTU sends 8 data bits"},
        {"seven data bits", "data_bits = 7\n",
            ", line 1: data_bits = \"7\" is not valid: it takes 8"},
        {"three stop bits", "stop_bits = 3\n",
            ", line 1: stop_bits = \"3\" is not valid: it takes a whole number from 1 to 2"},
        {"a negative timeout", "timeout_ms = -5\n",
            ", line 1: timeout_ms = \"-5\" is not valid: it takes a whole number from 1 to 60000"},
        {"a first coil beyond Modbus", "first_coil = 65536\n",
            ", line 1: first_coil = \"65536\" is not valid"},
        {"an empty first input", "first_input =\n", ", line 1: first_input = \"\" is not valid"},
        {"inputs from registers", "inputs = registers\n",
            ", line 1: inputs = \"registers\" is not valid: it takes discrete or coils"},
        {"a key given twice", "transport = tcp\nhost = a\n\nhost = b\n",
            ", line 4: host is given twice, first on line 2"},
        {"no transport", "host = 10.0.0.5\n", ": no transport given"},
        {"TCP with no host", "transport = tcp\nport = 502\n", ": no host given"},
        {"RTU with no device", "transport = rtu\nbaud = 19200\n", ": no device given"},
        {"a broadcast unit over RTU", "transport = rtu\ndevice = /dev/ttyUSB0\n\nunit = 0\n",
            ", line 4: unit 0 cannot be used over RTU"},
        {"a unit beyond 255", "unit = 256\n",
            ", line 1: unit = \"256\" is not valid: it takes a whole number from 0 to 255"},
        {"a unit libmodbus does not send over TCP", "transport = tcp\nhost = h\nunit = 250\n",
            ", line 3: unit 250 cannot be used over TCP: libmodbus sends units 0 to 247 and 255 "
            "only"},
        {"a NUL byte in a line", std::string("transport = tcp\nhost = h\nport = 5") + '\0' + "02\n",
            ", line 3: port = \"5\\x0002\" is not valid"},
        {"a byte-order mark", "\xef\xbb\xbftransport = rtu\n", ": no device given"},
        {"a line beyond 4096 characters", "host = " + std::string(5000, 'h') + "\n",
            ", line 1: is longer than 4096 characters"},
        {"a byte-order mark on a later line", "transport = tcp\n\xef\xbb\xbfhost = h\n",
            ", line 2: unknown key \"\\u{FEFF}host\""},
        {"a zero-width space in a number",
            "port = 50\xe2\x80\x8b"
            "2\n",
            ", line 1: port = \"50\\u{200B}2\" is not valid"},
        {"a right-to-left override in a key", "\xe2\x80\xaeparity = N\n",
            ", line 1: unknown key \"\\u{202E}parity\""},
        {"a word joiner", "inputs = coils\xe2\x81\xa0\n",
            ", line 1: inputs = \"coils\\u{2060}\" is not valid"},
        {"a soft hyphen",
            "inputs = dis\xc2\xad"
            "crete\n",
            ", line 1: inputs = \"dis\\u{00AD}crete\" is not valid"},
        {"a no-break space", "parity = \xc2\xa0N\n",
            ", line 1: parity = \"\\u{00A0}N\" is not valid"},
        {"an ideographic space", "parity = N\xe3\x80\x80\n",
            ", line 1: parity = \"N\\u{3000}\" is not valid"},
        {"a line separator", "parity = N\xe2\x80\xa8\n",
            ", line 1: parity = \"N\\u{2028}\" is not valid"},
        {"a control character beyond ASCII", "parity = \xc2\x85N\n",
            ", line 1: parity = \"\\u{0085}N\" is not valid"},
        {"a tag character, beyond four digits", "parity = N\xf3\xa0\x81\x81\n",
            ", line 1: parity = \"N\\u{E0041}\" is not valid"},
        {"a letter beyond ASCII, shown as it is", "parity = \xc3\x89\n",
            ", line 1: parity = \"\xc3\x89\" is not valid"},
        {"a byte that is no UTF-8", "parity = \xff\n", ", line 1: parity = \"\\xff\" is not valid"},
        {"a sequence cut short", "parity = \xe2\x80N\n",
            ", line 1: parity = \"\\xe2\\x80N\" is not valid"},
        {"an overlong slash", "parity = \xc0\xaf\n",
            ", line 1: parity = \"\\xc0\\xaf\" is not valid"},
        {"an encoded surrogate", "parity = \xed\xa0\x80\n",
            ", line 1: parity = \"\\xed\\xa0\\x80\" is not valid"},
        {"an IPv6 address with no closing bracket", "transport = tcp\nhost = [::1\n",
            ", line 2: host = \"[::1\" is not valid: it takes an IPv6 address closed by ], as "
            "[fe80::1]"},
        {"a name in brackets", "host = [board.local]\n",
            ", line 1: host = \"[board.local]\" is not valid: it takes an IPv6 address between the "
            "brackets"},
        {"an IPv4 address in brackets", "host = [127.0.0.1]\n",
            ", line 1: host = \"[127.0.0.1]\" is not valid: it takes an IPv6 address between"},
        {"empty brackets", "host = []\n",
            ", line 1: host = \"[]\" is not valid: it takes an IPv6 address between"},
        {"a port inside the host", "host = [::1]:502\n",
            ", line 1: host = \"[::1]:502\" is not valid: it takes the address alone, as [::1], "
            "and the port as port = 502"},
        {"a closing bracket alone", "host = ::1]\n",
            ", line 1: host = \"::1]\" is not valid: it takes a host name or address, "
            "with brackets only around an IPv6 address"},
    };
    for (const TConfigFault &fault : faults) {
        SCOPED_TRACE(fault.name);
        WriteConfig(fault.text);
        // The message must continue straight after the file's path, so the right fault with a
        // wrong or missing line number fails too.
        EXPECT_THAT(Failure([&] { CallSetup(); }), HasSubstr(config.string() + fault.message));
        // Each later command says why it cannot run.
        EXPECT_THAT(Failure([] { Driver().open(5); }),
            HasSubstr("open(5): the Modbus driver cannot run: its configuration could not be read: "
                      + config.string() + fault.message));
    }
}

// A configuration whose comments begin with # or ;, and the port and unit
// it leaves: the refused connection names both as they were read.
struct TCommented {
    const char *name;
    std::string text; // after a first line of transport = tcp and host = 127.0.0.1
    // Kept apart from the text so that one row can put its comment on the port's own line.
    std::string portLine;
    // 7 where the unit is set ahead of the comment, and 1, the default, where the line that sets
    // it is itself a comment or there is none.
    int unit;
};

TEST_F(ModbusDriver, TakesWhatFollowsAHashOrASemicolonAsAComment)
{
    // Nothing listens on this port, so setup fails with a message that names the port and the
    // unit. That shows what was read from the file without a server to ask.
    const std::string port = std::to_string(UnusedPort());
    const std::string portLine = "port = " + port + "\n";
    // The rows with a setting inside a comment would fail if it were read: "; unit = 9" would
    // change the unit in the message, and "; port = 1" would give the port a second time.
    const std::vector<TCommented> cases = {
        {"a semicolon's line, as Windows' INI files have", "; unit = 9\n", portLine, 1},
        {"an indented semicolon's line", "   ; a board on Ethernet\n", portLine, 1},
        {"a semicolon alone", ";\n", portLine, 1},
        {"a semicolon after a value", "unit = 7 ; the relay board\n", portLine, 7},
        {"a semicolon right after a value", "unit = 7;the relay board\n", portLine, 7},
        {"a semicolon after a value, the line ended as Windows ends one", "unit = 7 ; relays\r\n",
            portLine, 7},
        {"a semicolon within a hash's comment", "unit = 7 # a ; in it\n", portLine, 7},
        {"a hash within a semicolon's comment", "unit = 7 ; a # in it\n", portLine, 7},
        {"a setting put out of use by a semicolon", "; port = 1\n", portLine, 1},
        {"the port itself followed by a semicolon", "", "port = " + port + "; the default's\n", 1},
    };
    for (const TCommented &commented : cases) {
        SCOPED_TRACE(commented.name);
        WriteConfig("transport = tcp\nhost = 127.0.0.1\n" + commented.portLine + commented.text);
        EXPECT_THAT(Failure([&] { CallSetup(); }),
            HasSubstr("setup: the Modbus device at 127.0.0.1:" + port + ", unit "
                      + std::to_string(commented.unit) + ": cannot connect: "));
    }
}

TEST_F(ModbusDriver, NamesAConfigurationFileThatIsNotThere)
{
    // The variable still names the path, so the driver must report that file as missing and not go
    // on to look in other places.
    std::filesystem::remove(config);
    EXPECT_THAT(Failure([&] { CallSetup(); }),
        HasSubstr(config.string() + ": cannot be read: No such file or directory"));
    // A later command refuses as well, because setup left no configuration to connect with.
    EXPECT_THAT(
        Failure([] { Driver().readin(1); }), HasSubstr("readin(1): the Modbus driver cannot run"));
}

// Where the file is looked for: the variable, else the user's folder of
// settings, with ~/.config when XDG_CONFIG_HOME is not set.
TEST_F(ModbusDriver, LooksForItsFileInTheUsersSettings)
{
    // The variable comes before the folders of settings, so it has to go for them to be looked at.
    unsetenv("QUORVEL_MODBUS_CONFIG");
    const std::filesystem::path xdg = folder.path() / "xdg" / "quorvel-demo" / "modbus.conf";
    const std::filesystem::path home
        = folder.path() / "home" / ".config" / "quorvel-demo" / "modbus.conf";
    for (const auto &file : {xdg, home}) {
        std::filesystem::create_directories(file.parent_path());
        // A transport the driver refuses, so setup stops with a message that names the file it
        // found, and no device is needed. The temporary stream closes at the end of the statement,
        // so the text is written before the driver reads it.
        std::ofstream(file) << "transport = serial\n";
    }
    const char *oldHome = std::getenv("HOME");
    // Copied, because a later setenv may change or move the text that getenv pointed to.
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", (folder.path() / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder.path() / "xdg").c_str(), 1);
    EXPECT_THAT(Failure([&] { CallSetup(); }), HasSubstr(xdg.string() + ", line 1: transport"));
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_THAT(Failure([&] { CallSetup(); }), HasSubstr(home.string() + ", line 1: transport"));
    // The file under xdg is still there, but no variable leads to it any more, so the search has
    // to go on to the system's folder and end with nothing.
    std::filesystem::remove(home);
    // Run where /etc/quorvel-demo is empty (own_system_folder.sh).
    EXPECT_THAT(Failure([&] { CallSetup(); }),
        HasSubstr("the Modbus driver has no configuration file: neither " + home.string()
                  + " nor /etc/quorvel-demo/modbus.conf exists"));
    setenv("HOME", savedHome.c_str(), 1);
}

// Runs `step` over and over on a thread of its own until destroyed.
class TLoop
{
public:
    // The thread starts at once, while the object is still being constructed. What the step refers
    // to must be declared before the loop, so that it outlives the thread.
    explicit TLoop(std::function<void()> step)
        : thread_([this, step = std::move(step)] {
              while (!done_)
                  step();
          })
    {}
    ~TLoop()
    {
        // Set before the join, which would otherwise wait for ever. The flag is looked at between
        // steps, so the destructor also waits for a step under way to finish.
        done_ = true;
        thread_.join();
    }

private:
    // Atomic, because one thread writes it while the other reads it. It is declared before the
    // thread, as members are initialised in that order and the thread reads it from its first
    // moment.
    std::atomic<bool> done_ = false;
    std::thread thread_;
};

// Lets a reader that waits on `fifo` for a writer go: it then reads an empty
// file, and the test that met the wait ends, and says so.
void ReleaseReaders(const std::filesystem::path &fifo)
{
    // With O_NONBLOCK, opening a pipe for writing fails at once when nobody has it open for
    // reading, so this call does not wait itself and gets a descriptor only when there is a reader
    // to release.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // Closing without having written anything gives the reader an end of file.
    if (writer >= 0)
        ::close(writer);
}

// Only a regular file of a sane size is read: a named pipe would hold the
// panel's start for ever, /dev/zero fill its memory.
TEST_F(ModbusDriver, ReadsOnlyARegularFileOfASaneSize)
{
    const std::filesystem::path fifo = folder.path() / "fifo.conf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Without it, a driver that opened the pipe and waited would hang the whole test run. With it,
    // such a driver goes on with an empty file and fails on its message instead. It is declared
    // after the path it uses, so it stops before that path is gone.
    const TLoop releaser([&] {
        ReleaseReaders(fifo);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    const std::filesystem::path large = folder.path() / "large.conf";
    // 2 MiB, twice the 1024 KiB the message gives as the limit.
    std::ofstream(large) << std::string(2 * 1024 * 1024, '#');
    const std::vector<std::pair<std::filesystem::path, std::string>> files = {
        {fifo, ": is not a regular file, which a configuration file is"},
        {"/dev/zero", ": is not a regular file"},
        {folder.path(), ": is a folder, not a configuration file"},
        {large, ": is larger than 1024 KiB, which no configuration file is"},
    };
    for (const auto &[file, message] : files) {
        SCOPED_TRACE(file);
        // Points the driver at the file itself, as a device or a folder cannot be written into the
        // test's usual configuration file.
        setenv("QUORVEL_MODBUS_CONFIG", file.c_str(), 1);
        std::string refusal;
        const double seconds = SecondsOf([&] { refusal = Failure([&] { CallSetup(); }); });
        EXPECT_THAT(refusal, HasSubstr(file.string() + message));
        // The time matters as well as the message: a driver that began to read /dev/zero would
        // find no end to it.
        EXPECT_LT(seconds, 0.5);
    }
}

// A file that another program swaps for a named pipe, by rename(), while the
// driver looks at it: what is read is what was looked at, and the driver never
// waits on the pipe for a writer.
TEST_F(ModbusDriver, NeverReadsANamedPipeSwappedInAfterItsFileWasLookedAt)
{
    const std::filesystem::path regular = folder.path() / "regular.conf";
    // Refused for its transport, so each setup fails quickly and its message tells whether this
    // text or the pipe was met.
    std::ofstream(regular) << "transport = serial\n";
    const std::filesystem::path fifo = folder.path() / "fifo.conf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A second name in the same folder, where each file is linked before it is renamed over the
    // configuration. The rename replaces the old entry in one step, so the driver finds one file
    // or the other and at no moment a missing one.
    const std::filesystem::path next = folder.path() / "next.conf";
    // The configuration exists before the swapping starts, so the first setup has a file to find.
    std::filesystem::copy_file(regular, config);
    int regularReads = 0;
    int refusals = 0;
    std::vector<std::string> others;
    {
        // Each round puts the regular file in place and then the pipe, and finally releases a
        // driver that may be waiting on the pipe. There is no pause, so that swaps fall between
        // the driver's look at the file and its read as often as possible.
        const TLoop swapper([&] {
            for (const std::filesystem::path *file : {&regular, &fifo}) {
                // Renaming a link onto another of the same file leaves both.
                ::unlink(next.c_str());
                ::link(file->c_str(), next.c_str());
                ::rename(next.c_str(), config.c_str());
            }
            ReleaseReaders(fifo);
        });
        // The moment between looking and reading cannot be hit on purpose, so setup is repeated
        // for one second against the swapping thread.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < end) {
            const std::string message = Failure([&] { CallSetup(); });
            // Two outcomes are right: the regular file was read, or the pipe was refused. Whatever
            // else is said is kept for the report, up to five messages, so that a failure stays
            // readable.
            if (message.find(config.string() + ", line 1: transport = \"serial\"")
                != std::string::npos)
                ++regularReads;
            else if (message.find(config.string() + ": is not a regular file") != std::string::npos)
                ++refusals;
            else if (others.size() < 5)
                others.push_back(message);
        }
    }
    // An empty file's "no transport given" says the pipe was opened and read.
    EXPECT_THAT(others, ::testing::IsEmpty());
    // Both must have happened. If the driver had met only one of the two files, the swapping would
    // not have been tested and the empty list of others would prove nothing.
    EXPECT_GT(regularReads, 0);
    EXPECT_GT(refusals, 0);
}

// An IPv6 address written as the driver's own messages write it, in brackets.
TEST_F(ModbusDriver, TakesAnIpv6HostInBrackets)
{
    const int port = UnusedPort();
    WriteConfig(
        "transport = tcp\nhost = [::1]\nport = " + std::to_string(port) + "\ntimeout_ms = 300\n");
    // The expected text stops before the reason, which depends on whether the system has IPv6 at
    // all. What is checked is that the address is taken and written back in its brackets.
    EXPECT_THAT(Failure([&] { CallSetup(); }),
        HasSubstr("setup: the Modbus device at [::1]:" + std::to_string(port)
                  + ", unit 1: cannot connect: "));
    // The server on 127.0.0.1, reached through its IPv4-mapped IPv6 address.
    TModbusServer server = TModbusServer::Tcp({1});
    WriteConfig("transport = tcp\nhost = [::ffff:127.0.0.1]\nport = "
                + std::to_string(server.Port()) + "\n");
    CallSetup();
    // Needs a real exchange: the brackets must have been removed for the connection to be made.
    // Output 4 is coil 3.
    Driver().open(4);
    EXPECT_TRUE(server.Coil(1, 3));
}

// With no configuration at all, the message says what to do: where the
// example is, and where to copy it.
TEST_F(ModbusDriver, SaysWhereToPutAConfigurationWhenThereIsNone)
{
    // Run where /etc/quorvel-demo is empty (own_system_folder.sh).
    unsetenv("QUORVEL_MODBUS_CONFIG");
    const char *oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    // Only a path: nothing creates a configuration below it, so the user's place is known to the
    // driver but empty.
    const std::filesystem::path home = folder.path() / "home";
    setenv("HOME", home.c_str(), 1);
    // A relative XDG_CONFIG_HOME is ignored, as the XDG rules say.
    const std::filesystem::path relative
        = std::filesystem::current_path() / "relative-xdg" / "quorvel-demo";
    // Made where a relative XDG_CONFIG_HOME would lead from the current folder. A driver that
    // followed it would find this file and complain about its transport instead of saying that
    // there is no configuration.
    std::filesystem::create_directories(relative);
    std::ofstream(relative / "modbus.conf") << "transport = serial\n";
    setenv("XDG_CONFIG_HOME", "relative-xdg", 1);
    const std::string user = (home / ".config" / "quorvel-demo" / "modbus.conf").string();
    EXPECT_THAT(Failure([&] { CallSetup(); }),
        HasSubstr("the Modbus driver has no configuration file: neither " + user
                  + " nor /etc/quorvel-demo/modbus.conf exists, and QUORVEL_MODBUS_CONFIG names no "
                    "other. Copy the example, "
                  + QUORVEL_MODBUS_EXAMPLE + ", to " + user));
    // This folder lies in the current folder and not in the test's own, so it is removed here by
    // hand.
    std::filesystem::remove_all(std::filesystem::current_path() / "relative-xdg");
    unsetenv("XDG_CONFIG_HOME");
    // With neither variable set there is no user's folder to name, so the message must speak of
    // the system's file alone.
    unsetenv("HOME");
    EXPECT_THAT(Failure([&] { CallSetup(); }),
        HasSubstr("the Modbus driver has no configuration file: /etc/quorvel-demo/modbus.conf does "
                  "not exist, and"));
    setenv("HOME", savedHome.c_str(), 1);
}
