#include "config.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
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

// A value as a message quotes it: what cannot be shown, as an escape.
std::string Shown(std::string_view text)
{
    static const char digits[] = "0123456789abcdef";
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            shown += std::string("\\x") + digits[byte >> 4] + digits[byte & 15];
        else
            shown += c;
    }
    return shown;
}

// The reason a value is refused, or nothing when it was taken into `config`.
using TFault = std::optional<std::string>;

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
        if (value.empty())
            return std::string("a host name or address");
        config.host = value;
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

} // namespace

std::string PathText(const std::filesystem::path &path)
{
    // On Windows string() is in the ANSI code page, which may not hold the
    // name's letters; the driver's messages are UTF-8.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

namespace {

// The places the configuration is looked for, after the variable's, in turn.
std::vector<std::filesystem::path> ConfigPlaces()
{
    std::vector<std::filesystem::path> places;
#ifdef _WIN32
    // The user's, in %APPDATA%, then the one beside the program.
    if (const wchar_t *data = ::_wgetenv(L"APPDATA"); data && *data)
        places.push_back(std::filesystem::path(data) / "quorvel-demo" / "modbus.conf");
    std::wstring program(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length
            = ::GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
        if (length == 0)
            break;
        if (length < program.size()) {
            program.resize(length);
            places.push_back(std::filesystem::path(program).parent_path() / "modbus.conf");
            break;
        }
        program.resize(program.size() * 2);
    }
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
    // Only a regular file is read: a named pipe or a device could hold the
    // panel's start for ever, or without end.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (std::filesystem::is_directory(status))
        throw std::runtime_error(file + ": is a folder, not a configuration file");
    if (!error && !std::filesystem::is_regular_file(status))
        throw std::runtime_error(file + ": is not a regular file, which a configuration file is");
    std::ifstream in(path);
    if (!in) {
        const std::error_code why(errno, std::generic_category());
        throw std::runtime_error(file + ": cannot be read: " + why.message());
    }
    if (std::filesystem::file_size(path, error) > MaxFileSize) {
        throw std::runtime_error(file + ": is larger than " + std::to_string(MaxFileSize / 1024)
                                 + " KiB, which no configuration file is");
    }
    TConfig config;
    std::map<std::string, long, std::less<>> lines;
    std::string text;
    for (long number = 1; std::getline(in, text); ++number) {
        std::string_view line = text;
        // A byte-order mark before the first line is no part of it.
        if (number == 1 && line.starts_with("\xef\xbb\xbf"))
            line.remove_prefix(3);
        if (line.size() > MaxLineLength) {
            throw std::runtime_error(file + ", line " + std::to_string(number) + ": is longer than "
                                     + std::to_string(MaxLineLength) + " characters");
        }
        line = Trimmed(line.substr(0, line.find('#')));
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
    if (in.bad())
        throw std::runtime_error(file + ": cannot be read to its end");
    CheckComplete(file, config, lines);
    return config;
}

} // namespace modbus_driver
