// The one place where pixels of the document engine become pixels of the control
// framework: the page view, the thumbnail strip and every later visual component
// convert here.
#pragma once

#include "imaging/image.h"
#include "platform/forms/image.h"

namespace kt::imaging {

/// Copies the w × h pixels of `src` at (sx, sy) into `out` at (dx, dy) as opaque
/// 0xAARRGGBB words: a 1-bit page black on white, gray as equal channels, colour as
/// it is; other depths and colour maps are converted first. The rectangle must lie
/// inside both images (callers clip); nothing is written where it does not. Runs on
/// any thread.
void copyToFormsImage(const Image& src, int sx, int sy, forms::Image& out, int dx, int dy, int w, int h);

/// The whole of `image` as a framework image; an empty image gives an empty one.
forms::Image toFormsImage(const Image& image);

}  // namespace kt::imaging
