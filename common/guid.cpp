/*
 * Converts identifiers between text and the Guid fields, and makes random ones. Both parse and
 * generate work on bytes in printed order and assemble the first three fields with the high byte
 * first, so toString prints the digits in that same order. The of function builds on parse and
 * ends the process where parse returns nothing.
 */
#include "guid.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "text.h"

namespace kt {

std::optional<Guid> Guid::parse(std::string_view t) {
    // 38 is the 36 characters plus both braces; text with a single brace fails the length test
    // below.
    if (t.size() == 38 && t.front() == '{' && t.back() == '}') t = t.substr(1, 36);
    if (t.size() != 36 || t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-') return std::nullopt;
    std::uint8_t b[16];
    int k = 0;
    for (std::size_t i = 0; i < t.size();) {
        if (t[i] == '-') { ++i; continue; }
        int hi = hexValue(t[i]), lo = hexValue(t[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        b[k++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    Guid g;
    g.data1 = (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
    g.data2 = static_cast<std::uint16_t>((b[4] << 8) | b[5]);
    g.data3 = static_cast<std::uint16_t>((b[6] << 8) | b[7]);
    for (int i = 0; i < 8; ++i) g.data4[i] = b[8 + i];
    return g;
}

Guid Guid::of(std::string_view text) {
    auto g = parse(text);
    if (!g) {
        std::fprintf(stderr, "malformed GUID literal: %.*s\n", int(text.size()), text.data());
        std::abort();
    }
    return *g;
}

Guid Guid::generate() {
    std::uint8_t b[16];
    std::ifstream f("/dev/urandom", std::ios::binary);
    if (!f.read(reinterpret_cast<char*>(b), sizeof b)) {
        static thread_local std::mt19937_64 rng{std::random_device{}()};
        for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    }
    // Sets version 4 in the high half of byte 6 and the variant bits 10 at the top of byte 8: 0xAB
    // becomes 0x4B, and 0xFF becomes 0xBF.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
    Guid g;
    g.data1 = (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
    g.data2 = static_cast<std::uint16_t>((b[4] << 8) | b[5]);
    g.data3 = static_cast<std::uint16_t>((b[6] << 8) | b[7]);
    for (int i = 0; i < 8; ++i) g.data4[i] = b[8 + i];
    return g;
}

std::string Guid::toString() const {
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1, data2, data3,
                  data4[0], data4[1], data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
    return buf;
}

}  // namespace kt
