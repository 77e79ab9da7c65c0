#pragma once

// The name the program's messages start with.
inline constexpr char ProgramName[] = "quorvel-io";

// Exit status for a command line that cannot be run.
inline constexpr int UsageErrorStatus = 2;
