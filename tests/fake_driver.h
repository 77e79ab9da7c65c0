#pragma once

#include "device/driver_library.h"

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// A driver inside the test program: it notes every call, gives the readin
// result it is told to, and can throw from one entry as a faulty driver might.
namespace fake_driver {

struct Call {
    std::string entry;
    std::int32_t first = 0;
    std::int32_t second = 0;
    bool operator==(const Call &) const = default;
};

// "open(5)", "setup(888, 10)".
std::string ToString(const Call &call);

extern std::vector<Call> calls;
extern TInputState readinGives;
// The entry that throws std::runtime_error("<entry> failed"), or "" for none.
extern std::string throwingEntry;
// The entry that takes `pauseMs` before it returns (a slow board), or "" for none.
extern std::string pausingEntry;
extern int pauseMs;
// The thread each call was made on, last one last.
extern std::vector<std::thread::id> threads;

// Forgets the calls; readin gives 0, nothing throws and nothing pauses.
void Reset();

const TDriverLibrary &Library();

} // namespace fake_driver
