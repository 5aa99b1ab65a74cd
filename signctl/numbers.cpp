#include "numbers.h"

#include <clocale>
#include <cstdlib>
#include <limits>
#include <string>

#include <locale.h>

namespace kt::signctl {

namespace {

bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view skipSpace(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && isCSpace(s[i])) ++i;
    return s.substr(i);
}

}  // namespace

std::int32_t leadingInt(std::string_view text) {
    std::string_view s = skipSpace(text);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    std::int64_t v = 0;
    constexpr std::int64_t kLimit = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        v = v * 10 + (c - '0');
        if (v > kLimit) v = kLimit;  // saturate; further digits cannot bring it back
    }
    if (negative) v = -v;
    if (v > std::numeric_limits<std::int32_t>::max()) v = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

double leadingDouble(std::string_view text) {
    std::string_view s = skipSpace(text);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // strtod would also take "inf", "nan" and a second sign; require a digit, or a
    // point followed by a digit, so that only plain decimal numbers are read.
    if (s.empty()) return 0;
    const bool digitFirst = s[0] >= '0' && s[0] <= '9';
    const bool pointFirst = s[0] == '.' && s.size() > 1 && s[1] >= '0' && s[1] <= '9';
    if (!digitFirst && !pointFirst) return 0;
    // Only the characters a decimal number can hold are handed on, so the parse is
    // bounded and hexadecimal forms stay unread.
    std::size_t n = 0;
    while (n < s.size() && ((s[n] >= '0' && s[n] <= '9') || s[n] == '.' || s[n] == 'e' || s[n] == 'E' ||
                            ((s[n] == '+' || s[n] == '-') && n > 0 && (s[n - 1] == 'e' || s[n - 1] == 'E'))))
        ++n;
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    const std::string copy(s.substr(0, n));
    const double v = strtod_l(copy.c_str(), nullptr, cLocale);
    return negative ? -v : v;
}


}  // namespace kt::signctl
