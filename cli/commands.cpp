#include "cli/commands.h"

#include "cli/program.h"
#include "device/device_commands.h"
#include "device/utf8.h"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

std::string_view SourceWords(TDriverSource source)
{
    switch (source) {
    case TDriverSource::Folder:
        return "beside the program";
    case TDriverSource::SystemSearch:
        return "the system's library search";
    case TDriverSource::LastResort:
        return "the installed simulated board";
    case TDriverSource::NamedFile:
        return "named by --driver";
    }
    return "found in an unknown way";
}

// Each line is out before the next driver call, which may never return.
void PrintLine(std::string_view first, std::string_view second = {})
{
    std::cout << first << second << std::endl;
    if (!std::cout)
        throw std::runtime_error("cannot write to standard output");
}

void Run(const TDeviceCommands &device, const TCommand &command)
{
    switch (command.kind) {
    case TCommand::TKind::Open:
        device.OpenOutput(command.number);
        break;
    case TCommand::TKind::Close:
        device.CloseOutput(command.number);
        break;
    case TCommand::TKind::Read:
        PrintLine(device.ReadInput(command.number));
        break;
    }
}

} // namespace

int RunCommands(const TDriverBinding &driver, const TArguments &arguments)
{
    const TDeviceCommands device(driver.entries);
    try {
        if (arguments.list)
            PrintLine(PathText(driver.file), " (" + std::string(SourceWords(driver.source)) + ")");
        if (arguments.commands.empty())
            return EXIT_SUCCESS;
        device.Start();
        for (const TCommand &command : arguments.commands)
            Run(device, command);
    } catch (const std::exception &error) {
        std::cerr << ProgramName << ": " << DriverMessageText(error.what()) << '\n';
        return EXIT_FAILURE;
    } catch (...) {
        std::cerr << ProgramName << ": the driver raised an exception of an unknown kind\n";
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
