#pragma once

#include <cstdint>

// Numbers an output of the device. The window offers 1 to 21; numbers count from 1.
using TOutputNumber = std::int32_t;
// Numbers an input of the device. The window offers 1 to 16; numbers count from 1.
using TInputNumber = std::int32_t;
// What the driver's readin returns. Only 1 has a meaning of its own: "open".
using TInputState = std::uint8_t;

// The driver library's entries, with the C calling convention and every argument
// by value. Results of setup, open and close are never read.
extern "C" {
typedef void TSetupEntry(std::int32_t, std::int32_t);
typedef void TOpenEntry(TOutputNumber);
typedef void TCloseEntry(TOutputNumber);
typedef TInputState TReadinEntry(TInputNumber);
}

// The four entries of a bound driver library. Whoever binds the library keeps it
// loaded for as long as this table is in use; the table owns nothing.
struct TDriverLibrary {
    TSetupEntry *setup = nullptr;
    TOpenEntry *open = nullptr;
    TCloseEntry *close = nullptr;
    TReadinEntry *readin = nullptr;
};
