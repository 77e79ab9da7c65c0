/*
 * Opens and closes the link's TCP sockets and serial ports through Winsock and the Win32
 * communications calls, and words their error codes. The constructor starts Winsock for a TCP link
 * alone, and the destructor drops the line before ending it. Both kinds of line are kept in line_
 * as an integer with a serial flag, which Drop uses to choose the closing call. A connection
 * counts as made once connected_ is set, after which Drop owns the closing.
 */
#include "link.h"

#include "common/windows_text.h"
#include "link_system.h"
#include "wire.h"

#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cwctype>
#include <stdexcept>
#include <string>

namespace modbus_driver {

namespace {

// The system's own words for a code, without the full stop, or its number.
std::string WindowsMessage(DWORD error)
{
    std::wstring text = windows::SystemWords(error);
    // Trims full stops and white space in whatever order they end the text. For code 5, a text of
    // "Access is denied." followed by a line break becomes "access is denied (error 5)".
    while (!text.empty() && (text.back() == L'.' || std::iswspace(text.back())))
        text.pop_back();
    if (text.empty())
        return "error " + std::to_string(error);
    text[0] = static_cast<wchar_t>(std::towlower(text[0]));
    return windows::Utf8(text) + " (error " + std::to_string(error) + ")";
}

// A name as the system knows serial ports: COM10 and above are only found
// in the device namespace, \\.\COM10, where every port is.
std::wstring PortPath(const std::string &device)
{
    const std::wstring name = windows::Wide(device);
    // Searching backwards from position 0 tests the start of the name only. COM10 gets the prefix,
    // while a name already beginning with two backslashes is passed on as configured.
    if (name.rfind(L"\\\\", 0) == 0)
        return name;
    return L"\\\\.\\" + name;
}

} // namespace

std::string SystemMessage(int error)
{
    // MinGW's C runtime has no words for Winsock's codes, and the system's
    // are long: these are the driver's own.
    switch (error) {
    case WSAECONNREFUSED:
        return "the connection was refused";
    case WSAETIMEDOUT:
        return "the connection timed out";
    case WSAECONNRESET:
        return "the connection was reset by the device";
    case WSAECONNABORTED:
        return "the connection was aborted";
    case WSAEWOULDBLOCK:
    case WSAEINPROGRESS:
        return "the operation is still in progress";
    case WSAENETUNREACH:
        return "the network is unreachable";
    case WSAEHOSTUNREACH:
        return "the host is unreachable";
    case WSAENETDOWN:
        return "the network is down";
    case WSAEADDRNOTAVAIL:
        return "the address is not available";
    case WSAEAFNOSUPPORT:
        return "this computer does not speak that address's protocol";
    case WSAENOBUFS:
        return "the system has no buffers left for a connection";
    // The codes of a failed name lookup come here through LookupMessage: getaddrinfo on Windows
    // returns Winsock's own numbers, so one table serves both.
    case WSAHOST_NOT_FOUND:
        return "no such host is known";
    case WSATRY_AGAIN:
        return "the name could not be looked up now; try again later";
    case WSANO_DATA:
        return "the name has no address";
    default:
        return WindowsMessage(static_cast<DWORD>(error));
    }
}

bool SerialDeviceGone(int error)
{
    return error == ERROR_BAD_COMMAND || error == ERROR_DEVICE_REMOVED || error == ERROR_GEN_FAILURE
           || error == ERROR_DEVICE_NOT_CONNECTED || error == ERROR_OPERATION_ABORTED
           || error == ERROR_INVALID_HANDLE;
}

bool ConnectTo(const addrinfo &address, TClock::time_point deadline, int timeoutMs,
    TLineHandle &line, std::string &cause)
{
    // Not inherited by programs started from this one, which could otherwise hold the connection
    // open after Drop.
    const SOCKET socket = ::WSASocketW(address.ai_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
        WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) {
        cause = SystemMessage(::WSAGetLastError());
        return false;
    }
    // Every socket is made non-blocking here, IPv6 ones too: its waits are
    // the driver's, bounded by the timeout.
    u_long nonBlocking = 1;
    int error = 0;
    if (::ioctlsocket(socket, FIONBIO, &nonBlocking) != 0)
        error = ::WSAGetLastError();
    else if (::connect(socket, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0)
        error = ::WSAGetLastError();
    // Windows tells of a connection made by the socket's turning writable,
    // and of one that failed in the exception set, never by a writable one.
    while (error == WSAEWOULDBLOCK) {
        // Rounded up, so that a rest below one microsecond still waits for 1 and not 0; the count
        // reaches 0 only when the deadline has come. A rest of 2,500,000 microseconds becomes 2
        // seconds and 500,000 microseconds in the timeval below.
        const auto left = std::chrono::ceil<std::chrono::microseconds>(deadline - TClock::now());
        if (left.count() <= 0) {
            error = WSAETIMEDOUT;
            break;
        }
        // select overwrites the sets with the sockets that are ready, so they are filled anew on
        // each pass.
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(socket, &writable);
        FD_SET(socket, &failed);
        timeval wait{
            static_cast<long>(left.count() / 1000000), static_cast<long>(left.count() % 1000000)};
        const int ready = ::select(0, nullptr, &writable, &failed, &wait);
        if (ready < 0) {
            error = ::WSAGetLastError();
        } else if (ready > 0) {
            // A result of 0 on a writable socket sets error to 0 and ends the loop as connected.
            // When select times out, error stays WSAEWOULDBLOCK and the loop looks at the clock
            // again.
            int result = 0;
            int size = sizeof result;
            if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&result), &size)
                != 0)
                result = ::WSAGetLastError();
            // Failed without a code: refused, as Windows' own stack says.
            error = FD_ISSET(socket, &failed) && result == 0 ? WSAECONNREFUSED : result;
        }
        // No answer yet: Windows' select does not lower `wait`, so the time
        // left is taken from the clock again.
    }
    if (error == 0) {
        const BOOL on = TRUE;
        ::setsockopt(
            socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on), sizeof on);
        line = TLineHandle{static_cast<std::uintptr_t>(socket), false};
        return true;
    }
    ::closesocket(socket);
    cause = ConnectCause(error, WSAECONNREFUSED, WSAETIMEDOUT, timeoutMs);
    return false;
}

std::string LookupMessage(int code)
{
    return SystemMessage(code);
}

TLink::TLink(const TConfig &config)
    : config_(config), name_(DeviceName(config)),
      timing_(config.baud, config.dataBits, config.parity, config.stopBits)
{
    // A serial port needs nothing set up beforehand: CreateFileW and the port's settings wait for
    // ConnectSerial.
    if (config.transport != TTransport::Tcp)
        return;
    WSADATA data;
    if (const int error = ::WSAStartup(MAKEWORD(2, 2), &data); error != 0)
        throw std::runtime_error(
            name_ + ": cannot be set up: Windows' sockets cannot start: " + SystemMessage(error));
    // Set only after a successful start, because Windows counts starts and each one needs its own
    // WSACleanup. Other links in the same process keep Winsock running through their own counts.
    winsock_ = true;
}

TLink::~TLink()
{
    // The socket must be closed while Winsock still runs, so this comes before WSACleanup.
    Drop();
    if (winsock_)
        ::WSACleanup();
}

void TLink::ConnectSerial()
{
    // Opened for this program alone: Windows refuses a port that another has open.
    const HANDLE port = ::CreateFileW(PortPath(config_.device).c_str(),
        GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        // Read before the strings below are built, since a later system call may replace the
        // thread's last error.
        const DWORD error = ::GetLastError();
        std::string cause;
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            cause = "there is no serial port " + config_.device
                    + " (see the Device Manager's "
                      "Ports for the names this computer's have)";
        else if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
            cause = config_.device + " is in use by another program";
        else
            cause = SystemMessage(static_cast<int>(error));
        throw std::runtime_error(name_ + ": cannot connect: " + cause);
    }
    // The port's present settings are read first and then changed, so that fields not named here
    // keep the values its driver gave them. DCBlength must be filled in before the structure is
    // used.
    DCB settings{};
    settings.DCBlength = sizeof settings;
    const bool read = ::GetCommState(port, &settings);
    if (read) {
        settings.BaudRate = static_cast<DWORD>(config_.baud);
        settings.ByteSize = static_cast<BYTE>(config_.dataBits);
        settings.Parity = config_.parity == 'E'   ? EVENPARITY
                          : config_.parity == 'O' ? ODDPARITY
                                                  : NOPARITY;
        settings.StopBits = config_.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
        // Windows supports binary mode only, and SetCommState expects it to be set.
        settings.fBinary = TRUE;
        settings.fParity = config_.parity != 'N';
        // No flow control: a Modbus line has none.
        settings.fOutxCtsFlow = FALSE;
        settings.fOutxDsrFlow = FALSE;
        // DTR and RTS are raised when the settings take effect and stay so while the port is open,
        // rather than following the data as in handshaking.
        settings.fDtrControl = DTR_CONTROL_ENABLE;
        settings.fDsrSensitivity = FALSE;
        // With software flow control the bytes 0x11 and 0x13 would be taken as XON and XOFF, yet
        // both are ordinary data in an RTU frame.
        settings.fOutX = FALSE;
        settings.fInX = FALSE;
        settings.fErrorChar = FALSE;
        // Zero bytes must be kept: they are common in addresses and values, and dropping one would
        // shorten the frame and spoil its CRC.
        settings.fNull = FALSE;
        settings.fRtsControl = RTS_CONTROL_ENABLE;
        // Otherwise a single parity or framing error would stop all reading and writing until
        // ClearCommError was called.
        settings.fAbortOnError = FALSE;
    }
    if (!read || !::SetCommState(port, &settings)) {
        // Holds the error of whichever call failed, as SetCommState is skipped when the settings
        // could not be read. It is saved before CloseHandle can change it.
        const DWORD error = ::GetLastError();
        ::CloseHandle(port);
        const std::string cause = error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED
                                      ? config_.device + " is not a serial port"
                                      : SystemMessage(static_cast<int>(error));
        // The framing is written in the usual short form: 8 data bits, parity N and 1 stop bit at
        // 9600 read as "9600 baud, 8N1".
        throw std::runtime_error(name_ + ": cannot connect: " + config_.device
                                 + " cannot be set to " + std::to_string(config_.baud) + " baud, "
                                 + std::to_string(config_.dataBits) + config_.parity
                                 + std::to_string(config_.stopBits) + ": " + cause);
    }
    ::PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR);
    // Recorded only once the port is open and set. The failures above close the handle themselves,
    // because Drop does nothing while connected_ is false.
    line_ = TLineHandle{reinterpret_cast<std::uintptr_t>(port), true};
    connected_ = true;
}

void TLink::Drop()
{
    if (!connected_)
        return;
    if (line_.serial)
        ::CloseHandle(reinterpret_cast<HANDLE>(line_.value));
    else
        ::closesocket(static_cast<SOCKET>(line_.value));
    // Cleared so that a second Drop, such as the destructor's, does not close a handle value that
    // Windows may have given to something else.
    connected_ = false;
}

} // namespace modbus_driver
