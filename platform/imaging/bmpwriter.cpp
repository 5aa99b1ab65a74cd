// The BMP writer: headers, palettes and rows straight from leptonica's words.

#include "imaging/bmpwriter.h"

#include <cmath>
#include <cstring>
#include <string>

#include "detail/io.h"
#include "detail/pixutil.h"

namespace kt::imaging {

namespace {

constexpr std::uint32_t kFileHeaderBytes = 14;
constexpr std::uint32_t kInfoHeaderBytes = 40;

// Bytes go out one at a time, lowest first, because bitmap fields are little-endian. This holds on
// hosts of either byte order and needs no alignment of `p`; the info fields start at byte 14,
// which is not a multiple of four.
void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The image in a form a bitmap can hold directly: 1-bit without colour map,
// 8-bit (gray or colour-mapped) or 32-bit.
detail::PixPtr bitmapForm(const Image& image) {
    Pix* pix = image.pix();
    const int d = image.depth();
    if (PIXCMAP* cmap = pixGetColormap(pix)) {
        if (d == 8) return detail::checked(pixClone(pix), "copy");
        (void)cmap;
        // Depths below 8 with a colour map are widened while keeping colours. A 1-bit image with a
        // map goes this way too, so a depth of 1 in writeBitmap means there is no map and the
        // fixed black and white palette fits.
        return detail::checked(pixConvertTo8(pix, 1), "expanding the colour map");
    }
    if (d == 1 || d == 8 || d == 32) return detail::checked(pixClone(pix), "copy");
    return detail::checked(pixConvertTo8(pix, 0), "converting to gray");
}

// Sends the bitmap to `out` in order.
template <class Sink>
void writeBitmap(const Image& image, Sink&& out) {
    if (image.empty()) throw ImagingError(ErrorCode::InvalidArgument, "an empty image cannot be saved");
    detail::PixPtr pix = bitmapForm(image);
    const int w = pixGetWidth(pix.get()), h = pixGetHeight(pix.get()), d = pixGetDepth(pix.get());
    const int fileDepth = d == 32 ? 24 : d;
    // Rows are padded to whole 32-bit words. At 24 bits a width of 10 needs 240 bits: (240 + 31) /
    // 32 = 8 words, so 32 bytes, of which the last 2 are padding.
    const std::uint32_t rowBytes = ((static_cast<std::uint32_t>(w) * fileDepth + 31) / 32) * 4;
    PIXCMAP* cmap = pixGetColormap(pix.get());
    const std::uint32_t colours = d == 32 ? 0 : (d == 1 ? 2 : 256);
    // The pixels start right after the palette: at byte 54 for 24-bit, 54 + 8 = 62 for 1-bit and
    // 54 + 1024 = 1078 for 8-bit files.
    const std::uint64_t offset = kFileHeaderBytes + kInfoHeaderBytes + 4ull * colours;
    // Summed in 64 bits because the header's size field has only 32. Once the check below has
    // passed, the 32-bit product for the pixel data size cannot wrap either.
    const std::uint64_t total = offset + std::uint64_t{rowBytes} * h;
    if (total > UINT32_MAX) throw ImagingError(ErrorCode::TooLarge, "the image is too large for a bitmap file");

    // Zero filling matters: the reserved header fields and the fourth byte of each palette entry
    // are not written later.
    std::vector<std::uint8_t> header(offset, 0);
    header[0] = 'B';
    header[1] = 'M';
    put32(&header[2], static_cast<std::uint32_t>(total));
    put32(&header[10], static_cast<std::uint32_t>(offset));
    std::uint8_t* info = &header[kFileHeaderBytes];
    put32(info, kInfoHeaderBytes);
    put32(info + 4, static_cast<std::uint32_t>(w));
    put32(info + 8, static_cast<std::uint32_t>(h));  // positive: rows bottom-up
    put16(info + 12, 1);
    put16(info + 14, static_cast<std::uint16_t>(fileDepth));
    put32(info + 16, 0);  // BI_RGB, uncompressed
    put32(info + 20, rowBytes * static_cast<std::uint32_t>(h));
    const Resolution dpi = image.dpi();
    // Dots per inch become dots per metre: 300 / 0.0254 is about 11811. A negative resolution is
    // written as 0.
    put32(info + 24, static_cast<std::uint32_t>(std::lround(std::max(0.0, dpi.x) / 0.0254)));
    put32(info + 28, static_cast<std::uint32_t>(std::lround(std::max(0.0, dpi.y) / 0.0254)));
    put32(info + 32, colours);
    put32(info + 36, colours);
    std::uint8_t* palette = info + kInfoHeaderBytes;
    for (std::uint32_t i = 0; i < colours; ++i) {
        l_int32 r = 0, g = 0, b = 0;
        if (d == 1) r = g = b = i == 0 ? 0 : 255;
        else if (cmap && static_cast<int>(i) < pixcmapGetCount(cmap)) pixcmapGetColor(cmap, static_cast<l_int32>(i), &r, &g, &b);
        else if (!cmap) r = g = b = static_cast<l_int32>(i);
        // Palette entries are stored blue, green, red.
        palette[4 * i] = static_cast<std::uint8_t>(b);
        palette[4 * i + 1] = static_cast<std::uint8_t>(g);
        palette[4 * i + 2] = static_cast<std::uint8_t>(r);
    }
    out(header.data(), header.size());

    // One buffer serves all rows. The loops below write just the pixel bytes, so the padding keeps
    // the zeros set here.
    std::vector<std::uint8_t> row(rowBytes, 0);
    const l_uint32* data = pixGetData(pix.get());
    const int wpl = pixGetWpl(pix.get());
    for (int y = h - 1; y >= 0; --y) {
        const l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wpl;
        if (d == 32) {
            for (int x = 0; x < w; ++x) {
                // Leptonica packs a colour pixel with red in the top byte; the lowest byte has no
                // place in a 24-bit row and is dropped.
                row[3 * x] = static_cast<std::uint8_t>(line[x] >> 8);        // blue
                row[3 * x + 1] = static_cast<std::uint8_t>(line[x] >> 16);   // green
                row[3 * x + 2] = static_cast<std::uint8_t>(line[x] >> 24);   // red
            }
        } else {
            const std::uint32_t used = (static_cast<std::uint32_t>(w) * d + 7) / 8;
            for (std::uint32_t i = 0; i < used; ++i) {
                // The leftmost pixels sit in the highest byte of a word, so shifting gives the
                // right order on any host. Byte 5 comes from word 1, shifted by 24 - 8 = 16.
                std::uint8_t byte = static_cast<std::uint8_t>(line[i / 4] >> (24 - 8 * (i % 4)));
                // leptonica's 1 is black, palette entry 1 is white.
                row[i] = d == 1 ? static_cast<std::uint8_t>(~byte) : byte;
            }
            // Clears the bits behind the last pixel, which the inversion may have set. With a
            // width of 10, two bytes are used and the mask 0xC0 keeps the top two bits of the
            // second.
            if (d == 1 && (w % 8) != 0) row[used - 1] &= static_cast<std::uint8_t>(0xFF << (8 - w % 8));
        }
        out(row.data(), row.size());
    }
}

}  // namespace

std::vector<std::uint8_t> encodeBmp(const Image& image) {
    std::vector<std::uint8_t> bytes;
    writeBitmap(image, [&](const std::uint8_t* data, std::size_t n) { bytes.insert(bytes.end(), data, data + n); });
    return bytes;
}

void saveBmp(const Image& image, const std::filesystem::path& path) {
    // Checked here as well, so that an empty image is refused before the target file is touched.
    if (image.empty()) throw ImagingError(ErrorCode::InvalidArgument, "an empty image cannot be saved");
    detail::AtomicFile file(path);
    detail::FileOutput output(file.fd());
    writeBitmap(image, [&](const std::uint8_t* data, std::size_t n) {
        if (output.write(data, n) < 0)
            throwErrno(output.error(), "cannot write \"" + path.string() + "\"", ErrorCode::WriteFailed);
    });
    // The flush must succeed before the commit; a failure here or in a row throws first, and the
    // commit is not reached.
    if (!output.flush()) throwErrno(output.error(), "cannot write \"" + path.string() + "\"", ErrorCode::WriteFailed);
    file.commit();
}

}  // namespace kt::imaging
