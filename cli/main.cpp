#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/help.h"
#include "device/driver_binding.h"
#include "device/driver_guard.h"

#include <cstddef>
#include <cstdlib>
#include <iostream>

int main(int argc, char *argv[])
{
    TArguments arguments;
    try {
        arguments = ReadArguments({argv + 1, argc > 0 ? std::size_t(argc - 1) : 0});
    } catch (const TUsageError &error) {
        std::cerr << ProgramName << ": " << error.what() << "\nTry '" << ProgramName
                  << " --help'.\n";
        return UsageErrorStatus;
    }
    if (arguments.action == TArguments::TAction::Help) {
        std::cout << HelpText();
        return EXIT_SUCCESS;
    }
    if (arguments.action == TArguments::TAction::Version) {
        std::cout << ProgramName << ' ' << QUORVEL_VERSION << '\n';
        return EXIT_SUCCESS;
    }

    TDriverBinding driver;
    try {
        driver = arguments.driver ? BindDriverFile(*arguments.driver) : BindDriverLibrary();
    } catch (const TDriverBindError &error) {
        std::cerr << ProgramName << ": " << error.what() << '\n';
        return EXIT_FAILURE;
    }
    WatchDriverCrashes(ProgramName, driver.file);
    return RunCommands(driver, arguments);
}
