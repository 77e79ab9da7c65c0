#pragma once

// The name the program's messages start with.
inline constexpr char ProgramName[] = "quorvel-io";

// The exit statuses beside 0, every command ran, and 1, a failure.
// A command line that cannot be run.
inline constexpr int UsageErrorStatus = 2;
// --status, when the last read gives "close": apart from 1 and 2, so that a
// script tells a closed input from a failure.
inline constexpr int ClosedStatus = 3;
