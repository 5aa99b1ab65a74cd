/*
 * Converts between UTF-8 and text with one element per character by way of UTF-16, joining
 * surrogate pairs on the way in and splitting them on the way out.
 */
#include "utf8.h"

#include "common/bstr.h"

namespace kt::forms::detail {

std::u32string toUtf32(std::string_view text) {
    const std::u16string u16 = kt::utf8ToUtf16(text);
    std::u32string out;
    out.reserve(u16.size());
    for (std::size_t i = 0; i < u16.size(); ++i) {
        const char16_t c = u16[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < u16.size() && u16[i + 1] >= 0xDC00 && u16[i + 1] < 0xE000) {
            // U+1F600 arrives as D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            out.push_back(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (u16[i + 1] - 0xDC00));
            ++i;
        } else {
            // A surrogate without its partner becomes U+FFFD.
            out.push_back(c >= 0xD800 && c < 0xE000 ? 0xFFFD : c);
        }
    }
    return out;
}

std::string toUtf8(std::u32string_view text) {
    std::u16string u16;
    u16.reserve(text.size());
    for (char32_t c : text) {
        if (c >= 0x10000 && c <= 0x10FFFF) {
            u16.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            u16.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            // Values above U+10FFFF have no UTF-16 form, so U+FFFD takes their place.
            u16.push_back(c > 0x10FFFF ? u'\uFFFD' : static_cast<char16_t>(c));
        }
    }
    return kt::utf16ToUtf8(u16);
}

std::string toUtf8(char32_t c) { return toUtf8(std::u32string_view(&c, 1)); }

}  // namespace kt::forms::detail
