/*
 * Implements the string versions of the helpers on top of the single-character templates in the
 * header. They work byte by byte, so UTF-8 sequences pass through case changes untouched.
 */
#include "text.h"

namespace kt {

std::string toLowerAscii(std::string_view s) {
    std::string out(s);
    // A char argument selects the single-character template, so this is not a recursive call.
    for (char& c : out) c = toLowerAscii(c);
    return out;
}

std::string toUpperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = toUpperAscii(c);
    return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (toLowerAscii(a[i]) != toLowerAscii(b[i])) return false;
    }
    return true;
}

int compareNoCase(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Compared as unsigned: where char is signed, the first byte of a Chinese character would
        // be negative and sort before the letters.
        const auto x = static_cast<unsigned char>(toLowerAscii(a[i]));
        const auto y = static_cast<unsigned char>(toLowerAscii(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string toHex(std::span<const std::uint8_t> bytes, HexCase letters, std::string_view separator) {
    std::string out;
    // Room for one separator more than needed: three bytes with " " reserve 9 characters and use
    // 8.
    out.reserve(bytes.size() * (2 + separator.size()));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += separator;
        out += hexDigit(bytes[i] >> 4, letters);
        // hexDigit keeps just the low four bits, so the byte needs no mask here: 0x41 gives 4
        // above and 1 here.
        out += hexDigit(bytes[i], letters);
    }
    return out;
}

std::string toHex(std::string_view bytes, HexCase letters, std::string_view separator) {
    return toHex(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), letters,
                 separator);
}

std::string quoteSqlIdentifier(std::string_view name) {
    std::string q;
    q.reserve(name.size() + 2);
    q += '"';
    for (char c : name) {
        if (c == '"') q += '"';
        q += c;
    }
    q += '"';
    return q;
}

}  // namespace kt
