// Small text helpers, one copy for the whole tree: ASCII case, hexadecimal digits
// and SQL identifiers.
#pragma once

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kt {

// --- ASCII case ----------------------------------------------------------------------
// Only the letters A-Z and a-z change; every other unit (the bytes of a UTF-8
// sequence, Chinese characters) stays as it is, whatever the locale.

template <std::integral C>
constexpr C toLowerAscii(C c) { return c >= C('A') && c <= C('Z') ? static_cast<C>(c + ('a' - 'A')) : c; }
template <std::integral C>
constexpr C toUpperAscii(C c) { return c >= C('a') && c <= C('z') ? static_cast<C>(c - ('a' - 'A')) : c; }
std::string toLowerAscii(std::string_view s);
std::string toUpperAscii(std::string_view s);
/// Whether a and b are equal without regard to ASCII case.
bool equalsNoCase(std::string_view a, std::string_view b);
/// Orders a and b as strcmp does (negative, zero, positive), letters compared
/// without regard to ASCII case.
int compareNoCase(std::string_view a, std::string_view b);

// --- hexadecimal digits ------------------------------------------------------------

enum class HexCase : std::uint8_t { Upper, Lower };

/// The value of a hexadecimal digit (0-9, a-f, A-F), or -1 for any other unit.
template <std::integral C>
constexpr int hexValue(C c) {
    if (c >= C('0') && c <= C('9')) return static_cast<int>(c - C('0'));
    if (c >= C('a') && c <= C('f')) return static_cast<int>(c - C('a')) + 10;
    if (c >= C('A') && c <= C('F')) return static_cast<int>(c - C('A')) + 10;
    return -1;
}
/// The digit of a value 0-15.
constexpr char hexDigit(unsigned value, HexCase letters = HexCase::Upper) {
    return (letters == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef")[value & 15];
}
/// Two digits a byte, `separator` between bytes: {0x41, 0x0A} is "41 0A" with " ".
std::string toHex(std::span<const std::uint8_t> bytes, HexCase letters = HexCase::Upper,
                  std::string_view separator = {});
std::string toHex(std::string_view bytes, HexCase letters = HexCase::Upper, std::string_view separator = {});

// --- SQL ---------------------------------------------------------------------------

/// A name as an SQL identifier: in double quotes, every double quote inside doubled
/// (a"b is "a""b"), so that no name can end the quoting and add SQL of its own.
std::string quoteSqlIdentifier(std::string_view name);

}  // namespace kt
