// The one place where pixels of the document engine become pixels of the control
// framework: the visible part of a page, scaled for the screen.
#pragma once

#include <cstdint>

#include "imaging/image.h"
#include "platform/forms/image.h"

namespace kt::imgedit {

/// How a page is reduced for the screen (the view's display scaling, member 17).
enum class DisplayScaling {
    Plain = 0,        ///< sampling: 1-bit pages stay black and white
    ScaleToGray = 2,  ///< reduced 1-bit pages are drawn in gray levels (leptonica's scale-to-gray)
};

/// The size in pixels of a w x h page shown at `zoom` (1.0 = 100 %): rounded, at least 1.
int shownSize(int pixels, double zoom);

/// The part `left, top, width, height` (pixels of the page as shown at `zoom`)
/// of `page`, as screen pixels; what lies beyond the page is `backArgb`. Only
/// the source pixels under that part are touched, so the cost follows the
/// viewport and not the page. Enlarged pages are replicated, reduced 1-bit
/// pages sampled or scaled to gray, reduced gray and colour pages area-mapped.
forms::Image renderRegion(const imaging::Image& page, double zoom, DisplayScaling scaling, int left, int top,
                          int width, int height, std::uint32_t backArgb = 0xFF808080);

}  // namespace kt::imgedit
