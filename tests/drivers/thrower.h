#pragma once

#include <cstdint>

// Throws when QUORVEL_DRIVER_THROW_IN names `entry`: a std::runtime_error
// naming the call ("the test driver refuses open(5)") or with the message
// QUORVEL_DRIVER_THROW_MESSAGE, or an int when QUORVEL_DRIVER_THROW_KIND is
// "int". `second` is null for a call of one argument.
void ThrowIfAsked(const char *entry, std::int32_t first, const std::int32_t *second);
