#pragma once

// Descriptors 0, 1 and 2 are standard input, output and error only while they
// are open. One that the program was started without is the next file opened,
// a driver's socket or serial line say, and whatever the program prints then
// goes to the device.

#include <string>

// Puts /dev/null, opened for reading only, on each of descriptors 0, 1 and 2
// that is closed, so that a write there fails (EBADF) as a write to a closed
// descriptor does, and nothing else can take its place. To be called first in
// main(), before any file is opened. Returns an empty string, or why a closed
// descriptor could not be filled; those after it are then left closed. Not
// on Windows, where a program's standard handles are another matter.
std::string FillClosedStandardDescriptors();
