// The time text that strokes and seals take when they are created.
#pragma once

#include <ctime>
#include <string>

namespace kt::signctl {

/// "%Y-%m-%d", then " 上午 " for hours 0 to 12 or " 下午 " for 13 to 23, then the
/// 12-hour "%I:%M:%S": 2006-01-04 上午 09:05:07, 2006-01-04 下午 03:00:00.
std::string signTimeText(const std::tm& t);
/// The time text of the local time now.
std::string signTimeTextNow();

}  // namespace kt::signctl
