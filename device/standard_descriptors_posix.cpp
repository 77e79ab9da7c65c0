#include "device/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

std::string FillClosedStandardDescriptors()
{
    constexpr const char *names[] = {"standard input", "standard output", "standard error"};
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
            continue;
        // Those below it are open by now, and open() takes the lowest free
        // descriptor: this one. Not closed on exec, as a standard one is not.
        if (open("/dev/null", O_RDONLY) == -1) {
            return std::string("cannot open /dev/null in place of the closed ") + names[descriptor]
                   + ": " + std::strerror(errno);
        }
    }
    return {};
}
