/*
 * Runs the far ends that Modbus tests talk to: Python servers, a socat terminal pair, a paced
 * serial line, and plain TCP sockets that do not answer. Spawn forks every helper program and End
 * reaps it. TChild puts pipes around one, and the server and paced line classes speak over it in a
 * line protocol: first a "ready" line, then one answer line for each command. The socket classes
 * need no process and live on descriptors of this one.
 */
#include "tests/drivers/modbus_peers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace {

// Takes the reason from errno, so it has to be called straight after the failing call, before
// another one can overwrite it.
[[noreturn]] void Fail(const std::string &what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// Waits at most `seconds` for the child to end; true when it did.
bool Reaped(int pid, double seconds)
{
    // Polls with WNOHANG because waitpid has no timeout of its own. Success also removes the
    // zombie, after which the pid may be reused and must not be signalled again.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

void End(int pid)
{
    // A pid of 0 or -1 would make kill signal a whole process group or everything it may reach.
    // TChild also relies on this check when Stop runs a second time with pid_ already -1.
    if (pid <= 0)
        return;
    // The first wait gives the child time to leave by itself, after its input closed or after a
    // signal the caller sent. With a stubborn child the three waits add up to about 15 s.
    if (Reaped(pid, 5))
        return;
    kill(pid, SIGTERM);
    if (!Reaped(pid, 5)) {
        kill(pid, SIGKILL);
        Reaped(pid, 5);
    }
}

// Starts `command` with `in` and `out` (when not -1) as its standard input and
// output. The child is sent SIGTERM if the test ends before it stops it.
int Spawn(const std::vector<std::string> &command, int in = -1, int out = -1)
{
    std::vector<char *> argv;
    for (const std::string &word : command)
        argv.push_back(const_cast<char *>(word.c_str()));
    // execv finds the end of the arguments by this null pointer. The array is built before the
    // fork, so the child has nothing to allocate.
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0)
        Fail("cannot start " + command[0]);
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died between fork and prctl, the death signal would not come any more; a
        // changed parent pid shows that case.
        if (getppid() != parent)
            _exit(127);
        // dup2 leaves close-on-exec off on descriptors 0 and 1, so these survive execv while the
        // O_CLOEXEC originals close.
        if ((in >= 0 && dup2(in, 0) < 0) || (out >= 0 && dup2(out, 1) < 0))
            _exit(127);
        execv(argv[0], argv.data());
        // Leaves without running the parent's exit handlers or flushing its copied buffers. With
        // pipes attached, the parent notices a failed start as end of output in ReadLine.
        _exit(127);
    }
    return pid;
}

std::string ServerScript()
{
    return MODBUS_SERVER_SCRIPT;
}

} // namespace

TChild::TChild(const std::vector<std::string> &command)
{
    int in[2], out[2];
    // Close-on-exec keeps helpers started later from inheriting these ends. A stray copy of in[1]
    // would hold this child's input open after Stop closed it.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        Fail("pipe");
    try {
        pid_ = Spawn(command, in[0], out[1]);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so all four ends are closed
        // here. After success the parent drops the child's two ends; otherwise it would not see
        // end of file when the child exits.
        for (int fd : {in[0], in[1], out[0], out[1]})
            ::close(fd);
        throw;
    }
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
}

TChild::~TChild()
{
    Stop();
}

void TChild::Stop()
{
    // Input closes first, as the end of file is the child's cue to finish while End waits. Output
    // stays open until then, so a last write does not hit a broken pipe.
    if (in_ >= 0)
        ::close(in_);
    in_ = -1;
    End(pid_);
    pid_ = -1;
    if (out_ >= 0)
        ::close(out_);
    out_ = -1;
}

std::string TChild::ReadLine(int seconds)
{
    // One deadline covers the whole line, so output that trickles in without a newline does not
    // extend the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        // One read may bring several lines. With "1\nok\n" pending this returns "1" and keeps
        // "ok\n", which the next call returns without polling.
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        pollfd wait{out_, POLLIN, 0};
        if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0)
            throw std::runtime_error(
                "no line from the child within " + std::to_string(seconds) + " s");
        char buffer[256];
        const ssize_t got = read(out_, buffer, sizeof buffer);
        // A closed pipe also wakes poll, and read then gives 0. The unfinished text goes into the
        // message to show how far the child came.
        if (got <= 0)
            throw std::runtime_error(
                "the child ended its output (what it wrote to standard error is above); "
                "it said so far: \""
                + pending_ + "\"");
        pending_.append(buffer, static_cast<size_t>(got));
    }
}

std::string TChild::Ask(const std::string &line, int seconds)
{
    const std::string text = line + "\n";
    if (write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        Fail("writing to the child");
    // Answers are matched to commands by order alone, so each command must produce exactly one
    // line.
    return ReadLine(seconds);
}

namespace {

// Waits for a server's "ready" line ("ready PORT" over TCP); its port, or 0.
int ReadyPort(TChild &server, const std::string &who)
{
    const std::string ready = server.ReadLine(20);
    if (!ready.starts_with("ready"))
        throw std::runtime_error(who + " said \"" + ready + "\"");
    // "ready 5020" has 10 characters, so the text from index 6, "5020", becomes the port; a bare
    // "ready" has 5 and gives 0, as over RTU.
    return ready.size() > 6 ? std::stoi(ready.substr(6)) : 0;
}

} // namespace

TModbusServer::TModbusServer(const std::vector<std::string> &command)
    : child_(std::make_unique<TChild>(command))
{
    port_ = ReadyPort(*child_, "the Modbus server");
}

TModbusServer TModbusServer::Tcp(const std::vector<int> &units, int port)
{
    std::vector<std::string> command
        = {"/usr/bin/python3", ServerScript(), "tcp", std::to_string(port)};
    for (int unit : units)
        command.push_back(std::to_string(unit));
    return TModbusServer(command);
}

TModbusServer TModbusServer::Rtu(const std::filesystem::path &device, const std::vector<int> &units)
{
    std::vector<std::string> command
        = {"/usr/bin/python3", ServerScript(), "rtu", device.string(), "9600"};
    for (int unit : units)
        command.push_back(std::to_string(unit));
    return TModbusServer(command);
}

bool TModbusServer::Coil(int unit, int address)
{
    const std::string answer
        = child_->Ask("coil " + std::to_string(unit) + " " + std::to_string(address));
    if (answer != "0" && answer != "1")
        throw std::runtime_error("the Modbus server answered \"" + answer + "\"");
    return answer == "1";
}

void TModbusServer::SetCoil(int unit, int address, bool on)
{
    // Ask also takes the reply off the pipe; left there, it would be read as the answer to the
    // next Coil.
    child_->Ask(
        "set coil " + std::to_string(unit) + " " + std::to_string(address) + (on ? " 1" : " 0"));
}

void TModbusServer::SetInput(int unit, int address, bool on)
{
    child_->Ask(
        "set input " + std::to_string(unit) + " " + std::to_string(address) + (on ? " 1" : " 0"));
}

TMisbehavingServer::TMisbehavingServer(const std::vector<std::string> &command)
    : child_(std::make_unique<TChild>(command))
{
    port_ = ReadyPort(*child_, "the misbehaving server");
}

TMisbehavingServer TMisbehavingServer::Tcp()
{
    return TMisbehavingServer({"/usr/bin/python3", MISBEHAVING_SERVER_SCRIPT, "tcp"});
}

TMisbehavingServer TMisbehavingServer::Rtu(const std::filesystem::path &device)
{
    return TMisbehavingServer(
        {"/usr/bin/python3", MISBEHAVING_SERVER_SCRIPT, "rtu", device.string()});
}

bool TMisbehavingServer::Coil(int address)
{
    const std::string answer = child_->Ask("coil " + std::to_string(address));
    if (answer != "0" && answer != "1")
        throw std::runtime_error("the misbehaving server answered \"" + answer + "\"");
    return answer == "1";
}

int TMisbehavingServer::Requests()
{
    return std::stoi(child_->Ask("requests"));
}

void TMisbehavingServer::Do(const std::string &fault)
{
    const std::string answer = child_->Ask("do " + fault);
    if (answer != "ok")
        throw std::runtime_error("the misbehaving server answered \"" + answer + "\" to " + fault);
}

TSerialPair::TSerialPair(const std::filesystem::path &folder)
    : driverEnd(folder / "driver-end"), serverEnd(folder / "server-end")
{
    pid_ = Spawn({"/usr/bin/socat", "pty,raw,echo=0,link=" + driverEnd.string(),
        "pty,raw,echo=0,link=" + serverEnd.string()});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // exists follows symbolic links, so a link counts once the terminal behind it is there too.
    while (!(std::filesystem::exists(driverEnd) && std::filesystem::exists(serverEnd))) {
        if (std::chrono::steady_clock::now() > until) {
            // No destructor follows a throw from here, so socat is ended by hand.
            kill(pid_, SIGTERM);
            End(pid_);
            throw std::runtime_error("socat made no pair of terminals within 10 s");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TSerialPair::~TSerialPair()
{
    // socat was given no pipe whose closing could end it, so the signal goes first; otherwise End
    // would spend its first 5 s waiting for nothing.
    kill(pid_, SIGTERM);
    End(pid_);
}

TPacedLine::TPacedLine(const std::filesystem::path &folder, int baud, bool withServer)
    : driverEnd(folder / "driver-end"), serverEnd(folder / "server-end")
{
    std::vector<std::string> command
        = {"/usr/bin/python3", PACED_LINE_SCRIPT, folder.string(), std::to_string(baud)};
    if (!withServer)
        command.push_back("--no-server");
    // Held by a member before the greeting is read, so a throw below still destroys the TChild and
    // stops the process.
    child_ = std::make_unique<TChild>(command);
    const std::string ready = child_->ReadLine(10);
    if (ready != "ready")
        throw std::runtime_error("the paced line said \"" + ready + "\"");
}

namespace {

void AskOk(TChild &line, const std::string &command)
{
    const std::string answer = line.Ask(command);
    if (answer != "ok")
        throw std::runtime_error("the paced line answered \"" + answer + "\" to " + command);
}

} // namespace

void TPacedLine::Do(const std::string &faults)
{
    AskOk(*child_, "do " + faults);
}

void TPacedLine::Unplug()
{
    AskOk(*child_, "unplug");
}

void TPacedLine::Replug()
{
    AskOk(*child_, "replug");
}

int TPacedLine::Requests()
{
    return std::stoi(child_->Ask("requests"));
}

std::string TPacedLine::Sent()
{
    return child_->Ask("sent");
}

namespace {

// Binds to port 0, for which the kernel picks a free port, and getsockname writes that port back
// into `address` for the caller. `host` is in host byte order, like INADDR_LOOPBACK.
int LoopbackSocket(sockaddr_in &address, in_addr_t host = INADDR_LOOPBACK)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        Fail("socket");
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(host);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0
        || getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        Fail("bind");
    return fd;
}

} // namespace

TSilentListener::TSilentListener()
{
    sockaddr_in address;
    socket_ = LoopbackSocket(address);
    // The kernel completes connections up to the backlog without accept, so clients connect and
    // then wait for an answer.
    if (listen(socket_, 16) != 0)
        Fail("listen");
    port_ = ntohs(address.sin_port);
}

TSilentListener::~TSilentListener()
{
    ::close(socket_);
}

TFullListener::TFullListener(const char *host)
{
    sockaddr_in address;
    socket_ = LoopbackSocket(address, ntohl(inet_addr(host)));
    // On Linux a backlog of 0 still lets one connection queue, so the three attempts below are
    // enough to fill it.
    if (listen(socket_, 0) != 0)
        Fail("listen");
    port_ = ntohs(address.sin_port);
    // Connections that are never taken fill the queue; the next is not
    // answered at all.
    for (int i = 0; i < 3; ++i) {
        // Non-blocking, since a connect that gets no answer would otherwise hang here. The result
        // is not looked at: an attempt still in progress is expected.
        const int client = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (client < 0)
            Fail("socket");
        connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address);
        clients_.push_back(client);
    }
    // Gives the handshakes time to settle, so the queue is full before a test connects.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

TFullListener::~TFullListener()
{
    for (const int client : clients_)
        ::close(client);
    ::close(socket_);
}

int UnusedPort()
{
    sockaddr_in address;
    // The socket is bound but does not listen, so closing it leaves no connection state holding
    // the port.
    const int fd = LoopbackSocket(address);
    ::close(fd);
    return ntohs(address.sin_port);
}

int OpenDescriptors()
{
    // The count includes the descriptor that the directory iterator itself has open. It is there
    // in each call, so comparing two counts cancels it out.
    int count = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}
