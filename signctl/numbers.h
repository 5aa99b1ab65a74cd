// Number reading with the C library's leading-number rules, made safe for outside
// text: the sign stream's legacy text and the sign XML hold numbers written by
// other programs, and a hostile value must never reach undefined conversions.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

namespace kt::signctl {

/// atoi's rule: leading white space, an optional sign, then decimal digits; text
/// that does not start with a number reads as 0. Values beyond the 32-bit range
/// saturate at its ends, as strtol does where long has 32 bits.
std::int32_t leadingInt(std::string_view text);

/// atof's rule: leading white space, an optional sign, then a decimal number with an
/// optional fraction and exponent; 0 when the text does not start with one. Always
/// uses "." as the decimal point, whatever the locale.
double leadingDouble(std::string_view text);

/// Truncates toward zero to 32 bits. A value outside the range (or NaN) gives
/// INT32_MIN, which is what the x86 conversion instruction the original relied on
/// produces, instead of undefined behaviour.
/// Inline: the eraser and the tooltip call it for every point on every mouse move.
inline std::int32_t truncToInt32(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

}  // namespace kt::signctl
