// Reads each configuration file named on its command line as the Modbus
// driver does, and says what it read, without opening the line it names:
// the examples a user copies name boards and ports that are not here.
//
//   modbus_config_reader FILE...
//
// For each FILE, one line: the file, a tab, then "read" and each setting as
// key=value, tab-separated, or "refused" and the driver's message. The exit
// status is 0 when every file was read, 1 otherwise.

#include "common/path_text.h"
#include "drivers/modbus/config.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>
#endif

namespace {

using modbus_driver::TConfig;

std::string Settings(const TConfig &config)
{
    const bool tcp = config.transport == modbus_driver::TTransport::Tcp;
    const bool discrete = config.inputs == modbus_driver::TInputTable::DiscreteInputs;
    return std::string("transport=") + (tcp ? "tcp" : "rtu") + "\thost=" + config.host
           + "\tport=" + std::to_string(config.port) + "\tdevice=" + config.device
           + "\tbaud=" + std::to_string(config.baud) + "\tparity=" + config.parity + "\tdata_bits="
           + std::to_string(config.dataBits) + "\tstop_bits=" + std::to_string(config.stopBits)
           + "\tunit=" + std::to_string(config.unit) + "\ttimeout_ms="
           + std::to_string(config.timeoutMs) + "\tfirst_coil=" + std::to_string(config.firstCoil)
           + "\tfirst_input=" + std::to_string(config.firstInput)
           + "\tinputs=" + (discrete ? "discrete" : "coils");
}

// The files named, as the system gives them: on Windows in UTF-16, which
// the ANSI code page's argv may not hold.
std::vector<std::filesystem::path> Files(int argc, char **argv)
{
    std::vector<std::filesystem::path> files;
#ifdef _WIN32
    (void)argv;
    int count = 0;
    wchar_t **words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    for (int i = 1; words && i < count; ++i)
        files.emplace_back(words[i]);
    ::LocalFree(words);
#else
    for (int i = 1; i < argc; ++i)
        files.emplace_back(argv[i]);
#endif
    (void)argc;
    return files;
}

} // namespace

int main(int argc, char **argv)
{
    int status = EXIT_SUCCESS;
    for (const std::filesystem::path &file : Files(argc, argv)) {
        std::string verdict;
        try {
            verdict = "read\t" + Settings(modbus_driver::ReadConfigFile(file));
        } catch (const std::runtime_error &error) {
            verdict = std::string("refused\t") + error.what();
            status = EXIT_FAILURE;
        }
        std::cout << PathText(file) << '\t' << verdict << '\n';
    }
    return status;
}
