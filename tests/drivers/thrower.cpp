// Kept apart from the entries: this file needs the C++ library's headers, and
// the file that defines open and close must not see the C library's declarations.

#include "thrower.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

void ThrowIfAsked(const char *entry, std::int32_t first, const std::int32_t *second)
{
    const char *asked = std::getenv("QUORVEL_DRIVER_THROW_IN");
    if (!asked || std::string_view(asked) != entry)
        return;
    const char *kind = std::getenv("QUORVEL_DRIVER_THROW_KIND");
    if (kind && std::string_view(kind) == "int")
        throw 42;
    if (const char *message = std::getenv("QUORVEL_DRIVER_THROW_MESSAGE"))
        throw std::runtime_error(message);
    std::string call = std::string(entry) + "(" + std::to_string(first);
    if (second)
        call += ", " + std::to_string(*second);
    throw std::runtime_error("the test driver refuses " + call + ")");
}
