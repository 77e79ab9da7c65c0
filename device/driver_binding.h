#pragma once

#include "device/driver_library.h"

#include <filesystem>
#include <stdexcept>

// Why the driver library could not be bound: a message naming the file or the
// entry, and what the system said.
class TDriverBindError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The platform's file name for the library called Driver.
#ifdef _WIN32
inline constexpr char DriverFileName[] = "Driver.dll";
#else
inline constexpr char DriverFileName[] = "libDriver.so";
#endif

// Which step of the search gave the library.
enum class TDriverSource {
    Folder, // the folder looked in first: at start, the executable's
    SystemSearch, // the system's library search
    LastResort, // the last resort: at start, the installed simulated board's folder
    NamedFile, // the one file named to BindDriverFile
};

struct TDriverBinding {
    TDriverLibrary entries;
    std::filesystem::path file; // the library the entries came from
    TDriverSource source = TDriverSource::Folder; // the step that found it
};

// Binds the driver library called Driver (libDriver.so on Linux): the file in
// `folder` when there is one, otherwise whatever the system's library search
// finds, otherwise, when the search finds no such file at all, the file in
// `lastResort`. A file found and not loadable ends the search. All four
// entries are resolved at once, or none is. The library then stays loaded
// until the process ends; nothing unloads it.
// Throws TDriverBindError when the library or any of its entries is missing.
TDriverBinding BindDriverLibrary(
    const std::filesystem::path &folder, const std::filesystem::path &lastResort = {});

// Binds as the program does at start: the running executable's folder first,
// and last the folder of the installed simulated board.
TDriverBinding BindDriverLibrary();

// Binds exactly `file`, whatever its name, and never searches for it: a
// relative path is taken from the current folder. It is refused for the same
// faults, in the same words, as a file in BindDriverLibrary's folder (not a
// regular file or a link to one, not loadable, lacking an entry), and when
// nothing of that name is there.
TDriverBinding BindDriverFile(const std::filesystem::path &file);
