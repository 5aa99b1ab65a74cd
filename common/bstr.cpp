// BStr and the UTF-8 <-> UTF-16 conversions of the runtime.
//
// Contents:
//   code points      - decodeUtf8, encodeUtf8, the generic toUtf8 / fromUtf8
//   ASCII blocks     - widen4, narrow4: eight (four) ASCII characters at a time
//   conversions      - utf8ToUtf16, utf16ToUtf8
//   BStr             - from UTF-8 (short texts on the stack), bytes, UTF-16; utf8(), utf16()
#include "bstr.h"

#include <cstring>

namespace kt {

namespace {

constexpr std::uint64_t kHighBitOfEachByte = 0x8080808080808080ull;
// In two bytes per character, low byte first: characters of U+0080 and above.
constexpr std::uint64_t kNonAsciiUnits = 0xFF80FF80FF80FF80ull;

// Four bytes (the low half of w) spread to the low bytes of four 16-bit units.
std::uint64_t widen4(std::uint64_t w) {
    w &= 0xFFFFFFFFull;
    w = (w | (w << 16)) & 0x0000FFFF0000FFFFull;
    return (w | (w << 8)) & 0x00FF00FF00FF00FFull;
}

// The low bytes of four 16-bit units packed into the low four bytes.
std::uint32_t narrow4(std::uint64_t w) {
    w = (w | (w >> 8)) & 0x0000FFFF0000FFFFull;
    return static_cast<std::uint32_t>(w | (w >> 16));
}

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

// The character at unit i of n given by unit(i), in UTF-8 at out[o] (room for 4
// bytes): a surrogate pair is taken whole, an unpaired surrogate becomes U+FFFD.
// Advances i past it and returns the new o.
template <class Unit>
std::size_t encodeUnitAt(std::size_t n, Unit unit, std::size_t& i, char* out, std::size_t o) {
    char32_t cp = unit(i++);
    if (cp < 0x80) {
        out[o] = static_cast<char>(cp);
        return o + 1;
    }
    if (cp >= 0xD800 && cp <= 0xDBFF && i < n && unit(i) >= 0xDC00 && unit(i) <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i) - 0xDC00);
        ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
        cp = 0xFFFD;
    }
    return encodeUtf8(cp, out, o);
}

// UTF-16 units given by unit(i) for i < n, to UTF-8. Runs of ASCII, most of any text
// the components exchange, are copied without encoding.
template <class Unit>
std::string toUtf8(std::size_t n, Unit unit) {
    std::string out(n * 3, '\0');
    std::size_t o = 0;
    for (std::size_t i = 0; i < n;) o = encodeUnitAt(n, unit, i, out.data(), o);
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

namespace {

// UTF-8 to UTF-16LE bytes at dst (room for two bytes a byte of utf8); returns the
// number of units written.
std::size_t widenUtf8(std::string_view utf8, char* dst) {
    const char* src = utf8.data();
    const std::size_t n = utf8.size();
    std::size_t i = 0, o = 0;  // bytes read, units written
    auto put = [&](char32_t u) {
        dst[2 * o] = static_cast<char>(u & 0xFF);
        dst[2 * o + 1] = static_cast<char>(u >> 8);
        ++o;
    };
    while (i < n) {
        // Runs of ASCII, eight characters at a time.
        while (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, src + i, 8);
            if (w & kHighBitOfEachByte) break;
            const std::uint64_t lo = widen4(w), hi = widen4(w >> 32);
            std::memcpy(dst + 2 * o, &lo, 8);
            std::memcpy(dst + 2 * o + 8, &hi, 8);
            i += 8;
            o += 8;
        }
        if (i >= n) break;
        if (static_cast<unsigned char>(src[i]) < 0x80) {
            put(static_cast<unsigned char>(src[i++]));
            continue;
        }
        std::size_t at = i;  // kept apart so that i stays in a register
        char32_t cp = decodeUtf8(utf8, at);
        i = at;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    return o;
}

// The UTF-16LE bytes of a text: a short one converted on the stack and copied once,
// a long one in place, in storage sized for the most units it can give.
std::string utf16Bytes(std::string_view utf8) {
    constexpr std::size_t kShort = 64;
    if (utf8.size() <= kShort) {
        char local[2 * kShort];
        // ASCII, what most short texts are, byte by byte without decoding.
        const std::size_t n = utf8.size();
        std::size_t i = 0;
        for (; i < n && static_cast<unsigned char>(utf8[i]) < 0x80; ++i) {
            local[2 * i] = utf8[i];
            local[2 * i + 1] = 0;
        }
        if (i == n) return std::string(local, 2 * n);
        return std::string(local, 2 * widenUtf8(utf8, local));
    }
    std::string out(utf8.size() * 2, '\0');
    out.resize(2 * widenUtf8(utf8, out.data()));
    return out;
}

}  // namespace

BStr::BStr(std::string_view utf8) : m_bytes(utf16Bytes(utf8)) {}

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
    // As toUtf8, with ASCII taken four characters at a time, into storage sized by a
    // first pass (the bytes each character needs; a surrogate pair is counted as two
    // characters of three bytes, which covers its four).
    const std::size_t n = length();
    const char* src = m_bytes.data();
    auto unit = [src](std::size_t i) {
        std::uint16_t u;
        std::memcpy(&u, src + 2 * i, 2);
        return static_cast<char32_t>(u);
    };
    std::size_t bound = 0;
    for (std::size_t i = 0; i < n;) {
        if (i + 4 <= n) {
            std::uint64_t w;
            std::memcpy(&w, src + 2 * i, 8);
            if ((w & kNonAsciiUnits) == 0) {
                bound += 4;
                i += 4;
                continue;
            }
        }
        const char32_t u = unit(i++);
        bound += 1 + (u >= 0x80) + (u >= 0x800);
    }
    std::string out(bound, '\0');
    char* dst = out.data();
    std::size_t o = 0;
    for (std::size_t i = 0; i < n;) {
        if (i + 4 <= n) {
            std::uint64_t w;
            std::memcpy(&w, src + 2 * i, 8);
            if ((w & kNonAsciiUnits) == 0) {
                const std::uint32_t four = narrow4(w);
                std::memcpy(dst + o, &four, 4);
                i += 4;
                o += 4;
                continue;
            }
        }
        o = encodeUnitAt(n, unit, i, dst, o);
    }
    out.resize(o);
    return out;
}

}  // namespace kt
