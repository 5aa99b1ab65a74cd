#include "bstr.h"

namespace kt {

std::u16string utf8ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        char32_t cp = 0;
        bool ok = len > 0 && c < 0xF5 && i + len <= n;
        if (ok) {
            cp = c & (0x7F >> len);
            for (int k = 1; k < len; ++k) {
                unsigned char cc = static_cast<unsigned char>(s[i + k]);
                if ((cc & 0xC0) != 0x80) { ok = false; break; }
                cp = (cp << 6) | (cc & 0x3F);
            }
        }
        static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (ok && (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

BStr::BStr(std::string_view utf8) {
    bool ascii = true;
    for (char c : utf8) {
        if (static_cast<unsigned char>(c) >= 0x80) { ascii = false; break; }
    }
    if (ascii) {
        m_bytes.resize(utf8.size() * 2);
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            m_bytes[2 * i] = utf8[i];
            m_bytes[2 * i + 1] = 0;
        }
        return;
    }
    *this = fromUtf16(utf8ToUtf16(utf8));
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

char16_t BStr::at(std::size_t i) const {
    return static_cast<char16_t>(static_cast<unsigned char>(m_bytes[2 * i]) |
                                 (static_cast<unsigned char>(m_bytes[2 * i + 1]) << 8));
}

std::u16string BStr::utf16() const {
    std::u16string out(length(), u'\0');
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = at(i);
    return out;
}

std::string BStr::utf8() const {
    bool ascii = true;
    for (std::size_t i = 0; i + 1 < m_bytes.size(); i += 2) {
        if (m_bytes[i + 1] != 0 || static_cast<unsigned char>(m_bytes[i]) >= 0x80) { ascii = false; break; }
    }
    if (ascii) {
        std::string out(length(), '\0');
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = m_bytes[2 * i];
        return out;
    }
    return utf16ToUtf8(utf16());
}

}  // namespace kt
