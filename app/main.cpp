#include "device/driver_binding.h"
#include "device/driver_guard.h"
#include "main/form1.h"
#include "vcl/application.h"
#include "vcl/startup_report.h"

#include <cstdlib>
#include <iostream>

int main(int, char *argv[])
{
    TDriverBinding driver;
    try {
        driver = BindDriverLibrary();
    } catch (const TDriverBindError &error) {
        std::cerr << "quorvel-demo: " << error.what() << '\n';
        vcl::ShowStartupError(argv[0], error.what());
        return EXIT_FAILURE;
    }
    WatchDriverCrashes("quorvel-demo", driver.file);
    const TDeviceCommands commands(driver.entries);

    vcl::TApplication application(argv[0]);
    application.CreateForm(Form1, commands);
    return application.Run();
}
