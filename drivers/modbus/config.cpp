#include "config.h"

#include "common/path_text.h"

#ifdef _WIN32
#include "common/module_file.h"
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace modbus_driver {

namespace {

constexpr std::string_view Blanks = " \t\r";

std::string_view Trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

std::optional<int> WholeNumber(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

#ifdef _WIN32
// The speeds Windows names for a serial port (CBR_110 to CBR_256000), the
// ones every port's driver takes.
constexpr int SerialSpeeds[]
    = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200, 128000, 256000};
constexpr const char *SpeedsAre = "a speed Windows sets serial ports to, such as 9600 or 115200";
// A serial device as the user names it.
constexpr const char *ExampleDevice = "COM3";
#else
// The speeds libmodbus sets a serial port to (src/modbus-rtu.c); it silently
// uses 9600 for any other, so another is refused here.
constexpr int SerialSpeeds[]
    = {110, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 500000,
        576000, 921600, 1000000, 1152000, 1500000, 2500000, 3000000, 3500000, 4000000};
constexpr const char *SpeedsAre
    = "a speed libmodbus can set a serial port to, such as 9600 or 115200";
constexpr const char *ExampleDevice = "/dev/ttyUSB0";
#endif

// A file beyond these is no configuration file: it is refused before it is read.
constexpr std::uintmax_t MaxFileSize = 1024 * 1024;
constexpr std::size_t MaxLineLength = 4096;

// The character that the well-formed UTF-8 sequence at the start of `text`
// encodes, and the sequence's length; nothing when the bytes there are none
// (a stray byte, a sequence cut short, overlong or encoding a surrogate).
std::optional<std::pair<char32_t, std::size_t>> Utf8At(std::string_view text)
{
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    if (byte(0) < 0x80)
        return std::pair<char32_t, std::size_t>(byte(0), 1);
    const std::size_t length = byte(0) < 0xc0   ? 0
                               : byte(0) < 0xe0 ? 2
                               : byte(0) < 0xf0 ? 3
                               : byte(0) < 0xf8 ? 4
                                                : 0;
    if (length == 0 || text.size() < length)
        return std::nullopt;
    // The lead byte's bits of the character, then six of each byte after.
    char32_t point = byte(0) & (0x7f >> length);
    for (std::size_t at = 1; at < length; ++at) {
        if ((byte(at) & 0xc0) != 0x80)
            return std::nullopt;
        point = point << 6 | (byte(at) & 0x3f);
    }
    constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < least[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
        return std::nullopt;
    return std::pair(point, length);
}

// What a message would show as nothing, or as a blank that reads as a
// space: the controls beyond ASCII, the format characters, every space but
// U+0020, the line and paragraph separators, and the fillers and selectors
// that draw nothing.
bool Invisible(char32_t point)
{
    static constexpr std::pair<char32_t, char32_t> ranges[] = {{0x0080, 0x00a0}, {0x00ad, 0x00ad},
        {0x034f, 0x034f}, {0x0600, 0x0605}, {0x061c, 0x061c}, {0x06dd, 0x06dd}, {0x070f, 0x070f},
        {0x0890, 0x0891}, {0x08e2, 0x08e2}, {0x115f, 0x1160}, {0x1680, 0x1680}, {0x17b4, 0x17b5},
        {0x180b, 0x180f}, {0x2000, 0x200f}, {0x2028, 0x202f}, {0x205f, 0x206f}, {0x3000, 0x3000},
        {0x3164, 0x3164}, {0xfe00, 0xfe0f}, {0xfeff, 0xfeff}, {0xffa0, 0xffa0}, {0xfff0, 0xfffb},
        {0x110bd, 0x110bd}, {0x110cd, 0x110cd}, {0x13430, 0x1343f}, {0x1bca0, 0x1bca3},
        {0x1d173, 0x1d17a}, {0xe0000, 0xe0fff}};
    return std::any_of(std::begin(ranges), std::end(ranges),
        [&](const auto &range) { return point >= range.first && point <= range.second; });
}

// A value as a message quotes it: what cannot be seen, as an escape. A
// control of ASCII and a byte that is no UTF-8 are shown as \xNN, another
// character that cannot be seen as \u{FEFF}.
std::string Shown(std::string_view text)
{
    static const char digits[] = "0123456789abcdef";
    static const char upperDigits[] = "0123456789ABCDEF";
    std::string shown;
    while (!text.empty()) {
        const auto character = Utf8At(text);
        const auto byte = static_cast<unsigned char>(text[0]);
        if (!character || byte < 0x20 || byte == 0x7f) {
            shown += std::string("\\x") + digits[byte >> 4] + digits[byte & 15];
            text.remove_prefix(1);
            continue;
        }
        const auto [point, length] = *character;
        if (Invisible(point)) {
            std::string hex;
            for (char32_t rest = point; rest != 0 || hex.size() < 4; rest >>= 4)
                hex.insert(hex.begin(), upperDigits[rest & 15]);
            shown += "\\u{" + hex + "}";
        } else {
            shown += text.substr(0, length);
        }
        text.remove_prefix(length);
    }
    return shown;
}

// The reason a value is refused, or nothing when it was taken into `config`.
using TFault = std::optional<std::string>;

// What may stand between the brackets: an IPv6 address (with a zone after
// a %, as fe80::1%eth0). The resolver tells a malformed one when it is used.
bool LooksLikeIpv6Address(std::string_view text)
{
    const std::string_view address = text.substr(0, text.find('%'));
    return address.find(':') != std::string_view::npos
           && address.find_first_not_of("0123456789abcdefABCDEF:.") == std::string_view::npos
           && (address.size() == text.size() || text.size() > address.size() + 1);
}

// The host as the resolver takes it: an IPv6 address written in brackets, as
// the driver's messages write one before its port, loses them.
TFault Host(std::string_view value, std::string &into)
{
    constexpr std::string_view Example = "[fe80::1]";
    if (value.empty())
        return std::string("a host name or address");
    if (!value.starts_with('[')) {
        if (value.find_first_of("[]") != std::string_view::npos)
            return std::string("a host name or address, with brackets only around an IPv6 address");
        into = value;
        return std::nullopt;
    }
    const auto close = value.find(']');
    if (close == std::string_view::npos)
        return "an IPv6 address closed by ], as " + std::string(Example);
    const std::string_view address = value.substr(1, close - 1);
    const std::string_view after = value.substr(close + 1);
    if (!LooksLikeIpv6Address(address))
        return "an IPv6 address between the brackets, as " + std::string(Example)
               + "; a host name or an IPv4 address is written without them";
    if (after.size() > 1 && after[0] == ':'
        && after.find_first_not_of("0123456789", 1) == std::string_view::npos) {
        return "the address alone, as [" + std::string(address)
               + "], and the port as port = " + std::string(after.substr(1));
    }
    if (!after.empty())
        return std::string("a host name or address, with brackets only around an IPv6 address");
    into = address;
    return std::nullopt;
}

TFault Number(std::string_view value, int low, int high, int &into)
{
    const std::optional<int> number = WholeNumber(value);
    if (!number || *number < low || *number > high)
        return "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
    into = *number;
    return std::nullopt;
}

TFault OneOf(std::string_view value, std::initializer_list<std::string_view> words)
{
    if (std::find(words.begin(), words.end(), value) != words.end())
        return std::nullopt;
    std::string list;
    for (const std::string_view word : words)
        list += (list.empty() ? "" : " or ") + std::string(word);
    return list;
}

TFault Take(TConfig &config, std::string_view key, std::string_view value)
{
    if (key == "transport") {
        if (TFault fault = OneOf(value, {"tcp", "rtu"}))
            return fault;
        config.transport = value == "tcp" ? TTransport::Tcp : TTransport::Rtu;
    } else if (key == "host") {
        return Host(value, config.host);
    } else if (key == "port") {
        return Number(value, 1, 65535, config.port);
    } else if (key == "device") {
        if (value.empty())
            return std::string("a serial device, such as ") + ExampleDevice;
        config.device = value;
    } else if (key == "baud") {
        const std::optional<int> speed = WholeNumber(value);
        if (!speed
            || std::find(std::begin(SerialSpeeds), std::end(SerialSpeeds), *speed)
                   == std::end(SerialSpeeds))
            return std::string(SpeedsAre);
        config.baud = *speed;
    } else if (key == "parity") {
        if (TFault fault = OneOf(value, {"N", "E", "O"}))
            return fault;
        config.parity = value[0];
    } else if (key == "data_bits") {
        // Modbus RTU frames are of 8 data bits; the key is there to say so.
        if (value != "8")
            return std::string("8: Modbus RTU sends 8 data bits");
        config.dataBits = 8;
    } else if (key == "stop_bits") {
        return Number(value, 1, 2, config.stopBits);
    } else if (key == "unit") {
        // Checked against the transport once the whole file is read.
        return Number(value, 0, 255, config.unit);
    } else if (key == "timeout_ms") {
        return Number(value, 1, 60000, config.timeoutMs);
    } else if (key == "first_coil") {
        return Number(value, 0, 65535, config.firstCoil);
    } else if (key == "first_input") {
        return Number(value, 0, 65535, config.firstInput);
    } else if (key == "inputs") {
        if (TFault fault = OneOf(value, {"discrete", "coils"}))
            return fault;
        config.inputs = value == "discrete" ? TInputTable::DiscreteInputs : TInputTable::Coils;
    }
    return std::nullopt;
}

constexpr std::array<std::string_view, 13> Keys
    = {"transport", "host", "port", "device", "baud", "parity", "data_bits", "stop_bits", "unit",
        "timeout_ms", "first_coil", "first_input", "inputs"};

// What the whole file must say, once every line is read.
void CheckComplete(const std::string &file, const TConfig &config,
    const std::map<std::string, long, std::less<>> &lines)
{
    const auto at = [&](std::string_view key) {
        const auto line = lines.find(key);
        return line == lines.end() ? file : file + ", line " + std::to_string(line->second);
    };
    if (!lines.contains("transport"))
        throw std::runtime_error(
            file + ": no transport given: say transport = tcp or transport = rtu");
    if (config.transport == TTransport::Tcp && config.host.empty())
        throw std::runtime_error(
            file
            + ": no host given: transport = tcp needs the board's address, as host = 192.168.1.50");
    if (config.transport == TTransport::Rtu && config.device.empty())
        throw std::runtime_error(
            file + ": no device given: transport = rtu needs the serial device, as device = "
            + ExampleDevice);
    if (config.transport == TTransport::Tcp && config.unit > 247 && config.unit < 255)
        throw std::runtime_error(
            at("unit") + ": unit " + std::to_string(config.unit)
            + " cannot be used over TCP: libmodbus sends units 0 to 247 and 255 only");
    if (config.transport == TTransport::Rtu && (config.unit < 1 || config.unit > 247))
        throw std::runtime_error(at("unit") + ": unit " + std::to_string(config.unit)
                                 + " cannot be used over RTU: it takes a unit from 1 to 247 (0 is "
                                   "a broadcast, which no board answers)");
}

// The places the configuration is looked for, after the variable's, in turn.
std::vector<std::filesystem::path> ConfigPlaces()
{
    std::vector<std::filesystem::path> places;
#ifdef _WIN32
    // The user's, in %APPDATA%, then the one beside the program.
    if (const wchar_t *data = ::_wgetenv(L"APPDATA"); data && *data)
        places.push_back(std::filesystem::path(data) / "quorvel-demo" / "modbus.conf");
    if (const std::filesystem::path program = windows::ModuleFile(nullptr); !program.empty())
        places.push_back(program.parent_path() / "modbus.conf");
#else
    // The XDG rules: a relative XDG_CONFIG_HOME is ignored.
    if (const char *config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        places.push_back(std::filesystem::path(config) / "quorvel-demo" / "modbus.conf");
    else if (const char *home = std::getenv("HOME"); home && *home == '/')
        places.push_back(std::filesystem::path(home) / ".config" / "quorvel-demo" / "modbus.conf");
    places.push_back("/etc/quorvel-demo/modbus.conf");
#endif
    return places;
}

// The commented example that comes with the driver.
std::string ExampleConfig()
{
#ifdef _WIN32
    return "modbus.conf in the folder modbus beside the program";
#else
    return QUORVEL_MODBUS_EXAMPLE;
#endif
}

// Only a regular file is read: a named pipe or a device could hold the
// panel's start for ever, or without end.
void CheckKind(const std::string &file, bool folder, bool regular)
{
    if (folder)
        throw std::runtime_error(file + ": is a folder, not a configuration file");
    if (!regular)
        throw std::runtime_error(file + ": is not a regular file, which a configuration file is");
}

void CheckSize(const std::string &file, std::uintmax_t size)
{
    if (size > MaxFileSize) {
        throw std::runtime_error(file + ": is larger than " + std::to_string(MaxFileSize / 1024)
                                 + " KiB, which no configuration file is");
    }
}

[[noreturn]] void CannotOpen(const std::string &file, int error)
{
    throw std::runtime_error(
        file + ": cannot be read: " + std::error_code(error, std::generic_category()).message());
}

#ifdef _WIN32
// The C runtime's descriptor, whose failure it puts in errno as for the
// standard streams.
int OpenFile(const std::filesystem::path &path)
{
    return ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

void CheckOpened(const std::string &file, int opened)
{
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(opened));
    BY_HANDLE_FILE_INFORMATION facts{};
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &facts))
        CheckKind(file, false, false);
    CheckKind(file, (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, true);
    CheckSize(file, std::uintmax_t(facts.nFileSizeHigh) << 32 | facts.nFileSizeLow);
}

int ReadSome(int opened, char *into, std::size_t length)
{
    return ::_read(opened, into, static_cast<unsigned>(length));
}

void CloseFile(int opened)
{
    ::_close(opened);
}
#else
int OpenFile(const std::filesystem::path &path)
{
    // A named pipe put in the file's place since it was looked at is opened
    // without waiting for a writer, then refused; a terminal does not become
    // the program's own.
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

void CheckOpened(const std::string &file, int opened)
{
    struct stat facts {};
    if (::fstat(opened, &facts) != 0)
        CannotOpen(file, errno);
    CheckKind(file, S_ISDIR(facts.st_mode), S_ISREG(facts.st_mode));
    CheckSize(file, static_cast<std::uintmax_t>(facts.st_size));
}

ssize_t ReadSome(int opened, char *into, std::size_t length)
{
    ssize_t got;
    do
        got = ::read(opened, into, length);
    while (got < 0 && errno == EINTR);
    return got;
}

void CloseFile(int opened)
{
    ::close(opened);
}
#endif

// The whole of the file at `path`, checked and read through the one
// descriptor, so that what is read is what was checked, whatever takes the
// file's name meanwhile.
std::string FileText(const std::filesystem::path &path, const std::string &file)
{
    struct TOpened {
        int descriptor;
        ~TOpened() { CloseFile(descriptor); }
    };
    const int opened = OpenFile(path);
    if (opened < 0)
        CannotOpen(file, errno);
    const TOpened closer{opened};
    CheckOpened(file, opened);
    std::string text;
    std::array<char, 16384> buffer;
    for (;;) {
        const auto got = ReadSome(opened, buffer.data(), buffer.size());
        if (got < 0)
            throw std::runtime_error(file + ": cannot be read to its end");
        if (got == 0)
            return text;
        text.append(buffer.data(), static_cast<std::size_t>(got));
        // A file that grew since it was looked at.
        CheckSize(file, text.size());
    }
}

} // namespace

std::filesystem::path FindConfigFile()
{
#ifdef _WIN32
    if (const wchar_t *named = ::_wgetenv(L"QUORVEL_MODBUS_CONFIG"); named && *named)
        return named;
#else
    if (const char *named = std::getenv("QUORVEL_MODBUS_CONFIG"); named && *named)
        return named;
#endif
    const std::vector<std::filesystem::path> places = ConfigPlaces();
    for (const std::filesystem::path &file : places) {
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(file, error);
        if (status.type() != std::filesystem::file_type::not_found && !error)
            return file;
        // A folder on the way that cannot be searched: the file may be there.
        if (error && error != std::errc::no_such_file_or_directory
            && error != std::errc::not_a_directory)
            throw std::runtime_error(PathText(file) + ": cannot be looked at: " + error.message());
    }
    std::string looked;
    for (std::size_t i = 0; i < places.size(); ++i)
        looked += (i == 0 ? "" : i + 1 == places.size() ? " nor " : ", ") + PathText(places[i]);
    looked = places.size() == 1 ? looked + " does not exist" : "neither " + looked + " exists";
    throw std::runtime_error("the Modbus driver has no configuration file: " + looked
                             + ", and QUORVEL_MODBUS_CONFIG names no other. Copy the example, "
                             + ExampleConfig() + ", to " + PathText(places.front())
                             + " and set the board's transport and address in it");
}

TConfig ReadConfigFile(const std::filesystem::path &path)
{
    const std::string file = PathText(path);
    // A device named outright is never opened: opening one may reset a board
    // or rewind a tape. What is read is checked again once open.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!error)
        CheckKind(
            file, std::filesystem::is_directory(status), std::filesystem::is_regular_file(status));
    std::istringstream in(FileText(path, file));
    TConfig config;
    std::map<std::string, long, std::less<>> lines;
    std::string text;
    for (long number = 1; std::getline(in, text); ++number) {
        std::string_view line = text;
        // A byte-order mark before the first line is no part of it.
        if (number == 1 && line.starts_with("\xef\xbb\xbf"))
            line.remove_prefix(3);
        // A line ended as Windows ends one.
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.size() > MaxLineLength) {
            throw std::runtime_error(file + ", line " + std::to_string(number) + ": is longer than "
                                     + std::to_string(MaxLineLength) + " characters");
        }
        // A comment begins at a # or, as in Windows' INI files, at a ;.
        line = Trimmed(line.substr(0, line.find_first_of("#;")));
        if (line.empty())
            continue;
        const std::string where = file + ", line " + std::to_string(number);
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            throw std::runtime_error(
                where + ": \"" + Shown(line) + "\" is not of the form key = value");
        const std::string_view key = Trimmed(line.substr(0, equals));
        const std::string_view value = Trimmed(line.substr(equals + 1));
        if (std::find(Keys.begin(), Keys.end(), key) == Keys.end())
            throw std::runtime_error(where + ": unknown key \"" + Shown(key) + "\"");
        if (const auto earlier = lines.find(key); earlier != lines.end())
            throw std::runtime_error(where + ": " + std::string(key)
                                     + " is given twice, first on line "
                                     + std::to_string(earlier->second));
        if (const TFault fault = Take(config, key, value))
            throw std::runtime_error(where + ": " + std::string(key) + " = \"" + Shown(value)
                                     + "\" is not valid: it takes " + *fault);
        lines.emplace(key, number);
    }
    CheckComplete(file, config, lines);
    return config;
}

} // namespace modbus_driver
