// Conversions between variant types (the OLE Automation rules) and the VB helpers
// the system code uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "variant.h"

namespace kt {

/// Converts v (looking through by-reference) to type `to`, as VariantChangeType does:
/// - to integers: round half to even; overflow (DISP_E_OVERFLOW) when x < MIN - 0.5
///   or x >= MAX + 0.5; true is -1;
/// - from strings: the locale's decimal and thousands separators, leading and
///   trailing blanks allowed, "&H"/"&O" prefixes, junk is DISP_E_TYPEMISMATCH;
/// - Empty gives 0, "" or false; Null gives Null for VT_VARIANT and is a type
///   mismatch for every other target;
/// - to strings: R4 with 7 significant digits, R8 with 15, dates in the short date
///   and long time formats, booleans "-1"/"0" (or "True"/"False" with AlphaBool);
/// - an object gives its default value (dispid 0) converted on;
/// - a byte array and a string convert into each other byte for byte.
/// VT_VARIANT as target returns the value unchanged (dereferenced).
Variant changeType(const Variant& v, VarType to, ChangeFlags flags = ChangeFlags::None);

/// Parses a number with the OLE rules above; nullopt when the text is no number.
std::optional<double> parseNumber(std::u16string_view text);
std::optional<double> parseNumber(std::string_view utf8);

/// Formats a double with `digits` significant digits as %G does, with the locale's
/// decimal separator (the OLE string form of R8/R4).
std::string formatNumber(double value, int digits);

// VB conversion functions (they throw ComError as changeType does).
std::int16_t CInt(const Variant& v);
std::int32_t CLng(const Variant& v);
float CSng(const Variant& v);
double CDbl(const Variant& v);
std::string CStr(const Variant& v);
bool CBool(const Variant& v);
/// CDate: a date from a date variant, a number or a date text ("2006-1-4",
/// "2006/01/04 9:05:07"); type mismatch otherwise.
double CDate(const Variant& v);
/// IsDate: whether CDate succeeds for a string or date value.
bool IsDate(const Variant& v);

/// IsNumeric: true for numbers, Empty, booleans and strings that parse as a number.
bool IsNumeric(const Variant& v);
/// Val: the leading number of a text (blanks, tabs and line feeds inside are
/// skipped, "&H"/"&O" prefixes, stops at the first character that cannot continue
/// it); 0 when there is none.
double Val(std::string_view utf8);

/// Trim/LTrim/RTrim remove spaces (U+0020) only.
std::string Trim(std::string_view s);
std::string LTrim(std::string_view s);
std::string RTrim(std::string_view s);
/// Replace every occurrence of `find` (binary compare); an empty find returns s.
std::string Replace(std::string_view s, std::string_view find, std::string_view with);
/// Split at every delimiter; an empty text gives an empty list, as in VB.
std::vector<std::string> Split(std::string_view s, std::string_view delimiter = " ");
/// InStr: 1-based position in 16-bit characters of `find` in `s` from position
/// `start` (1-based), 0 when absent; start < 1 is error 5.
long InStr(long start, std::string_view s, std::string_view find);
long InStr(std::string_view s, std::string_view find);
/// InStrRev: 1-based position of the last occurrence, 0 when absent.
long InStrRev(std::string_view s, std::string_view find);
/// Len, Left, Right, Mid in 16-bit characters (Mid's start is 1-based).
long Len(std::string_view s);
std::string Left(std::string_view s, long n);
std::string Right(std::string_view s, long n);
std::string Mid(std::string_view s, long start, long length = -1);
std::string UCase(std::string_view s);
std::string LCase(std::string_view s);

}  // namespace kt
