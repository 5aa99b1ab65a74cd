// renderRegion: clip the source under the viewport, scale it with leptonica,
// and hand it to the framework through the engine's one conversion point.
#include "regionrender.h"

#include "imaging/display/formsimage.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>

namespace kt::imgedit {

namespace {

// pixDestroy gives up one reference, so a Pix from pixClone can be held here while its source
// stays valid.
struct PixDeleter {
    void operator()(Pix* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

}  // namespace

// The lower bound keeps tiny pages visible: 3 pixels at 0.1 round to 0 and become 1.
int shownSize(int pixels, double zoom) { return std::max(1, static_cast<int>(std::lround(pixels * zoom))); }

forms::Image renderRegion(const imaging::Image& page, double zoom, DisplayScaling scaling, int left, int top,
                          int width, int height, std::uint32_t backArgb) {
    forms::Image out(width, height, backArgb);
    // Written as !(zoom > 0) so that NaN is refused too, before anything is divided by it.
    if (page.empty() || width <= 0 || height <= 0 || !(zoom > 0)) return out;
    const int pw = page.width(), ph = page.height();
    const int dw = shownSize(pw, zoom), dh = shownSize(ph, zoom);
    // The viewport cut to the shown page. For a page 400 wide at 200 %, left 101 and width 320
    // give columns 101 to 421, and the source columns become 49 to 212.
    const int vx0 = std::max(0, left), vy0 = std::max(0, top);
    const int vx1 = std::min(left + width, dw), vy1 = std::min(top + height, dh);
    if (vx1 <= vx0 || vy1 <= vy0) return out;

    // The source pixels under the viewport, with a pixel to spare for the filters.
    const int sx0 = std::clamp(static_cast<int>(std::floor(vx0 / zoom)) - 1, 0, pw - 1);
    const int sy0 = std::clamp(static_cast<int>(std::floor(vy0 / zoom)) - 1, 0, ph - 1);
    // The lower limit sx0 + 1 keeps the clip at least one pixel wide; it cannot pass pw, because
    // sx0 is at most pw - 1.
    const int sx1 = std::clamp(static_cast<int>(std::ceil(vx1 / zoom)) + 1, sx0 + 1, pw);
    const int sy1 = std::clamp(static_cast<int>(std::ceil(vy1 / zoom)) + 1, sy0 + 1, ph);
    PixPtr clip;
    if (sx0 == 0 && sy0 == 0 && sx1 == pw && sy1 == ph) {
        // The clone shares the pixels and adds a reference, so a fully visible page is not copied.
        clip.reset(pixClone(page.pix()));
    } else {
        Box* box = boxCreate(sx0, sy0, sx1 - sx0, sy1 - sy0);
        clip.reset(pixClipRectangle(page.pix(), box, nullptr));
        boxDestroy(&box);
    }
    if (!clip) return out;
    // After the steps below the clip has no colormap, and depths 2, 4 and 16 have become 8. Plain
    // 1-bit clips stay 1-bit, which the choice of scaler depends on.
    const int depth = pixGetDepth(clip.get());
    if (pixGetColormap(clip.get()))
        clip.reset(pixRemoveColormap(clip.get(), REMOVE_CMAP_BASED_ON_SRC));
    else if (depth == 2 || depth == 4 || depth == 16)
        clip.reset(pixConvertTo8(clip.get(), 0));
    if (!clip) return out;

    // For 1-bit clips, whole factors from 2 to 16 replicate pixels and 1.5 goes to pixScaleBinary.
    // Scale-to-gray is limited to factors below 1, which pixScaleToGray requires.
    const float z = static_cast<float>(zoom);
    PixPtr scaled;
    if (std::abs(zoom - 1.0) < 1e-9)
        scaled.reset(pixClone(clip.get()));
    else if (pixGetDepth(clip.get()) == 1 && zoom > 1 && zoom == std::floor(zoom) && zoom <= 16)
        scaled.reset(pixExpandBinaryReplicate(clip.get(), int(zoom), int(zoom)));
    else if (pixGetDepth(clip.get()) == 1)
        scaled.reset(zoom < 1 && scaling == DisplayScaling::ScaleToGray ? pixScaleToGray(clip.get(), z)
                                                                         : pixScaleBinary(clip.get(), z, z));
    else
        scaled.reset(pixScale(clip.get(), z, z));
    if (!scaled) return out;

    // Where the scaled clip starts among the shown pixels.
    const int ox = vx0 - static_cast<int>(std::lround(sx0 * zoom));
    const int oy = vy0 - static_cast<int>(std::lround(sy0 * zoom));
    // Rounding can make the scaled clip end short of the viewport, so the copy is limited to what
    // it holds. With the numbers above, ox is 101 - 98 = 3, and 326 - 3 leaves enough for all 320
    // columns.
    const int w = std::min(vx1 - vx0, static_cast<int>(pixGetWidth(scaled.get())) - ox);
    const int h = std::min(vy1 - vy0, static_cast<int>(pixGetHeight(scaled.get())) - oy);
    // release() gives the Pix up to the Image, so that PixDeleter does not destroy it as well.
    if (w > 0 && h > 0 && ox >= 0 && oy >= 0)
        imaging::copyToFormsImage(imaging::Image(scaled.release()), ox, oy, out, vx0 - left, vy0 - top, w, h);
    return out;
}

}  // namespace kt::imgedit
