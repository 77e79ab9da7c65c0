#pragma once

#include <filesystem>

// Names the configuration file that the driver reads, as the Modbus driver's
// QUORVEL_MODBUS_CONFIG, for this process and the driver it binds after.
// Throws std::system_error when the environment cannot take it.
void SetDriverConfig(const std::filesystem::path &file);
