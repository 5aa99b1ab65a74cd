// Base64 and hexadecimal text of binary values (the bin.base64 and bin.hex types).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kt::msxml::detail {

/// Standard base64 with padding, no line breaks.
std::string base64Encode(std::span<const std::uint8_t> bytes);
/// Decodes base64, ignoring white space anywhere; nullopt for any other character
/// outside the alphabet, misplaced padding or a length that is no multiple of four.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

/// Lower-case hexadecimal digits, two per byte.
std::string hexEncode(std::span<const std::uint8_t> bytes);
/// Decodes hexadecimal digits (either case), ignoring white space; nullopt otherwise.
std::optional<std::vector<std::uint8_t>> hexDecode(std::string_view text);

}  // namespace kt::msxml::detail
