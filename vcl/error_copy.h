#pragma once

#include <string>

namespace vcl {

// Copies a line to standard error without ever making the caller wait: a
// writer thread of its own writes it, however long standard error takes to
// be read, or never is (a pipe that a launcher reads only at the end). The
// lines keep their order. While more than a few megabytes wait, a line is not
// kept, and a short line says so in its place. When the program ends, what
// is left is written as long as standard error takes it, and dropped once it
// has taken nothing for half a second.
void CopyToStandardError(std::string line);

} // namespace vcl
