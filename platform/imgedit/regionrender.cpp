// renderRegion: clip the source under the viewport, scale it with leptonica,
// write it into ARGB words through lookup tables.
#include "regionrender.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace kt::imgedit {

namespace {

struct PixDeleter {
    void operator()(Pix* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// Eight ARGB words for each byte of a 1-bit row (leptonica's 1 is black).
const std::array<std::array<std::uint32_t, 8>, 256>& bitTable() {
    static const auto table = [] {
        std::array<std::array<std::uint32_t, 8>, 256> t{};
        for (int b = 0; b < 256; ++b)
            for (int i = 0; i < 8; ++i) t[b][i] = (b & (0x80 >> i)) ? 0xFF000000u : 0xFFFFFFFFu;
        return t;
    }();
    return table;
}

// Copies rows of `src` from (sx, sy) into `out` at (dx, dy), w x h pixels.
void copyInto(Pix* src, int sx, int sy, forms::Image& out, int dx, int dy, int w, int h) {
    const int wpl = pixGetWpl(src);
    const l_uint32* data = pixGetData(src);
    const int depth = pixGetDepth(src);
    std::array<std::uint32_t, 256> gray{};
    for (int i = 0; i < 256; ++i) gray[i] = 0xFF000000u | (std::uint32_t(i) * 0x010101u);
    for (int y = 0; y < h; ++y) {
        const l_uint32* line = data + static_cast<std::size_t>(sy + y) * wpl;
        std::uint32_t* dst = out.data() + static_cast<std::size_t>(dy + y) * out.width() + dx;
        if (depth == 1) {
            const auto& table = bitTable();
            int x = 0;
            // Whole bytes where the run is byte-aligned, single bits at the edges.
            while (x < w && ((sx + x) & 7) != 0) {
                dst[x] = GET_DATA_BIT(line, sx + x) ? 0xFF000000u : 0xFFFFFFFFu;
                ++x;
            }
            for (; x + 8 <= w; x += 8) {
                const auto& words = table[GET_DATA_BYTE(line, (sx + x) >> 3)];
                std::copy(words.begin(), words.end(), dst + x);
            }
            for (; x < w; ++x) dst[x] = GET_DATA_BIT(line, sx + x) ? 0xFF000000u : 0xFFFFFFFFu;
        } else if (depth == 8) {
            for (int x = 0; x < w; ++x) dst[x] = gray[GET_DATA_BYTE(line, sx + x)];
        } else {
            for (int x = 0; x < w; ++x) dst[x] = 0xFF000000u | (line[sx + x] >> 8);
        }
    }
}

}  // namespace

int shownSize(int pixels, double zoom) { return std::max(1, static_cast<int>(std::lround(pixels * zoom))); }

forms::Image renderRegion(const imaging::Image& page, double zoom, DisplayScaling scaling, int left, int top,
                          int width, int height, std::uint32_t backArgb) {
    forms::Image out(width, height, backArgb);
    if (page.empty() || width <= 0 || height <= 0 || !(zoom > 0)) return out;
    const int pw = page.width(), ph = page.height();
    const int dw = shownSize(pw, zoom), dh = shownSize(ph, zoom);
    const int vx0 = std::max(0, left), vy0 = std::max(0, top);
    const int vx1 = std::min(left + width, dw), vy1 = std::min(top + height, dh);
    if (vx1 <= vx0 || vy1 <= vy0) return out;

    // The source pixels under the viewport, with a pixel to spare for the filters.
    const int sx0 = std::clamp(static_cast<int>(std::floor(vx0 / zoom)) - 1, 0, pw - 1);
    const int sy0 = std::clamp(static_cast<int>(std::floor(vy0 / zoom)) - 1, 0, ph - 1);
    const int sx1 = std::clamp(static_cast<int>(std::ceil(vx1 / zoom)) + 1, sx0 + 1, pw);
    const int sy1 = std::clamp(static_cast<int>(std::ceil(vy1 / zoom)) + 1, sy0 + 1, ph);
    PixPtr clip;
    if (sx0 == 0 && sy0 == 0 && sx1 == pw && sy1 == ph) {
        clip.reset(pixClone(page.pix()));
    } else {
        Box* box = boxCreate(sx0, sy0, sx1 - sx0, sy1 - sy0);
        clip.reset(pixClipRectangle(page.pix(), box, nullptr));
        boxDestroy(&box);
    }
    if (!clip) return out;
    const int depth = pixGetDepth(clip.get());
    if (pixGetColormap(clip.get()))
        clip.reset(pixRemoveColormap(clip.get(), REMOVE_CMAP_BASED_ON_SRC));
    else if (depth == 2 || depth == 4 || depth == 16)
        clip.reset(pixConvertTo8(clip.get(), 0));
    if (!clip) return out;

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
    const int w = std::min(vx1 - vx0, static_cast<int>(pixGetWidth(scaled.get())) - ox);
    const int h = std::min(vy1 - vy0, static_cast<int>(pixGetHeight(scaled.get())) - oy);
    if (w > 0 && h > 0 && ox >= 0 && oy >= 0) copyInto(scaled.get(), ox, oy, out, vx0 - left, vy0 - top, w, h);
    return out;
}

}  // namespace kt::imgedit
