// The system's date and time texts and OLE dates.
#include "dates.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace kt {

namespace {

// VB-style format codes: yyyy yy MM M dd d HH H hh h mm m ss s tt.
std::string formatVb(std::string_view fmt, const std::tm& t) {
    std::string out;
    char buf[16];
    std::size_t i = 0;
    // Counts how often c repeats from i; the run length picks the variant of a code, as in M
    // against MM.
    auto run = [&](char c) {
        std::size_t n = 0;
        while (i + n < fmt.size() && fmt[i + n] == c) ++n;
        return n;
    };
    while (i < fmt.size()) {
        char c = fmt[i];
        std::size_t n = run(c);
        int value = -1, width = n >= 2 ? 2 : 1;
        switch (c) {
        // One or two y give the year modulo 100, three or more the full year: 2006 becomes 06 or
        // 2006.
        case 'y': value = n >= 3 ? t.tm_year + 1900 : (t.tm_year + 1900) % 100; width = n >= 3 ? 4 : 2; break;
        case 'M': value = t.tm_mon + 1; break;
        case 'd': value = t.tm_mday; break;
        case 'H': value = t.tm_hour; break;
        // On the 12-hour clock both 0 and 12 show as 12.
        case 'h': value = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12; break;
        case 'm': value = t.tm_min; break;
        case 's': value = t.tm_sec; break;
        case 't': out += t.tm_hour < 12 ? "上午" : "下午"; i += n; continue;
        // Copying byte by byte lets UTF-8 literals in the format pass through intact.
        default: out.push_back(c); ++i; continue;
        }
        std::snprintf(buf, sizeof buf, "%0*d", width, value);
        out += buf;
        i += n;
    }
    return out;
}

std::string setting(const char* name, const char* def) {
    const char* v = std::getenv(name);
    // A variable set to an empty text counts as unset.
    return v && *v ? v : def;
}

}  // namespace

std::string shortDate(const std::tm& t) { return formatVb(setting("KT_SHORTDATE", "yyyy/M/d"), t); }
std::string longTime(const std::tm& t) { return formatVb(setting("KT_LONGTIME", "H:mm:ss"), t); }

std::string formatTime(const char* fmt, const std::tm& t) {
    char buf[256];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::size_t n = std::strftime(buf, sizeof buf, fmt, &t);
#pragma GCC diagnostic pop
    // strftime returns 0 when the result does not fit, which yields an empty string here.
    return std::string(buf, n);
}

std::tm localNow() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    ::localtime_r(&now, &t);
    return t;
}

namespace {
std::int64_t civilDays(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Days since 1 March. The -3 relies on unsigned wraparound: March gives 0, and January gives
    // 10.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}
}  // namespace

double toOleDate(const std::tm& t) {
    // Day 0 is 1899-12-30, so 1900-1-1 gives 2.
    std::int64_t days = civilDays(t.tm_year + 1900, static_cast<unsigned>(t.tm_mon + 1), static_cast<unsigned>(t.tm_mday)) -
                        civilDays(1899, 12, 30);
    return static_cast<double>(days) + (t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec) / 86400.0;
}

std::tm fromOleDate(double date) {
    double whole = std::floor(date);
    long secs = std::lround((date - whole) * 86400.0);
    // Rounding can reach a full day: 0.999999 is 86399.9 seconds, rounds to 86400 and must carry
    // into the next date.
    if (secs >= 86400) { whole += 1; secs -= 86400; }
    // Cancels the offset in civilDays, so z counts from 1 March of year 0; the steps below invert
    // that function.
    std::int64_t z = static_cast<std::int64_t>(whole) + civilDays(1899, 12, 30) + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February go back to the following calendar year.
    std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
    std::tm t{};
    t.tm_year = static_cast<int>(y - 1900);
    t.tm_mon = static_cast<int>(m - 1);
    t.tm_mday = static_cast<int>(d);
    t.tm_hour = static_cast<int>(secs / 3600);
    t.tm_min = static_cast<int>(secs / 60 % 60);
    t.tm_sec = static_cast<int>(secs % 60);
    // The added 7 lifts the negative remainders of days before the epoch. Day 2 gives (2 + 7 + 6)
    // % 7 = 1, a Monday.
    t.tm_wday = static_cast<int>((static_cast<std::int64_t>(whole) % 7 + 7 + 6) % 7);  // 1899-12-30 was a Saturday
    return t;
}

}  // namespace kt
