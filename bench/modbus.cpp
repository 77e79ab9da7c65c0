// One command through the Modbus driver against the same write by a bare
// libmodbus client, to the same pymodbus server on 127.0.0.1, in pairs; and
// the loopback round trip of a bare TCP echo, the floor of both.
//
//   bench_modbus DRIVER [COMMANDS [PORT]]   (DRIVER: the Modbus libDriver.so)
//
// A command is `open` (or `close`) called until it returns, which it does once
// the server has set the coil and said so. With PORT, the server is one the
// caller started on 127.0.0.1 and checks afterwards (unit 1, coils 0 and 1
// left as the last commands set them): so it runs under Wine, as Driver.dll's
// benchmark, where the program cannot start Debian's Python itself.

#include "device/driver_binding.h"
#include "tests/temp_folder.h"

#include <modbus.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include "tests/drivers/modbus_peers.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

#ifdef _WIN32
using TSocket = SOCKET;
void CloseSocket(TSocket socket)
{
    ::closesocket(socket);
}
#else
using TSocket = int;
void CloseSocket(TSocket socket)
{
    ::close(socket);
}
#endif

double MicrosecondsSince(TClock::time_point start)
{
    return std::chrono::duration<double, std::micro>(TClock::now() - start).count();
}

double Percentile(std::vector<double> samples, double fraction)
{
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, static_cast<size_t>(fraction * samples.size()))];
}

// A TCP echo on 127.0.0.1 in a thread of its own, and the time of a 12-byte
// request and its 12-byte answer: the size of a write of one coil.
std::vector<double> LoopbackRoundTrips(int count)
{
    const TSocket listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0
        || listen(listener, 1) != 0
        || getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    std::thread echo([listener] {
        const TSocket peer = accept(listener, nullptr, nullptr);
        char buffer[12];
        while (recv(peer, buffer, sizeof buffer, MSG_WAITALL) == sizeof buffer)
            send(peer, buffer, sizeof buffer, 0);
        CloseSocket(peer);
    });
    const TSocket client = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on), sizeof on);
    if (connect(client, reinterpret_cast<sockaddr *>(&address), length) != 0)
        throw std::runtime_error("cannot connect to the echo");
    std::vector<double> samples;
    char buffer[12] = {};
    for (int i = 0; i < count; ++i) {
        const auto start = TClock::now();
        send(client, buffer, sizeof buffer, 0);
        recv(client, buffer, sizeof buffer, MSG_WAITALL);
        samples.push_back(MicrosecondsSince(start));
    }
    CloseSocket(client);
    echo.join();
    CloseSocket(listener);
    return samples;
}

#ifndef _WIN32
// One command through the driver over a serial line of the tests' own at
// `baud`, which carries a character per character time, to the misbehaving
// server serving well; commands a click apart (50 ms). Beside it the line's
// own time for it: a write's request and answer, 8 characters each of 10
// bits, and the 3.5 characters of silence before each.
void RtuRows(const TDriverBinding &driver, const std::filesystem::path &folder, int baud, int count)
{
    TPacedLine line(folder, baud);
    TMisbehavingServer server = TMisbehavingServer::Rtu(line.serverEnd);
    const auto config = folder / "modbus.conf";
    std::ofstream(config) << "transport = rtu\ndevice = " << line.driverEnd.string()
                          << "\nbaud = " << baud << "\ntimeout_ms = 1000\n";
    setenv("QUORVEL_MODBUS_CONFIG", config.c_str(), 1);
    driver.entries.setup(888, 10);
    std::vector<double> samples;
    for (int i = 0; i < count + 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto start = TClock::now();
        if (i % 2 == 0)
            driver.entries.open(1);
        else
            driver.entries.close(1);
        if (i >= 2)
            samples.push_back(MicrosecondsSince(start) / 1000);
    }
    if (server.Coil(0) != ((count + 1) % 2 == 0))
        throw std::runtime_error("the serial board's coil is not as the last command left it");
    const double own = (8 + 8 + 3.5 + 3.5) * 10 * 1000.0 / baud;
    for (const auto &[name, fraction] : {std::pair{"p50", 0.50}, std::pair{"max", 1.0}}) {
        const double ours = Percentile(samples, fraction);
        const std::string measure = "one command at " + std::to_string(baud) + " baud, " + name;
        std::printf("%-44s %8.2f %8.2f %8.2f  %-6s  %s\n", measure.c_str(), ours, own, ours / own,
            "<= 1.1", ours / own <= 1.1 ? "met" : "missed");
    }
}
#endif

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_modbus DRIVER [COMMANDS [PORT]]\n");
        return 2;
    }
    const int commands = argc > 2 ? std::atoi(argv[2]) : 2000;
#ifdef _WIN32
    if (argc < 4) {
        std::fprintf(stderr, "bench_modbus: on Windows, name the server's PORT\n");
        return 2;
    }
    WSADATA winsock;
    WSAStartup(MAKEWORD(2, 2), &winsock);
    const int port = std::atoi(argv[3]);
#else
    std::optional<TModbusServer> server;
    if (argc < 4)
        server.emplace(TModbusServer::Tcp({1}));
    const int port = server ? server->Port() : std::atoi(argv[3]);
#endif
    TempFolder folder;
    const auto config = folder.path() / "modbus.conf";
    std::ofstream(config) << "transport = tcp\nhost = 127.0.0.1\nport = " << port << "\n";
#ifdef _WIN32
    _putenv_s("QUORVEL_MODBUS_CONFIG", config.string().c_str());
#else
    setenv("QUORVEL_MODBUS_CONFIG", config.c_str(), 1);
#endif
    const TDriverBinding driver = BindDriverFile(argv[1]);
    driver.entries.setup(888, 10);

    modbus_t *bare = modbus_new_tcp("127.0.0.1", port);
    if (!bare || modbus_set_slave(bare, 1) != 0 || modbus_connect(bare) != 0) {
        std::fprintf(
            stderr, "bench_modbus: the bare client cannot connect: %s\n", modbus_strerror(errno));
        return 1;
    }
    // Both write coil 0 (the driver's output 1) and coil 1 (the bare client's own), on and off in
    // turn.
    std::vector<double> throughDriver, direct, ratios;
    const int warmup = std::max(50, commands / 20);
    for (int i = 0; i < warmup + commands; ++i) {
        const bool on = i % 2 == 0;
        auto start = TClock::now();
        if (on)
            driver.entries.open(1);
        else
            driver.entries.close(1);
        const double ours = MicrosecondsSince(start);
        start = TClock::now();
        if (modbus_write_bit(bare, 1, on) != 1) {
            std::fprintf(stderr, "bench_modbus: the bare client's write failed: %s\n",
                modbus_strerror(errno));
            return 1;
        }
        const double theirs = MicrosecondsSince(start);
        if (i >= warmup) {
            throughDriver.push_back(ours);
            direct.push_back(theirs);
            ratios.push_back(ours / theirs);
        }
    }
#ifndef _WIN32
    // The last command of each left its coil as it said.
    const bool last = (warmup + commands - 1) % 2 == 0;
    if (server && (server->Coil(1, 0) != last || server->Coil(1, 1) != last)) {
        std::fprintf(
            stderr, "bench_modbus: the server's coils are not as the last commands left them\n");
        return 1;
    }
#endif
    modbus_close(bare);
    modbus_free(bare);
    const std::vector<double> loopback = LoopbackRoundTrips(commands);

    std::printf("Modbus command, through the driver and by a bare libmodbus client, %d pairs, "
                "pymodbus on 127.0.0.1\n",
        commands);
    std::printf("%-44s %8s %8s %8s  %-6s  %s\n", "measure (ms)", "driver", "bare", "ratio",
        "target", "verdict");
    for (const auto &[name, fraction] :
        {std::pair{"one command, p50", 0.50}, std::pair{"one command, p99", 0.99}}) {
        const double ours = Percentile(throughDriver, fraction) / 1000;
        const double theirs = Percentile(direct, fraction) / 1000;
        const double ratio = ours / theirs;
        std::printf("%-44s %8.3f %8.3f %8.2f  %-6s  %s\n", name, ours, theirs, ratio, "<= 1.1",
            ratio <= 1.1 ? "met" : "missed");
    }
    std::printf(
        "%-44s %8s %8s %8.2f\n", "median of the paired ratios", "", "", Percentile(ratios, 0.5));
    std::printf("loopback TCP round trip of 12 bytes, the floor: p50 %.3f ms, p99 %.3f ms\n",
        Percentile(loopback, 0.5) / 1000, Percentile(loopback, 0.99) / 1000);
#ifndef _WIN32
    std::printf("\nModbus RTU command through the driver over a serial line carried at its pace "
                "(10 bits a character), beside the line's own time\n");
    std::printf("%-44s %8s %8s %8s  %-6s  %s\n", "measure (ms)", "driver", "line", "ratio",
        "target", "verdict");
    for (const auto &[baud, count] : {std::pair{9600, 40}, std::pair{1200, 12}}) {
        const auto lineFolder = folder.path() / ("line-" + std::to_string(baud));
        std::filesystem::create_directory(lineFolder);
        RtuRows(driver, lineFolder, baud, count);
    }
#endif
    return 0;
}
