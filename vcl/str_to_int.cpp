/*
 * Converts text to a 32-bit integer in one left-to-right scan: leading spaces, one optional sign,
 * an optional hex prefix, then digits to the very end; anything else, a trailing space included,
 * gives no value.
 */
#include "vcl/str_to_int.h"

#include <limits>

namespace vcl {

namespace {

int DigitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    // 16 is too large for either base, so a character that is no digit fails the final comparison,
    // as "a" (10) does in base 10.
    int digit = 16;
    if (u >= u'0' && u <= u'9')
        digit = u - u'0';
    else if (u >= u'a' && u <= u'f')
        digit = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
        digit = u - u'A' + 10;
    return digit < base ? digit : -1;
}

bool StartsWithHexPrefix(QStringView text, qsizetype &length)
{
    if (text.startsWith(u'$') || text.startsWith(u'x') || text.startsWith(u'X')) {
        length = 1;
        return true;
    }
    if (text.startsWith(u"0x") || text.startsWith(u"0X")) {
        length = 2;
        return true;
    }
    return false;
}

} // namespace

std::optional<std::int32_t> StrToInt(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;

    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }

    int base = 10;
    qsizetype prefix = 0;
    if (StartsWithHexPrefix(text.sliced(i), prefix)) {
        base = 16;
        i += prefix;
    }
    // Without this, "", "-" or "$" would skip the loop and read as 0.
    if (i == text.size())
        return std::nullopt;

    // The magnitude may reach 2^31 only when the number is negative.
    const std::int64_t limit = std::int64_t(std::numeric_limits<std::int32_t>::max()) + negative;
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i], base);
        if (digit < 0)
            return std::nullopt;
        magnitude = magnitude * base + digit;
        // Checked at each digit, so the 64-bit magnitude cannot overflow however long the text;
        // "$FFFFFFFF" is refused, not wrapped to -1.
        if (magnitude > limit)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

} // namespace vcl
