#include "device/driver_binding.h"
#include "device/driver_guard.h"
#include "device/standard_descriptors.h"
#include "main/driver_calls.h"
#include "main/form1.h"
#include "vcl/application.h"
#include "vcl/startup_report.h"

#include <cstdlib>
#include <iostream>
#include <string>

#ifdef _WIN32
#include "device/utf8.h"

#include <vector>
#endif

// The program's own name, whatever name it was started by: its title, its
// window class and the prefix of its messages.
constexpr const char *ProgramName = "quorvel-demo";

// How the program, started afresh by its crash watcher on Windows, shows the
// line that names a driver's crash: in a box, since the crashed process
// cannot be trusted to draw one.
constexpr const char *DriverCrashOption = "--driver-crash";

#ifdef _WIN32
bool ShowsADriversCrash()
{
    const std::vector<std::string> words = Utf8CommandLine();
    const bool asked = words.size() == 3 && words[1] == DriverCrashOption;
    if (asked)
        vcl::ShowStartupError(ProgramName, words[2]);
    return asked;
}
#endif

int main(int, char **)
{
#ifdef _WIN32
    if (ShowsADriversCrash())
        return EXIT_FAILURE;
#else
    // Before any file is opened, so that none, the driver's line least of
    // all, takes a closed descriptor's place. Said on standard error alone:
    // a box would first open the display's connection.
    if (const std::string problem = FillClosedStandardDescriptors(); !problem.empty()) {
        std::cerr << ProgramName << ": " << problem << '\n';
        return EXIT_FAILURE;
    }
#endif
    TDriverBinding driver;
    try {
        driver = BindDriverLibrary();
    } catch (const TDriverBindError &error) {
        std::cerr << ProgramName << ": " << error.what() << '\n';
        vcl::ShowStartupError(ProgramName, error.what());
        return EXIT_FAILURE;
    }
    WatchDriverCrashes(ProgramName, driver.file, DriverCrashOption);
    const TPanelCalls calls;
    const TDeviceCommands commands(driver.entries, &calls);

    vcl::TApplication application(ProgramName);
    application.CreateForm(Form1, commands);
    return application.Run();
}
