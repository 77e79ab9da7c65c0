#pragma once

#include <QStringView>

#include <cstdint>
#include <optional>

namespace vcl {

// The platform's integer conversion: optional leading blanks, an optional sign,
// then decimal digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X".
// Anything else (empty text, a lone sign, a decimal separator, trailing
// characters, a value outside 32 bits) is no number.
std::optional<std::int32_t> StrToInt(QStringView text);

} // namespace vcl
