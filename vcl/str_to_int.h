#pragma once

#include <QStringView>

#include <cstdint>
#include <optional>

namespace vcl {

// The platform's integer conversion: optional leading blanks (U+0020 only), an
// optional sign, then ASCII decimal digits, or hexadecimal digits after "$",
// "x", "X", "0x" or "0X" ("-$F" is -15). Anything else (empty text, a lone
// sign or prefix, a blank after either, a tab, a decimal separator, trailing
// characters, a value outside 32 bits: 2^31 only as a negative) is no number.
std::optional<std::int32_t> StrToInt(QStringView text);

} // namespace vcl
