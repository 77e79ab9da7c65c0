#pragma once

#include "cli/arguments.h"
#include "device/driver_binding.h"

// Says which driver is bound when --show-driver asks, then makes the
// driver's setup call and runs the commands in order, as many rounds as
// --repeat asks with --interval between two, printing what each read gives.
// Stops at the first failure, and says what it is: one the driver reports,
// by an exception from an entry, or a line that cannot be written. Returns
// the program's exit status, which with --status tells the last read's state.
int RunCommands(const TDriverBinding &driver, const TArguments &arguments);
