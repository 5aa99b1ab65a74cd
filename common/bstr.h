// BStr: an automation string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kt {

/// An automation string. It stores the bytes of its UTF-16LE storage, so a binary
/// string can hold a file's bytes unchanged, including an odd byte length (the last
/// character is then only half there). Ordinary text converts to and from UTF-8.
class BStr {
public:
    BStr() = default;
    /// Text given in UTF-8 (malformed sequences become U+FFFD).
    BStr(std::string_view utf8);  // NOLINT(google-explicit-constructor): strings flow freely
    BStr(const char* utf8) : BStr(std::string_view(utf8)) {}
    BStr(const std::string& utf8) : BStr(std::string_view(utf8)) {}

    /// A binary string holding exactly these bytes.
    static BStr fromBytes(std::string bytes);
    static BStr fromBytes(std::span<const std::uint8_t> bytes);
    static BStr fromUtf16(std::u16string_view text);

    /// The text as UTF-8; unpaired surrogates become U+FFFD and an odd trailing byte
    /// is dropped.
    std::string utf8() const;
    std::u16string utf16() const;

    /// The raw storage, two bytes per character, low byte first.
    const std::string& bytes() const { return m_bytes; }
    std::string& bytes() { return m_bytes; }
    std::string takeBytes() { return std::move(m_bytes); }

    std::size_t byteLength() const { return m_bytes.size(); }
    /// Length in 16-bit characters, as SysStringLen counts it (an odd byte does not count).
    std::size_t length() const { return m_bytes.size() / 2; }
    bool empty() const { return m_bytes.empty(); }
    /// The 16-bit character at index i (0-based); i < length().
    char16_t at(std::size_t i) const {
        return static_cast<char16_t>(static_cast<unsigned char>(m_bytes[2 * i]) |
                                     (static_cast<unsigned char>(m_bytes[2 * i + 1]) << 8));
    }

    friend bool operator==(const BStr& a, const BStr& b) { return a.m_bytes == b.m_bytes; }

private:
    std::string m_bytes;
};

/// UTF-8 <-> UTF-16 helpers used across the runtime.
std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);

}  // namespace kt
