#include "bstr.h"

namespace kt {

namespace {

// Decodes one UTF-8 sequence at s[i]; returns the code point (U+FFFD for a
// malformed sequence) and advances i.
char32_t decodeUtf8(std::string_view s, std::size_t& i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    const int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (len == 0 || c >= 0xF5 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = c & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += static_cast<std::size_t>(len);
    return cp;
}

// Writes the UTF-8 form of cp at out[o] (room for 4 bytes) and returns the new o.
std::size_t encodeUtf8(char32_t cp, char* out, std::size_t o) {
    if (cp < 0x80) {
        out[o++] = static_cast<char>(cp);
    } else if (cp < 0x800) {
        out[o++] = static_cast<char>(0xC0 | (cp >> 6));
        out[o++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out[o++] = static_cast<char>(0xE0 | (cp >> 12));
        out[o++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[o++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out[o++] = static_cast<char>(0xF0 | (cp >> 18));
        out[o++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out[o++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[o++] = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return o;
}

// UTF-16 units given by unit(i) for i < n, to UTF-8. Runs of ASCII, most of any text
// the components exchange, are copied without encoding.
template <class Unit>
std::string toUtf8(std::size_t n, Unit unit) {
    std::string out(n * 3, '\0');
    char* dst = out.data();
    std::size_t o = 0;
    for (std::size_t i = 0; i < n; ++i) {
        char32_t cp = unit(i);
        if (cp < 0x80) {
            dst[o++] = static_cast<char>(cp);
            continue;
        }
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        o = encodeUtf8(cp, dst, o);
    }
    out.resize(o);
    return out;
}

// UTF-8 to UTF-16 units written by put(index, unit); returns the unit count.
template <class Put>
std::size_t fromUtf8(std::string_view s, Put put) {
    std::size_t o = 0;
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n;) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            put(o++, static_cast<char16_t>(s[i++]));
            continue;
        }
        char32_t cp = decodeUtf8(s, i);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(o++, static_cast<char16_t>(0xD800 + (cp >> 10)));
            put(o++, static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            put(o++, static_cast<char16_t>(cp));
        }
    }
    return o;
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view s) {
    std::u16string out(s.size(), u'\0');  // never more units than bytes
    out.resize(fromUtf8(s, [&](std::size_t i, char16_t u) { out[i] = u; }));
    return out;
}

std::string utf16ToUtf8(std::u16string_view s) {
    return toUtf8(s.size(), [&](std::size_t i) { return static_cast<char32_t>(s[i]); });
}

BStr::BStr(std::string_view utf8) {
    m_bytes.resize(utf8.size() * 2);
    char* dst = m_bytes.data();
    const std::size_t units = fromUtf8(utf8, [dst](std::size_t i, char16_t u) {
        dst[2 * i] = static_cast<char>(u & 0xFF);
        dst[2 * i + 1] = static_cast<char>(u >> 8);
    });
    m_bytes.resize(units * 2);
}

BStr BStr::fromBytes(std::string bytes) {
    BStr s;
    s.m_bytes = std::move(bytes);
    return s;
}

BStr BStr::fromBytes(std::span<const std::uint8_t> bytes) {
    return fromBytes(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

BStr BStr::fromUtf16(std::u16string_view text) {
    BStr s;
    s.m_bytes.resize(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        s.m_bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
        s.m_bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return s;
}

std::u16string BStr::utf16() const {
    std::u16string out(length(), u'\0');
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = at(i);
    return out;
}

std::string BStr::utf8() const {
    const auto* b = reinterpret_cast<const unsigned char*>(m_bytes.data());
    return toUtf8(length(), [b](std::size_t i) { return static_cast<char32_t>(b[2 * i] | (b[2 * i + 1] << 8)); });
}

}  // namespace kt
