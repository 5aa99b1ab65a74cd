/*
 * Copies rectangles of leptonica pixels into the framework's 32-bit ARGB images. copyToFormsImage
 * checks the rectangle and hands 1-, 8- and 32-bit images without a colour map straight to
 * copyRows; anything else is first converted to a temporary 32-bit image. toFormsImage allocates a
 * target of the same size and copies the whole page through the same path. The only shared state
 * is a lookup table that is built on first use and then only read.
 */
#include "formsimage.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <array>
#include <memory>

namespace kt::imaging {

namespace {

// Eight ARGB words for each byte of a 1-bit row (leptonica's 1 is black).
const std::array<std::array<std::uint32_t, 8>, 256>& bitTable() {
    // Initialisation of a local static is thread-safe in C++, so concurrent first calls build the
    // table once.
    static const auto table = [] {
        std::array<std::array<std::uint32_t, 8>, 256> t{};
        // Bit 7 is the leftmost pixel: byte 0x81 gives black at index 0 and 7 and white between.
        for (int b = 0; b < 256; ++b)
            for (int i = 0; i < 8; ++i) t[b][i] = (b & (0x80 >> i)) ? 0xFF000000u : 0xFFFFFFFFu;
        return t;
    }();
    return table;
}

// Expects depth 1, 8 or 32 without a colour map and a rectangle already checked against both
// images; nothing is checked again here.
void copyRows(Pix* src, int sx, int sy, forms::Image& out, int dx, int dy, int w, int h) {
    const int wpl = pixGetWpl(src);
    const l_uint32* data = pixGetData(src);
    const int depth = pixGetDepth(src);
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
            // With sx = 5 and w = 20, three single bits reach the byte boundary, two whole bytes
            // give 16 pixels, and the last loop writes the one left over.
            for (; x + 8 <= w; x += 8) {
                const auto& words = table[GET_DATA_BYTE(line, (sx + x) >> 3)];
                std::copy(words.begin(), words.end(), dst + x);
            }
            for (; x < w; ++x) dst[x] = GET_DATA_BIT(line, sx + x) ? 0xFF000000u : 0xFFFFFFFFu;
        } else if (depth == 8) {
            // The multiplication repeats the gray value in three channels: 0x80 becomes 0x808080,
            // and with the alpha 0xFF808080.
            for (int x = 0; x < w; ++x) dst[x] = 0xFF000000u | (std::uint32_t(GET_DATA_BYTE(line, sx + x)) * 0x010101u);
        } else {
            // leptonica stores colour as 0xRRGGBBAA. The shift drops the low byte and moves the
            // rest to 0x00RRGGBB, so any alpha in the source is replaced by opaque.
            for (int x = 0; x < w; ++x) dst[x] = 0xFF000000u | (line[sx + x] >> 8);
        }
    }
}

}  // namespace

void copyToFormsImage(const Image& src, int sx, int sy, forms::Image& out, int dx, int dy, int w, int h) {
    Pix* pix = src.pix();
    if (!pix || w <= 0 || h <= 0) return;
    if (sx < 0 || sy < 0 || sx + w > src.width() || sy + h > src.height()) return;
    if (dx < 0 || dy < 0 || dx + w > out.width() || dy + h > out.height()) return;
    const int depth = pixGetDepth(pix);
    if (!pixGetColormap(pix) && (depth == 1 || depth == 8 || depth == 32)) {
        copyRows(pix, sx, sy, out, dx, dy, w, h);
        return;
    }
    struct PixDeleter {
        void operator()(Pix* p) const { pixDestroy(&p); }
    };
    // Converts the whole image and not just the rectangle, on every call, so many small copies
    // from such a page are costly. If the conversion fails, out keeps its earlier contents.
    std::unique_ptr<Pix, PixDeleter> rgb(pixConvertTo32(pix));
    if (rgb) copyRows(rgb.get(), sx, sy, out, dx, dy, w, h);
}

forms::Image toFormsImage(const Image& image) {
    if (image.empty()) return {};
    forms::Image out(image.width(), image.height());
    copyToFormsImage(image, 0, 0, out, 0, 0, image.width(), image.height());
    return out;
}

}  // namespace kt::imaging
