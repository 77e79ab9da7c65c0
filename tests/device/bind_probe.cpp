// Binds the libDriver.so in a folder through the program's own binding and
// drives it through the device commands, printing what it finds:
//
//   bind_probe FOLDER
//   bound /path/libDriver.so
//   input 3 with output 3 opened: open
//   input 3 with output 3 closed: close
#include "device/device_commands.h"
#include "device/driver_binding.h"

#include <cstdlib>
#include <iostream>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::cerr << "usage: bind_probe FOLDER\n";
        return 2;
    }
    TDriverBinding driver;
    try {
        driver = BindDriverLibrary(argv[1]);
    } catch (const TDriverBindError &error) {
        std::cerr << "bind_probe: " << error.what() << '\n';
        return EXIT_FAILURE;
    }
    std::cout << "bound " << driver.file.string() << '\n';
    const TDeviceCommands commands(driver.entries);
    commands.Start();
    commands.OpenOutput(3);
    std::cout << "input 3 with output 3 opened: " << commands.ReadInput(3) << '\n';
    commands.CloseOutput(3);
    std::cout << "input 3 with output 3 closed: " << commands.ReadInput(3) << '\n';
    return EXIT_SUCCESS;
}
