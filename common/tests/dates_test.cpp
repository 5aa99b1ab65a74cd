// OLE dates and the system's date texts, as tables: the OLE value beside the
// calendar time it stands for, with the limits of the type at the edges.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/dates.h"

using namespace kt;

namespace {

struct Civil {
    int year, month, day, hour, minute, second, weekday;
};

std::tm tmOf(const Civil& c) {
    std::tm t{};
    t.tm_year = c.year - 1900;
    t.tm_mon = c.month - 1;
    t.tm_mday = c.day;
    t.tm_hour = c.hour;
    t.tm_min = c.minute;
    t.tm_sec = c.second;
    return t;
}

void expectCivil(const std::tm& t, const Civil& c, double ole) {
    EXPECT_EQ(t.tm_year + 1900, c.year) << ole;
    EXPECT_EQ(t.tm_mon + 1, c.month) << ole;
    EXPECT_EQ(t.tm_mday, c.day) << ole;
    EXPECT_EQ(t.tm_hour, c.hour) << ole;
    EXPECT_EQ(t.tm_min, c.minute) << ole;
    EXPECT_EQ(t.tm_sec, c.second) << ole;
    EXPECT_EQ(t.tm_wday, c.weekday) << ole;
}

}  // namespace

TEST(OleDates, BothWays) {
    struct Case {
        double ole;
        Civil civil;
    };
    const Case cases[] = {
        {-657434.0, {100, 1, 1, 0, 0, 0, 5}},               // the smallest OLE date
        {-2.0, {1899, 12, 28, 0, 0, 0, 4}},
        {-1.0, {1899, 12, 29, 0, 0, 0, 5}},
        {0.0, {1899, 12, 30, 0, 0, 0, 6}},                  // day zero, a Saturday
        {0.25, {1899, 12, 30, 6, 0, 0, 6}},
        {0.5, {1899, 12, 30, 12, 0, 0, 6}},
        {1.0, {1899, 12, 31, 0, 0, 0, 0}},
        {2.0, {1900, 1, 1, 0, 0, 0, 1}},
        {60.0, {1900, 2, 28, 0, 0, 0, 3}},                  // no 1900-02-29 in OLE dates
        {61.0, {1900, 3, 1, 0, 0, 0, 4}},
        {36526.0, {2000, 1, 1, 0, 0, 0, 6}},
        {36585.0, {2000, 2, 29, 0, 0, 0, 2}},               // a leap day of a century
        {38721.37855324074, {2006, 1, 4, 9, 5, 7, 3}},
        {38721.99998842592, {2006, 1, 4, 23, 59, 59, 3}},
        {2958465.0, {9999, 12, 31, 0, 0, 0, 5}},            // the largest OLE date
        {2958465.99998842592, {9999, 12, 31, 23, 59, 59, 5}},
    };
    for (const Case& k : cases) {
        expectCivil(fromOleDate(k.ole), k.civil, k.ole);
        EXPECT_NEAR(toOleDate(tmOf(k.civil)), k.ole, 0.5 / 86400) << k.ole;
    }
}

TEST(OleDates, FromOleRoundsToTheSecond) {
    struct Case {
        double ole;
        Civil civil;
    };
    const Case cases[] = {
        {38721.0 + 0.4 / 86400, {2006, 1, 4, 0, 0, 0, 3}},
        {38721.0 + 0.6 / 86400, {2006, 1, 4, 0, 0, 1, 3}},
        {38721.999999, {2006, 1, 5, 0, 0, 0, 4}},           // rounds into the next day
        {0.99999999, {1899, 12, 31, 0, 0, 0, 0}},
    };
    for (const Case& k : cases) expectCivil(fromOleDate(k.ole), k.civil, k.ole);
}

// Known divergence: before day zero OLE Automation counts the fraction away from
// zero (-1.25 is 1899-12-29 06:00); here the day is the floor and the fraction
// counts forward, which is what the date parser builds its values with.
TEST(OleDates, BeforeDayZeroTheFractionCountsForward) {
    expectCivil(fromOleDate(-0.75), {1899, 12, 29, 6, 0, 0, 5}, -0.75);
    EXPECT_DOUBLE_EQ(toOleDate(tmOf({1899, 12, 29, 6, 0, 0, 5})), -0.75);
}

TEST(DateTexts, ShortDateLongTimeAndStrftime) {
    ::unsetenv("KT_SHORTDATE");
    ::unsetenv("KT_LONGTIME");
    const std::tm afternoon = tmOf({2006, 1, 4, 15, 5, 7, 3});
    const std::tm morning = tmOf({2006, 11, 24, 9, 0, 0, 5});
    EXPECT_EQ(shortDate(afternoon), "2006/1/4");
    EXPECT_EQ(longTime(afternoon), "15:05:07");
    EXPECT_EQ(longTime(morning), "9:00:00");
    EXPECT_EQ(formatTime("%Y-%m-%d %H:%M", afternoon), "2006-01-04 15:05");
    EXPECT_EQ(formatTime("%I:%M:%S", afternoon), "03:05:07");

    struct Case {
        const char* setting;
        const char* format;
        const char* afternoon;
        const char* morning;
    };
    const Case cases[] = {
        {"KT_SHORTDATE", "yyyy-MM-dd", "2006-01-04", "2006-11-24"},
        {"KT_SHORTDATE", "yy/M/d", "06/1/4", "06/11/24"},
        {"KT_SHORTDATE", "d.M.yyyy", "4.1.2006", "24.11.2006"},
        {"KT_LONGTIME", "HH:mm:ss", "15:05:07", "09:00:00"},
        {"KT_LONGTIME", "tt h:mm", "下午 3:05", "上午 9:00"},
        {"KT_LONGTIME", "hh:mm:ss tt", "03:05:07 下午", "09:00:00 上午"},
    };
    for (const Case& k : cases) {
        ::setenv(k.setting, k.format, 1);
        auto text = [&](const std::tm& t) { return k.setting[3] == 'S' ? shortDate(t) : longTime(t); };
        EXPECT_EQ(text(afternoon), k.afternoon) << k.format;
        EXPECT_EQ(text(morning), k.morning) << k.format;
        ::unsetenv(k.setting);
    }
    // Midnight and noon on a 12-hour clock are 12.
    ::setenv("KT_LONGTIME", "h tt", 1);
    EXPECT_EQ(longTime(tmOf({2006, 1, 4, 0, 0, 0, 3})), "12 上午");
    EXPECT_EQ(longTime(tmOf({2006, 1, 4, 12, 0, 0, 3})), "12 下午");
    ::unsetenv("KT_LONGTIME");
}
