/*
 * Carries out a parsed command line on a bound driver. RunCommands reports the driver if asked,
 * makes the setup call, then passes each command to Run, round after round. Run makes one device
 * call and prints what a read gives; the state it returns is kept in lastRead, which --status
 * turns into the exit status. An exception from a driver entry or from PrintLine ends the rounds
 * at once.
 */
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
#include <thread>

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
    // The flush above makes a failed write show here, before another command is sent.
    if (!std::cout)
        throw std::runtime_error("cannot write to standard output");
}

// Returns what a read gives, and nothing for the other commands.
std::string_view Run(const TDeviceCommands &device, const TCommand &command, bool names)
{
    switch (command.kind) {
    case TCommand::TKind::Open:
        device.OpenOutput(command.number);
        break;
    case TCommand::TKind::Close:
        device.CloseOutput(command.number);
        break;
    case TCommand::TKind::Read: {
        const std::string_view state = device.ReadInput(command.number);
        // The temporary string lives until PrintLine returns, so its view stays valid; input 5
        // prints "5 open" with names, "open" without.
        PrintLine(names ? std::to_string(command.number) + ' ' : std::string(), state);
        return state;
    }
    }
    return {};
}

} // namespace

int RunCommands(const TDriverBinding &driver, const TArguments &arguments)
{
    const TDeviceCommands device(driver.entries);
    std::string_view lastRead;
    try {
        if (arguments.showDriver)
            PrintLine(PathText(driver.file), " (" + std::string(SourceWords(driver.source)) + ")");
        // Leaving before Start means that showing the driver alone calls none of its entries.
        if (arguments.commands.empty())
            return EXIT_SUCCESS;
        device.Start();
        for (int round = 0; round < arguments.repeat; ++round) {
            if (round > 0)
                std::this_thread::sleep_for(arguments.interval);
            for (const TCommand &command : arguments.commands) {
                // Open and close return an empty view, so "read 5 open 2" still ends with input
                // 5's state.
                if (const std::string_view state = Run(device, command, arguments.names);
                    !state.empty())
                    lastRead = state;
            }
        }
    } catch (const std::exception &error) {
        std::cerr << ProgramName << ": " << DriverMessageText(error.what()) << '\n';
        return EXIT_FAILURE;
    } catch (...) {
        std::cerr << ProgramName << ": the driver raised an exception of an unknown kind\n";
        return EXIT_FAILURE;
    }
    // Reached only when every round succeeded, so a failure's status is never replaced by
    // ClosedStatus.
    if (arguments.status && lastRead == TDeviceCommands::CloseWord)
        return ClosedStatus;
    return EXIT_SUCCESS;
}
