#include "device/driver_binding.h"
#include "device/driver_guard.h"
#include "main/form1.h"
#include "vcl/application.h"
#include "vcl/startup_report.h"

#include <cstdlib>
#include <iostream>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>

#include <string>
#endif

// The program's own name, whatever name it was started by: its title, its
// window class and the prefix of its messages.
constexpr const char *ProgramName = "quorvel-demo";

#ifdef _WIN32
// How the program, started afresh by its crash watcher, shows the line that
// names a driver's crash: in a box, since the crashed process cannot be
// trusted to draw one. Its one argument is read as the system gives it, wide.
constexpr const char *DriverCrashOption = "--driver-crash";

bool ShowsADriversCrash()
{
    int count = 0;
    wchar_t **words = CommandLineToArgvW(GetCommandLineW(), &count);
    const bool asked = words && count == 3 && std::wstring(words[1]) == L"--driver-crash";
    if (asked) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, words[2], -1, nullptr, 0, nullptr, nullptr);
        std::string line(size > 0 ? std::size_t(size - 1) : 0, '\0');
        WideCharToMultiByte(CP_UTF8, 0, words[2], -1, line.data(), size, nullptr, nullptr);
        vcl::ShowStartupError(ProgramName, line);
    }
    LocalFree(words);
    return asked;
}
#endif

int main(int, char **)
{
#ifdef _WIN32
    if (ShowsADriversCrash())
        return EXIT_FAILURE;
#endif
    TDriverBinding driver;
    try {
        driver = BindDriverLibrary();
    } catch (const TDriverBindError &error) {
        std::cerr << ProgramName << ": " << error.what() << '\n';
        vcl::ShowStartupError(ProgramName, error.what());
        return EXIT_FAILURE;
    }
#ifdef _WIN32
    WatchDriverCrashes(ProgramName, driver.file, DriverCrashOption);
#else
    WatchDriverCrashes(ProgramName, driver.file);
#endif
    const TDeviceCommands commands(driver.entries);

    vcl::TApplication application(ProgramName);
    application.CreateForm(Form1, commands);
    return application.Run();
}
