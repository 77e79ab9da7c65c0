#pragma once

// Text the program shows or reads, in UTF-8 on every system.

#include "common/path_text.h"

#include <string>
#include <vector>

// A driver's message in UTF-8, as the program writes it out. On Windows,
// where much older code writes its texts in the ANSI code page, text that is
// not valid UTF-8 is read in that code page; elsewhere it is passed on as it
// is. A null message, from a careless driver, is empty.
#ifdef _WIN32
std::string DriverMessageText(const char *message);
#else
inline std::string DriverMessageText(const char *message)
{
    return message ? message : "";
}
#endif

#ifdef _WIN32
// The command line as Windows has it, wide, in UTF-8 words, the program's own
// name first: the ANSI words of argv cannot hold a folder named "Prüf Ω 測試".
std::vector<std::string> Utf8CommandLine();
#endif
