#include "signtime.h"

#include "common/dates.h"

namespace kt::signctl {

std::string signTimeText(const std::tm& t) {
    // Noon itself still counts as morning: the original compared the hour with 12.
    return kt::formatTime("%Y-%m-%d", t) + (t.tm_hour <= 12 ? " 上午 " : " 下午 ") + kt::formatTime("%I:%M:%S", t);
}

std::string signTimeTextNow() { return signTimeText(kt::localNow()); }

}  // namespace kt::signctl
