#pragma once

// The line the crash guards write when a driver crashes in an entry or ends
// the program there. It is made in a buffer set aside beforehand, with no
// allocation and no call into the C library: a signal handler may make it.

#include "device/driver_guard.h"

#include <cstdint>

namespace driver_guard {

// Appends from `at` to at most `end`; what does not fit is left out.
class TLineWriter
{
public:
    TLineWriter(char *at, char *end) : at_(at), end_(end) {}

    void Append(const char *text)
    {
        while (*text && at_ < end_)
            *at_++ = *text++;
    }

    void Append(std::int64_t number)
    {
        char digits[24];
        char *first = digits + sizeof digits;
        // Unsigned, so that the lowest number has its opposite.
        std::uint64_t rest = number < 0 ? std::uint64_t(-(number + 1)) + 1 : std::uint64_t(number);
        do {
            *--first = char('0' + rest % 10);
            rest /= 10;
        } while (rest > 0);
        if (number < 0)
            *--first = '-';
        while (first < digits + sizeof digits && at_ < end_)
            *at_++ = *first++;
    }

    void AppendHex(std::uint32_t number)
    {
        Append("0x");
        for (int shift = 28; shift >= 0; shift -= 4)
            if (at_ < end_)
                *at_++ = "0123456789abcdef"[(number >> shift) & 15];
    }

    char *End() const { return at_; }

private:
    char *at_;
    char *const end_;
};

// "<what> open(5)", after the driver's name: the entry running and its
// arguments.
inline void AppendCall(TLineWriter &rest, const char *what, const char *entry)
{
    rest.Append(what);
    rest.Append(entry);
    rest.Append("(");
    for (int argument = 0; argument < runningArgumentCount; ++argument) {
        if (argument > 0)
            rest.Append(", ");
        rest.Append(std::int64_t(runningArguments[argument]));
    }
    rest.Append(")");
}

} // namespace driver_guard
