// The system's date and time texts, strftime, and OLE dates.
#pragma once

#include <ctime>
#include <string>

namespace kt {

/// The system's short date ("2006/1/4") and long time ("9:05:07") texts, as a
/// Chinese system shows them (settings KT_SHORTDATE, KT_LONGTIME in VB format codes
/// "yyyy/M/d", "H:mm:ss" override). Codes: yyyy yy MM M dd d HH H hh h mm m ss s,
/// tt (上午/下午); any other character is copied.
std::string shortDate(const std::tm& t);
std::string longTime(const std::tm& t);
/// strftime with a format the system quotes ("%Y-%m-%d %H:%M"); at most 255 bytes.
std::string formatTime(const char* fmt, const std::tm& t);
/// The local time now.
std::tm localNow();

/// OLE dates: days since 1899-12-30 with the time as the fraction. fromOleDate
/// rounds to the second and fills tm_wday. Before 1899-12-30 the day is the floor
/// and the fraction counts forward from it (-0.75 is 1899-12-29 06:00), which the
/// date parser relies on; OLE Automation reads -1.25 for that time instead.
double toOleDate(const std::tm& t);
std::tm fromOleDate(double oleDate);

}  // namespace kt
