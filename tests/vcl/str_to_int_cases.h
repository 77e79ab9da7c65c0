/*
 * A constant table of texts paired with the 32-bit number each must read as, or with nothing where
 * it must be refused. Everything in it is inline constexpr, so several sources can include it, and
 * the texts are views of string literals that live as long as the program.
 */
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

// Texts with their known readings, from the rules of the integer conversion:
// the spin edit's widget test reads each (no number reads as the field's
// minimum), and they seed the fuzzer and prove its reference reading before
// it runs.
struct StrToIntCase {
    // Says which rule the row covers.
    std::string_view name;
    // The view carries its own length, which lets the NUL row hold two characters; built from the
    // literal alone, it would end at the NUL.
    std::u16string_view text;
    // No value means that the text is refused as a whole, which differs from a reading of 0.
    std::optional<std::int32_t> value;
};

inline constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();
inline constexpr std::int32_t kHighest = std::numeric_limits<std::int32_t>::max();

// An accepted text is leading blanks, at most one sign, at most one prefix, then digits up to the
// very end. The range is checked with the sign applied: "-$80000000" is the lowest number, while
// "$80000000" is refused and not wrapped to a negative one.
inline constexpr StrToIntCase kStrToIntCases[] = {
    {"a digit", u"7", 7},
    {"above the maximum, not clamped", u"25", 25},
    {"below the minimum, not clamped", u"0", 0},
    {"negative", u"-5", -5},
    {"plus sign", u"+7", 7},
    {"leading blanks", u"  7", 7},
    {"hexadecimal after $", u"$1F", 31},
    {"hexadecimal after x", u"xa", 10},
    {"hexadecimal after X", u"XA", 10},
    {"hexadecimal after 0x", u"0x1f", 31},
    {"negative hexadecimal", u"-$F", -15},
    {"highest 32-bit", u"2147483647", kHighest},
    {"lowest 32-bit", u"-2147483648", kLowest},
    {"empty", u"", std::nullopt},
    {"a lone minus", u"-", std::nullopt},
    {"a lone plus", u"+", std::nullopt},
    {"a decimal separator", u"1.", std::nullopt},
    {"trailing blank", u"7 ", std::nullopt},
    {"trailing junk", u"7a", std::nullopt},
    {"a tab is no blank", u"\t7", std::nullopt},
    {"blank after the sign", u"- 7", std::nullopt},
    {"a prefix without digits", u"$", std::nullopt},
    {"0x without digits", u"0x", std::nullopt},
    {"hexadecimal digits without prefix", u"1F", std::nullopt},
    {"overflow", u"2147483648", std::nullopt},
    {"hexadecimal overflow", u"$100000000", std::nullopt},
    {"below the lowest 32-bit", u"-2147483649", std::nullopt},
    {"highest 32-bit after $", u"$7FFFFFFF", kHighest},
    {"highest 32-bit after 0x", u"0x7fffffff", kHighest},
    {"lowest 32-bit after $", u"-$80000000", kLowest},
    {"lowest 32-bit after 0X", u"-0X80000000", kLowest},
    {"2^31 positive after $", u"$80000000", std::nullopt},
    {"2^31 with a plus sign", u"+2147483648", std::nullopt},
    {"below the lowest after $", u"-$80000001", std::nullopt},
    {"all 32 bits set", u"$FFFFFFFF", std::nullopt},
    {"2^32, 0 in 32 bits", u"4294967296", std::nullopt},
    {"leading zeros before the highest", u"000000000002147483647", kHighest},
    {"leading zeros after $", u"$000000007FFFFFFF", kHighest},
    {"minus zero", u"-0", 0},
    {"plus zero after $", u"+$0", 0},
    {"blank after $", u"$ 1", std::nullopt},
    {"blank after 0x", u"0x 1", std::nullopt},
    {"blanks, sign and prefix", u"  -0x10", -16},
    {"blanks only", u"   ", std::nullopt},
    {"two signs", u"+-1", std::nullopt},
    {"a sign after the prefix", u"$-1", std::nullopt},
    {"x alone", u"x", std::nullopt},
    {"two prefixes", u"0x$1", std::nullopt},
    {"0x after a zero", u"00x1", std::nullopt},
    {"hexadecimal digit g", u"$1g", std::nullopt},
    {"no-break space", u"\u00A07", std::nullopt},
    {"full-width digit", u"\uFF17", std::nullopt},
    {"Arabic-Indic digit", u"\u0667", std::nullopt},
    {"a NUL after the digit", std::u16string_view(u"7\0", 2), std::nullopt},
};
