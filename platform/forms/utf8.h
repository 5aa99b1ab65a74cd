// Text by character for editing and key strokes (internal), on the runtime's UTF-8
// and UTF-16 conversions.
#pragma once

#include <string>
#include <string_view>

namespace kt::forms::detail {

/// Decodes UTF-8 into characters; malformed input becomes U+FFFD.
std::u32string toUtf32(std::string_view text);
std::string toUtf8(std::u32string_view text);
std::string toUtf8(char32_t c);

}  // namespace kt::forms::detail
