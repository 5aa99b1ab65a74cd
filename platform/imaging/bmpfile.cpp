// Bitmap files: the writer (headers, palettes and rows straight from
// leptonica's words) and the reader of uncompressed bitmaps.

#include "imaging/bmpfile.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "detail/io.h"
#include "detail/pixutil.h"

namespace kt::imaging {

namespace {

constexpr std::uint32_t kFileHeaderBytes = 14;
constexpr std::uint32_t kInfoHeaderBytes = 40;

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
    const std::uint32_t rowBytes = ((static_cast<std::uint32_t>(w) * fileDepth + 31) / 32) * 4;
    PIXCMAP* cmap = pixGetColormap(pix.get());
    const std::uint32_t colours = d == 32 ? 0 : (d == 1 ? 2 : 256);
    const std::uint64_t offset = kFileHeaderBytes + kInfoHeaderBytes + 4ull * colours;
    const std::uint64_t total = offset + std::uint64_t{rowBytes} * h;
    if (total > UINT32_MAX) throw ImagingError(ErrorCode::TooLarge, "the image is too large for a bitmap file");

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
        palette[4 * i] = static_cast<std::uint8_t>(b);
        palette[4 * i + 1] = static_cast<std::uint8_t>(g);
        palette[4 * i + 2] = static_cast<std::uint8_t>(r);
    }
    out(header.data(), header.size());

    std::vector<std::uint8_t> row(rowBytes, 0);
    const l_uint32* data = pixGetData(pix.get());
    const int wpl = pixGetWpl(pix.get());
    for (int y = h - 1; y >= 0; --y) {
        const l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wpl;
        if (d == 32) {
            for (int x = 0; x < w; ++x) {
                row[3 * x] = static_cast<std::uint8_t>(line[x] >> 8);        // blue
                row[3 * x + 1] = static_cast<std::uint8_t>(line[x] >> 16);   // green
                row[3 * x + 2] = static_cast<std::uint8_t>(line[x] >> 24);   // red
            }
        } else {
            const std::uint32_t used = (static_cast<std::uint32_t>(w) * d + 7) / 8;
            for (std::uint32_t i = 0; i < used; ++i) {
                std::uint8_t byte = static_cast<std::uint8_t>(line[i / 4] >> (24 - 8 * (i % 4)));
                // leptonica's 1 is black, palette entry 1 is white.
                row[i] = d == 1 ? static_cast<std::uint8_t>(~byte) : byte;
            }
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
    if (image.empty()) throw ImagingError(ErrorCode::InvalidArgument, "an empty image cannot be saved");
    detail::AtomicFile file(path);
    detail::FileOutput output(file.fd());
    writeBitmap(image, [&](const std::uint8_t* data, std::size_t n) {
        if (output.write(data, n) < 0)
            throwErrno(output.error(), "cannot write \"" + path.string() + "\"", ErrorCode::WriteFailed);
    });
    if (!output.flush()) throwErrno(output.error(), "cannot write \"" + path.string() + "\"", ErrorCode::WriteFailed);
    file.commit();
}

// ------------------------------------------------------------------ reading

namespace {

std::uint32_t get32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

}  // namespace

Image decodeBmp(const std::uint8_t* data, std::size_t size, const ImagingLimits& limits) {
    auto corrupt = [] { return ImagingError(ErrorCode::Corrupt, "the bitmap is damaged or truncated"); };
    if (size < kFileHeaderBytes + kInfoHeaderBytes || data[0] != 'B' || data[1] != 'M') throw corrupt();
    const std::uint8_t* info = data + kFileHeaderBytes;
    const std::uint32_t infoBytes = get32(info);
    const std::uint64_t offset = get32(data + 10);
    const auto w = static_cast<std::int32_t>(get32(info + 4));
    const auto rawHeight = static_cast<std::int32_t>(get32(info + 8));
    const int bits = get16(info + 14);
    const std::uint32_t compression = get32(info + 16);
    if (infoBytes < kInfoHeaderBytes || compression != 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
        return {};
    if (w <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) throw corrupt();
    const bool topDown = rawHeight < 0;
    const std::uint32_t h = static_cast<std::uint32_t>(topDown ? -static_cast<std::int64_t>(rawHeight) : rawHeight);
    const std::uint64_t stride = ((static_cast<std::uint64_t>(w) * bits + 31) / 32) * 4;
    if (offset > size || stride * h > size - offset) throw corrupt();

    // The palette: two black-and-white entries and a gray ramp need none in
    // the image.
    std::vector<std::array<std::uint8_t, 3>> palette;  // r, g, b
    if (bits <= 8) {
        std::uint64_t count = get32(info + 32);
        if (count == 0 || count > (1u << bits)) count = 1u << bits;
        const std::uint64_t at = kFileHeaderBytes + std::uint64_t{infoBytes};
        if (at + 4 * count > offset) throw corrupt();
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint8_t* q = data + at + 4 * i;
            palette.push_back({q[2], q[1], q[0]});
        }
    }
    auto isGray = [&](std::size_t i, int v) {
        return palette[i][0] == v && palette[i][1] == v && palette[i][2] == v;
    };
    const bool blackWhite = bits == 1 && palette.size() == 2 && ((isGray(0, 0) && isGray(1, 255)) || (isGray(0, 255) && isGray(1, 0)));
    bool grayRamp = bits == 8 && palette.size() == 256;
    for (std::size_t i = 0; grayRamp && i < 256; ++i) grayRamp = isGray(i, static_cast<int>(i));

    const int depth = bits == 24 ? 32 : bits;
    detail::PixPtr pix = detail::createPix(static_cast<std::uint64_t>(w), h, depth, limits, "reading a bitmap");
    l_uint32* pixels = pixGetData(pix.get());
    const std::size_t wpl = static_cast<std::size_t>(pixGetWpl(pix.get()));
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* row = data + offset + stride * (topDown ? y : h - 1 - y);
        l_uint32* line = pixels + y * wpl;
        if (depth == 32) {
            const int step = bits / 8;
            for (std::int32_t x = 0; x < w; ++x) {
                const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * step;
                line[x] = (l_uint32{p[2]} << 24) | (l_uint32{p[1]} << 16) | (l_uint32{p[0]} << 8) | 0xFF;
            }
        } else {
            std::memcpy(line, row, static_cast<std::size_t>((static_cast<std::uint64_t>(w) * bits + 7) / 8));
        }
    }
    if (depth < 32) pixEndianByteSwap(pix.get());
    if (blackWhite) {
        // leptonica's 1 is black.
        if (isGray(1, 255)) pixInvert(pix.get(), pix.get());
    } else if (bits <= 8 && !grayRamp) {
        PIXCMAP* cmap = pixcmapCreate(bits);
        for (const auto& entry : palette) pixcmapAddColor(cmap, entry[0], entry[1], entry[2]);
        pixSetColormap(pix.get(), cmap);
    }
    pixSetPadBits(pix.get(), 0);
    const Resolution dpi{get32(info + 24) * 0.0254, get32(info + 28) * 0.0254};
    pixSetResolution(pix.get(), static_cast<l_int32>(std::lround(dpi.x)), static_cast<l_int32>(std::lround(dpi.y)));
    return Image(pix.release(), dpi);
}

}  // namespace kt::imaging
