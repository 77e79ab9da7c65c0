// Feeds the integer conversion any UTF-16 text and holds it to a reading of
// its rules made here, the plain way: it must agree, leave the text as it
// was, and neither crash nor do anything undefined (the sanitizers see to that).
#include "vcl/str_to_int.h"

#include "tests/vcl/str_to_int_cases.h"

#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The value of c as a digit of base, or -1.
int DigitOf(char16_t c, int base)
{
    constexpr std::u16string_view lower = u"0123456789abcdef";
    constexpr std::u16string_view upper = u"0123456789ABCDEF";
    const std::size_t at = lower.substr(0, base).find(c);
    if (at != std::u16string_view::npos)
        return int(at);
    const std::size_t atUpper = upper.substr(0, base).find(c);
    return atUpper != std::u16string_view::npos ? int(atUpper) : -1;
}

// The rules, read one step at a time: blanks, sign, prefix, then digits only.
// The magnitude is bounded by its count of significant digits before it is
// computed, so no length of text can overflow it.
std::optional<std::int32_t> ReferenceReading(std::u16string_view text)
{
    while (!text.empty() && text.front() == u' ')
        text.remove_prefix(1);

    bool negative = false;
    if (!text.empty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text.remove_prefix(1);
    }

    constexpr std::u16string_view hexPrefixes[] = {u"0x", u"0X", u"$", u"x", u"X"};
    int base = 10;
    for (std::u16string_view prefix : hexPrefixes) {
        if (text.starts_with(prefix)) {
            base = 16;
            text.remove_prefix(prefix.size());
            break;
        }
    }
    if (text.empty())
        return std::nullopt;
    for (char16_t c : text) {
        if (DigitOf(c, base) < 0)
            return std::nullopt;
    }

    while (text.size() > 1 && text.front() == u'0')
        text.remove_prefix(1);
    // 2^31 has 10 decimal digits, 8 hexadecimal ones.
    if (text.size() > (base == 10 ? 10u : 8u))
        return std::nullopt;
    std::int64_t magnitude = 0;
    for (char16_t c : text)
        magnitude = magnitude * base + DigitOf(c, base);

    const std::int64_t twoTo31 = std::int64_t(1) << 31;
    if (magnitude > (negative ? twoTo31 : twoTo31 - 1))
        return std::nullopt;
    return std::int32_t(negative ? -magnitude : magnitude);
}

std::string Shown(std::optional<std::int32_t> value)
{
    return value ? std::to_string(*value) : "no number";
}

void PrintUnits(std::u16string_view text)
{
    std::fprintf(stderr, "text (%zu code units):", text.size());
    for (char16_t c : text)
        std::fprintf(stderr, " %04X", unsigned(c));
    std::fprintf(stderr, "\n");
}

} // namespace

// A reference that disagrees with the known readings would make every
// comparison after it worthless: it is checked once, before any input.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    for (const StrToIntCase &known : kStrToIntCases) {
        const std::optional<std::int32_t> reading = ReferenceReading(known.text);
        if (reading != known.value) {
            std::fprintf(stderr, "str_to_int_fuzz: the reference reads \"%s\" as %s, not %s\n",
                std::string(known.name).c_str(), Shown(reading).c_str(),
                Shown(known.value).c_str());
            PrintUnits(known.text);
            std::abort();
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // A buffer of the text's exact length, so that reading past its end is
    // caught, and no terminator to lean on.
    std::vector<char16_t> units(size / 2);
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
    const std::vector<char16_t> before = units;
    const std::u16string_view text(units.data(), units.size());

    const std::optional<std::int32_t> result
        = vcl::StrToInt(QStringView(units.data(), qsizetype(units.size())));
    const std::optional<std::int32_t> expected = ReferenceReading(text);

    if (units != before) {
        std::fprintf(stderr, "str_to_int_fuzz: StrToInt changed the text it read\n");
        PrintUnits(std::u16string_view(before.data(), before.size()));
        std::abort();
    }
    if (result != expected) {
        std::fprintf(stderr, "str_to_int_fuzz: StrToInt gives %s, the rules %s\n",
            Shown(result).c_str(), Shown(expected).c_str());
        PrintUnits(text);
        std::abort();
    }
    return 0;
}
