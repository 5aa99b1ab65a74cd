/*
 * Converts binary values to base64 or hexadecimal text and back. The encoders accept any bytes,
 * while the decoders skip white space and return nullopt for malformed text, never a partial
 * result. Base64 moves through a 24-bit group, three bytes on one side and four sextets on the
 * other, with the incomplete last group handled after the loop. No state is kept between calls.
 */
#include "platform/msxml/detail/base64.h"

#include "common/text.h"

namespace kt::msxml::detail {

namespace {

// A character's position is its 6-bit value. base64Value() is the inverse and must agree with this
// order.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string base64Encode(std::span<const std::uint8_t> b) {
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((b.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= b.size(); i += 3) {
        const std::uint32_t v = (std::uint32_t(b[i]) << 16) | (std::uint32_t(b[i + 1]) << 8) | b[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One byte left gives two characters and "==", two give three and "=". The single byte 0x4D
    // has sextets 19 and 16, hence "TQ==".
    if (const std::size_t rest = b.size() - i; rest > 0) {
        std::uint32_t v = std::uint32_t(b[i]) << 16;
        if (rest == 2) v |= std::uint32_t(b[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t acc = 0;
    int have = 0;     // sextets in acc
    int padding = 0;  // '=' seen
    for (char c : text) {
        if (isSpace(c)) continue;
        if (c == '=') {
            // Padding only completes the last group: after two or three sextets.
            if (have < 2 || ++padding + have > 4) return std::nullopt;
            continue;
        }
        const int v = base64Value(c);
        if (v < 0 || padding > 0) return std::nullopt;
        acc = (acc << 6) | std::uint32_t(v);
        if (++have == 4) {
            out.push_back(std::uint8_t(acc >> 16));
            out.push_back(std::uint8_t(acc >> 8));
            out.push_back(std::uint8_t(acc));
            acc = 0;
            have = 0;
        }
    }
    // No open group: the text ended on a full one or held no data, and empty input gives an empty
    // vector.
    if (have == 0) return padding == 0 ? std::optional(std::move(out)) : std::nullopt;
    if (have + padding != 4) return std::nullopt;
    // Two sextets are 12 bits, one byte and 4 spare bits that the shift drops. Three are 18 bits,
    // two bytes and 2 spare.
    if (have == 2) {
        out.push_back(std::uint8_t(acc >> 4));
    } else {  // three sextets
        out.push_back(std::uint8_t(acc >> 10));
        out.push_back(std::uint8_t(acc >> 2));
    }
    return out;
}

std::string hexEncode(std::span<const std::uint8_t> bytes) { return kt::toHex(bytes, kt::HexCase::Lower); }

std::optional<std::vector<std::uint8_t>> hexDecode(std::string_view text) {
    std::vector<std::uint8_t> out;
    // The first digit of a pair, or -1 between pairs. White space may split a pair, so "4 D" is
    // 0x4D, but a digit left over at the end fails.
    int high = -1;
    for (char c : text) {
        if (isSpace(c)) continue;
        const int v = kt::hexValue(c);
        if (v < 0) return std::nullopt;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(std::uint8_t((high << 4) | v));
            high = -1;
        }
    }
    if (high >= 0) return std::nullopt;
    return out;
}

}  // namespace kt::msxml::detail
