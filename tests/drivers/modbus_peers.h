#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The processes the Modbus driver's tests talk to, each started here and
// stopped, by its process id, when its object goes.

// A child process with its standard input and output as pipes.
class TChild
{
public:
    explicit TChild(const std::vector<std::string> &command);
    ~TChild();
    TChild(const TChild &) = delete;
    TChild &operator=(const TChild &) = delete;

    // One line written to the child and its one line of answer, waited for
    // at most `seconds`; throws when none comes.
    std::string Ask(const std::string &line, int seconds = 10);
    std::string ReadLine(int seconds);
    // Ends the child: standard input closed, then SIGTERM, then SIGKILL.
    void Stop();

private:
    int pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string pending_;
};

// Debian's pymodbus as a Modbus server (modbus_server.py), with 200 coils and
// 200 discrete inputs, all off, in each of the units given.
class TModbusServer
{
public:
    // Over TCP on 127.0.0.1: `port` 0 takes a free one.
    static TModbusServer Tcp(const std::vector<int> &units, int port = 0);
    // Over RTU on the serial device `device`, at 9600 8N1.
    static TModbusServer Rtu(const std::filesystem::path &device, const std::vector<int> &units);

    int Port() const { return port_; }
    bool Coil(int unit, int address);
    void SetCoil(int unit, int address, bool on);
    void SetInput(int unit, int address, bool on);
    void Stop() { child_->Stop(); }

private:
    explicit TModbusServer(const std::vector<std::string> &command);
    std::unique_ptr<TChild> child_;
    int port_ = 0;
};

// A Modbus server of the tests' own that misbehaves as it is told to
// (misbehaving_modbus.py): one unit, 200 coils, discrete inputs that read the
// coils. Over TCP on 127.0.0.1, or over RTU on a serial device.
class TMisbehavingServer
{
public:
    static TMisbehavingServer Tcp();
    static TMisbehavingServer Rtu(const std::filesystem::path &device);

    int Port() const { return port_; }
    bool Coil(int address);
    int Requests();
    // How it answers from the next request on: "twice", "late 450", "well"...
    void Do(const std::string &fault);

private:
    explicit TMisbehavingServer(const std::vector<std::string> &command);
    std::unique_ptr<TChild> child_;
    int port_ = 0;
};

// A pair of pseudo-terminals joined by socat: what one end is written, the
// other reads, as over a serial line. Its links are made in `folder`.
class TSerialPair
{
public:
    explicit TSerialPair(const std::filesystem::path &folder);
    ~TSerialPair();
    TSerialPair(const TSerialPair &) = delete;
    TSerialPair &operator=(const TSerialPair &) = delete;

    std::filesystem::path driverEnd, serverEnd;

private:
    int pid_ = -1;
};

// A serial line of the tests' own between two pairs of pseudo-terminals
// (paced_line.py): each byte reaches the far end at its character time at
// `baud`, as on an RS-485 line, and the line misbehaves as it is told to.
// Its links are made in `folder`; without a server there is no serverEnd and
// what the driver sends goes nowhere.
class TPacedLine
{
public:
    TPacedLine(const std::filesystem::path &folder, int baud, bool withServer = true);

    std::filesystem::path driverEnd, serverEnd;

    // How the line behaves from now on, in place of all that was in force:
    // "well", "split, echo", "late 300", "noise 3 5", "drop", "stray 20"...
    void Do(const std::string &faults);
    // The driver's device goes, as an adapter pulled out does; Replug makes a
    // new one at the same path.
    void Unplug();
    void Replug();
    // The frames the driver has sent, each ended by 3.5 characters of
    // silence: how many, and their bytes in hex, separated by blanks.
    int Requests();
    std::string Sent();

private:
    std::unique_ptr<TChild> child_;
};

// A TCP socket on 127.0.0.1 that takes connections and never answers.
class TSilentListener
{
public:
    TSilentListener();
    ~TSilentListener();
    int Port() const { return port_; }

private:
    int socket_ = -1;
    int port_ = 0;
};

// A TCP socket on a loopback address whose queue of connections is full:
// a connection to it is not answered at all, as a host that is down.
class TFullListener
{
public:
    explicit TFullListener(const char *host);
    ~TFullListener();
    int Port() const { return port_; }

private:
    int socket_ = -1;
    int port_ = 0;
    std::vector<int> clients_;
};

// A port of 127.0.0.1 on which nothing listens (one just freed).
int UnusedPort();

// How many file descriptors this process has open.
int OpenDescriptors();
