#pragma once

#include "cli/arguments.h"
#include "device/driver_binding.h"

// Says which driver is bound when --list asks, then makes the driver's setup
// call and runs the commands in order, printing what each read gives. Stops
// at the first failure, and says what it is: one the driver reports, by an
// exception from an entry, or a line that cannot be written. Returns the
// program's exit status.
int RunCommands(const TDriverBinding &driver, const TArguments &arguments);
