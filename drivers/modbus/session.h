#pragma once

// What the four entries do, in a file of its own: neither the entries' file
// nor this header includes anything that declares the C library's open or
// close (<cstdint> declares neither), so that nothing declares them beside
// the entries.

#include <cstdint>

namespace modbus_driver {

// Reads the configuration and connects; throws std::runtime_error on failure,
// after which each command says why it cannot run, or tries to connect again.
void Setup();
void Switch(std::int32_t output, bool on);
std::uint8_t Read(std::int32_t input);

} // namespace modbus_driver
