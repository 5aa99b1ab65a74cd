// The ANSI code page of files shared with Windows systems, and charset
// conversions through iconv.
#pragma once

#include <string>
#include <string_view>

namespace kt {

/// The ANSI code page name for iconv: KT_ACP, else the locale's charset.
std::string acpName();
/// UTF-8 text to the ANSI code page; unmappable characters become "?".
std::string toAcp(std::string_view utf8);
/// ANSI bytes to UTF-8; undecodable bytes become U+FFFD.
std::string fromAcp(std::string_view bytes);
/// Converts between any two iconv charsets; throws ComError (type mismatch) on failure
/// when `strict`, else substitutes.
std::string convertCharset(std::string_view text, const char* from, const char* to, bool strict = false);

}  // namespace kt
