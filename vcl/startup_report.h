#pragma once

#include <string_view>

namespace vcl {

// Tells a person at a desktop why the program cannot start, where standard
// error is not seen: a plain message box, when a display can be opened, titled
// with the program's name. Returns once the box is closed, or at once when
// there is no display. Call it before any application object exists.
void ShowStartupError(const char *programName, std::string_view message);

} // namespace vcl
