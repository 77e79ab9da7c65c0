#include "device/driver_guard.h"

// Nothing is watched on Windows yet: a later change reports a crash in the
// driver there too. The scopes around the driver's calls still mark them.
void WatchDriverCrashes(const char *, const std::filesystem::path &) {}
