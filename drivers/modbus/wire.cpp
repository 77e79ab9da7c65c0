/*
 * Builds whole transfers out of ReadSome and WriteSome, which may move only part of what is asked,
 * and turns their 0 into a TimedOut error.
 */
#include "wire.h"

#include <algorithm>

namespace modbus_driver {

void WriteAll(TLineHandle line, const TBytes &bytes, TClock::time_point deadline)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        const std::size_t now
            = WriteSome(line, bytes.data() + written, bytes.size() - written, deadline);
        if (now == 0)
            throw TWireError(TWireError::TimedOut, 0, "the request could not be sent in time");
        written += now;
    }
}

void ReadMore(TLineHandle line, std::size_t count, TBytes &into, TClock::time_point deadline)
{
    // Fixed before the loop because `into` grows: holding 3 bytes with 5 wanted, end is 8, and
    // once 2 arrive the next read asks for at most 3.
    const std::size_t end = into.size() + count;
    std::uint8_t buffer[260];
    while (into.size() < end) {
        const std::size_t got = ReadSome(
            line, buffer, std::min(sizeof buffer, end - into.size()), deadline, !into.empty());
        if (got == 0)
            throw TWireError(TWireError::TimedOut, 0, "no answer in time");
        into.insert(into.end(), buffer, buffer + got);
    }
}

void DropWaiting(TLineHandle line)
{
    std::uint8_t buffer[256];
    // With a deadline of now, the read returns 0 instead of waiting once nothing is left.
    while (ReadSome(line, buffer, sizeof buffer, TClock::now(), true) > 0) {}
}

} // namespace modbus_driver
