#include "device/driver_binding.h"
#include "device/driver_guard.h"
#include "main/form1.h"
#include "vcl/application.h"
#include "vcl/startup_report.h"

#include <cstdlib>
#include <iostream>

// The program's own name, whatever name it was started by: its title, its
// window class and the prefix of its messages.
constexpr const char *ProgramName = "quorvel-demo";

int main(int, char **)
{
    TDriverBinding driver;
    try {
        driver = BindDriverLibrary();
    } catch (const TDriverBindError &error) {
        std::cerr << ProgramName << ": " << error.what() << '\n';
        vcl::ShowStartupError(ProgramName, error.what());
        return EXIT_FAILURE;
    }
    WatchDriverCrashes(ProgramName, driver.file);
    const TDeviceCommands commands(driver.entries);

    vcl::TApplication application(ProgramName);
    application.CreateForm(Form1, commands);
    return application.Run();
}
