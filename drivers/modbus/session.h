#pragma once

// What the four entries do, in a file of its own: the entries' file includes
// no system header, and this one includes none either, so that nothing
// declares the C library's open and close beside them.

#include <cstdint>

namespace modbus_driver {

// Reads the configuration and connects; throws std::runtime_error on failure,
// after which each command says why it cannot run, or tries to connect again.
void Setup();
void Switch(std::int32_t output, bool on);
std::uint8_t Read(std::int32_t input);

} // namespace modbus_driver
