// CSignLine: one stroke.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "signpoint.h"
#include "signtime.h"
#include "signuser.h"

namespace kt::signctl {

/// The path of the pen from pressing the button to releasing it, or a piece of such
/// a path left after erasing. Points are pixels in the frame fw x fh, the client size
/// of the control when the stroke was begun; drawing scales them to the current size.
/// The stroke owns its points; the signer record belongs to the control.
struct CSignLine {
    std::int32_t ownerId = 0;          // EntryID of the signer, or the row's ENTR_ID
    std::string authorName;            // the control's display name when begun
    std::string timeText = signTimeTextNow();
    std::uint32_t color = 0x0000FF;    // colour reference 0x00BBGGRR; red until set
    std::int32_t width = 2;            // pen width in pixels
    std::int32_t fw = 0;
    std::int32_t fh = 0;
    std::vector<CSignPoint> points;
    const CSignUser* user = nullptr;   // set for strokes read from a signature row
};

}  // namespace kt::signctl
