#include "cli/driver_config.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace {

constexpr char Variable[] = "QUORVEL_MODBUS_CONFIG";

} // namespace

void SetDriverConfig(const std::filesystem::path &file)
{
#ifdef _WIN32
    // The C runtime's copy of the environment, which a driver on the same
    // runtime reads by _wgetenv, and the process's, which a driver on
    // another copies when it is loaded: _wputenv_s sets both. In UTF-16, so
    // that a name beyond the ANSI code page arrives whole.
    const std::wstring variable(Variable, Variable + sizeof Variable - 1);
    if (const errno_t error = _wputenv_s(variable.c_str(), file.c_str()); error != 0)
        throw std::system_error(
            error, std::generic_category(), std::string("cannot set ") + Variable);
#else
    if (setenv(Variable, file.c_str(), 1) != 0)
        throw std::system_error(
            errno, std::generic_category(), std::string("cannot set ") + Variable);
#endif
}
