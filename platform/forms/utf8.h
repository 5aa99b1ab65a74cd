// UTF-8 <-> UTF-32 conversion for text that is edited by character (internal).
#pragma once

#include <string>
#include <string_view>

namespace kt::forms::detail {

/// Decodes UTF-8; a malformed sequence becomes U+FFFD and decoding goes on.
std::u32string toUtf32(std::string_view text);
std::string toUtf8(std::u32string_view text);
std::string toUtf8(char32_t c);
/// ASCII-only case-insensitive comparison, as control names are compared.
bool equalsNoCase(std::string_view a, std::string_view b);

}  // namespace kt::forms::detail
