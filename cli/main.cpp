#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/driver_config.h"
#include "cli/help.h"
#include "cli/program.h"
#include "device/driver_binding.h"
#include "device/driver_guard.h"
#include "device/standard_descriptors.h"

#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <iostream>
#include <string>
#include <system_error>

#ifdef _WIN32
#include "device/utf8.h"

#include <windows.h>

#include <vector>
#endif

int main(int argc, char *argv[])
{
#ifdef _WIN32
    // One encoding for all that is printed, UTF-8, which the console is told.
    SetConsoleOutputCP(CP_UTF8);
    std::vector<std::string> wide = Utf8CommandLine();
    std::vector<char *> utf8;
    for (std::string &word : wide)
        utf8.push_back(word.data());
    argc = int(utf8.size());
    argv = utf8.data();
#else
    // Before any file is opened, so that none, the driver's line least of
    // all, takes a closed descriptor's place and gets what is printed.
    if (const std::string problem = FillClosedStandardDescriptors(); !problem.empty()) {
        std::cerr << ProgramName << ": " << problem << '\n';
        return EXIT_FAILURE;
    }
    // A reader that goes away (| head) is standard output that cannot be
    // written: said, with status 1, not a silent death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    TArguments arguments;
    try {
        arguments = ReadArguments({argv + 1, argc > 0 ? std::size_t(argc - 1) : 0});
    } catch (const TUsageError &error) {
        std::cerr << ProgramName << ": " << error.what() << "\nTry '" << ProgramName
                  << " --help'.\n";
        return UsageErrorStatus;
    }
    if (arguments.action != TArguments::TAction::Run) {
        if (arguments.action == TArguments::TAction::Help)
            std::cout << HelpText();
        else
            std::cout << ProgramName << ' ' << QUORVEL_VERSION << '\n';
        std::cout.flush();
        if (!std::cout) {
            std::cerr << ProgramName << ": cannot write to standard output\n";
            return EXIT_FAILURE;
        }
        return EXIT_SUCCESS;
    }

    TDriverBinding driver;
    try {
        // Before the driver is loaded: a driver on a C runtime of its own
        // copies the environment then.
        if (arguments.config)
            SetDriverConfig(*arguments.config);
        driver = arguments.driver ? BindDriverFile(*arguments.driver) : BindDriverLibrary();
    } catch (const TDriverBindError &error) {
        std::cerr << ProgramName << ": " << error.what() << '\n';
        return EXIT_FAILURE;
    } catch (const std::system_error &error) {
        std::cerr << ProgramName << ": " << error.what() << '\n';
        return EXIT_FAILURE;
    }
    WatchDriverCrashes(ProgramName, driver.file);
    return RunCommands(driver, arguments);
}
