// Bitmap files: the one writer of the file layout, used for pages (headers,
// palettes and rows straight from leptonica's words) and for screen images
// at a screen's depth (the signature surface and its seals), and the reader
// of uncompressed bitmaps.
//
//   BmpLayout / writeBmpFile        file header, info header, colour table, rows
//   bitmapForm / writeBitmap        a page in its own type: encodeBmp, saveBmp
//   screenPalette / NearestColor    the standard palettes: encodeScreenBmp
//   decodeBmp                       reading uncompressed bitmaps back

#include "imaging/bmpfile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>

#include "detail/io.h"
#include "detail/pixutil.h"

namespace kt::imaging {

namespace {

// Every bitmap written here goes through writeBmpFile, which takes a BmpLayout and two callables:
// one packs a single row, the other receives the finished bytes in file order. Pages reach it
// through writeBitmap, which first brings the image to a depth the file can hold, and screen
// images through encodeScreenBmp, which maps colours to a palette at 8 bits and below. The
// receiver either appends to a vector or writes to a file that is committed after the last byte.
// decodeBmp goes the other way on its own: it checks sizes and offsets against the buffer before
// it reads the palette or any pixel.
constexpr std::uint32_t kFileHeaderBytes = 14;
constexpr std::uint32_t kInfoHeaderBytes = 40;

// Stores the low byte first by shifting, so the result depends neither on the host's byte order
// nor on the alignment of p.
void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// ------------------------------------------------------------------ the file layout

// One bitmap file: the 14-byte file header ("BM", file size, two zero words,
// pixel offset), a 40-byte BITMAPINFOHEADER without compression, the colour
// table, then the rows bottom-up, each padded to four bytes.
struct BmpLayout {
    // Width and height must be positive, because rowBytes() and writeBmpFile cast them to
    // unsigned.
    int width = 0;
    int height = 0;
    int bits = 0;                          // 1, 4, 8, 24 or 32
    std::vector<std::uint32_t> palette;    // 0x00RRGGBB; empty above 8 bits
    Resolution dpi;                        // 0: none (the header says 0 pixels per metre)

    // Rounds the row's bits up to whole 32-bit words. Ten pixels at 24 bits are 240 bits, (240 +
    // 31) / 32 = 8 words, so 32 bytes of which 30 hold pixels.
    std::uint32_t rowBytes() const { return ((static_cast<std::uint32_t>(width) * bits + 31) / 32) * 4; }
};

// Sends the file to `out` in order. fillRow(y, row) writes the packed pixels
// of row y (0 at the top) into a zeroed buffer of rowBytes(). Throws
// ImagingError(TooLarge) for a file beyond the 32-bit sizes of its header.
template <class FillRow, class Sink>
void writeBmpFile(const BmpLayout& layout, FillRow&& fillRow, Sink&& out) {
    const std::uint32_t rowBytes = layout.rowBytes();
    const auto colours = static_cast<std::uint32_t>(layout.palette.size());
    // Each colour takes four bytes, so an 8-bit file with 256 colours has its pixels at 14 + 40 +
    // 1024 = 1078.
    const std::uint64_t offset = kFileHeaderBytes + kInfoHeaderBytes + 4ull * colours;
    // Summed in 64 bits so that the test below sees the true size instead of a wrapped one. It
    // runs before the first call of out, so a refused image sends nothing.
    const std::uint64_t total = offset + std::uint64_t{rowBytes} * static_cast<std::uint32_t>(layout.height);
    if (total > UINT32_MAX) throw ImagingError(ErrorCode::TooLarge, "the image is too large for a bitmap file");

    // Starts zeroed, which supplies the fields not set below: the two reserved words and the
    // fourth byte of each colour entry.
    std::vector<std::uint8_t> header(offset, 0);
    header[0] = 'B';
    header[1] = 'M';
    put32(&header[2], static_cast<std::uint32_t>(total));
    put32(&header[10], static_cast<std::uint32_t>(offset));
    std::uint8_t* info = &header[kFileHeaderBytes];
    put32(info, kInfoHeaderBytes);
    put32(info + 4, static_cast<std::uint32_t>(layout.width));
    put32(info + 8, static_cast<std::uint32_t>(layout.height));  // positive: rows bottom-up
    put16(info + 12, 1);
    put16(info + 14, static_cast<std::uint16_t>(layout.bits));
    put32(info + 16, 0);  // BI_RGB, uncompressed
    // This product cannot wrap, since the larger total has already been found to fit in 32 bits.
    put32(info + 20, rowBytes * static_cast<std::uint32_t>(layout.height));
    // Dots per inch divided by 0.0254 gives pixels per metre: 300 dpi becomes 11811. Negative
    // values are raised to 0 before the cast to unsigned.
    put32(info + 24, static_cast<std::uint32_t>(std::lround(std::max(0.0, layout.dpi.x) / 0.0254)));
    put32(info + 28, static_cast<std::uint32_t>(std::lround(std::max(0.0, layout.dpi.y) / 0.0254)));
    put32(info + 32, colours);
    put32(info + 36, colours);
    std::uint8_t* table = info + kInfoHeaderBytes;
    for (std::uint32_t i = 0; i < colours; ++i) {
        const std::uint32_t c = layout.palette[i];
        table[4 * i] = static_cast<std::uint8_t>(c);            // blue
        table[4 * i + 1] = static_cast<std::uint8_t>(c >> 8);   // green
        table[4 * i + 2] = static_cast<std::uint8_t>(c >> 16);  // red
    }
    out(header.data(), header.size());

    std::vector<std::uint8_t> row(rowBytes, 0);
    // Walks from the last row to the first because the positive height in the header promises
    // bottom-up order.
    for (int y = layout.height - 1; y >= 0; --y) {
        // Clearing per row matters twice: the padding stays zero, and the 1-bit and 4-bit screen
        // rows are built with |=, which would otherwise mix in the previous row.
        std::fill(row.begin(), row.end(), 0);
        fillRow(y, row.data());
        out(row.data(), row.size());
    }
}

// ------------------------------------------------------------------ pages

// The image in a form a bitmap can hold directly: 1-bit without colour map,
// 8-bit (gray or colour-mapped) or 32-bit.
detail::PixPtr bitmapForm(const Image& image) {
    Pix* pix = image.pix();
    const int d = image.depth();
    // The colour map is tested before the depth, because a mapped 1-bit image must keep its
    // colours and not be written as plain black and white. Shallower mapped images are widened to
    // 8 bits with the map kept.
    if (pixGetColormap(pix)) {
        if (d == 8) return detail::checked(pixClone(pix), "copy");
        return detail::checked(pixConvertTo8(pix, 1), "expanding the colour map");
    }
    // pixClone adds a reference to the same pixels, so the result must be read and not changed.
    // Depths such as 2, 4 and 16 without a map fall through to gray.
    if (d == 1 || d == 8 || d == 32) return detail::checked(pixClone(pix), "copy");
    return detail::checked(pixConvertTo8(pix, 0), "converting to gray");
}

// Sends the bitmap of a page to `out` in order.
template <class Sink>
void writeBitmap(const Image& image, Sink&& out) {
    if (image.empty()) throw ImagingError(ErrorCode::InvalidArgument, "an empty image cannot be saved");
    detail::PixPtr pix = bitmapForm(image);
    const int w = pixGetWidth(pix.get()), h = pixGetHeight(pix.get()), d = pixGetDepth(pix.get());
    // A 32-bit page is stored at 24 bits, dropping the fourth byte of each pixel. From here d is
    // the depth in memory and layout.bits the depth in the file.
    BmpLayout layout{w, h, d == 32 ? 24 : d, {}, image.dpi()};
    PIXCMAP* cmap = pixGetColormap(pix.get());
    if (d == 1) {
        layout.palette = {0x000000, 0xFFFFFF};
    } else if (d == 8) {
        // The table has 256 entries whatever the size of the colour map, and entries past its
        // count stay black. Pixel values can then be copied unchanged as indices.
        layout.palette.assign(256, 0);
        for (int i = 0; i < 256; ++i) {
            l_int32 r = 0, g = 0, b = 0;
            if (cmap && i < pixcmapGetCount(cmap)) pixcmapGetColor(cmap, i, &r, &g, &b);
            else if (!cmap) r = g = b = i;
            layout.palette[static_cast<std::size_t>(i)] =
                static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b);
        }
    }
    const l_uint32* data = pixGetData(pix.get());
    const int wpl = pixGetWpl(pix.get());
    // Bytes of a row that hold pixels, without the padding: 10 pixels at 1 bit give (10 + 7) / 8 =
    // 2. Used for the depths below 32.
    const std::uint32_t used = (static_cast<std::uint32_t>(w) * d + 7) / 8;
    writeBmpFile(
        layout,
        [&](int y, std::uint8_t* row) {
            const l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wpl;
            if (d == 32) {
                for (int x = 0; x < w; ++x) {
                    row[3 * x] = static_cast<std::uint8_t>(line[x] >> 8);        // blue
                    row[3 * x + 1] = static_cast<std::uint8_t>(line[x] >> 16);   // green
                    row[3 * x + 2] = static_cast<std::uint8_t>(line[x] >> 24);   // red
                }
                return;
            }
            for (std::uint32_t i = 0; i < used; ++i) {
                // Leptonica packs pixels from the high end of each 32-bit word, so shifting yields
                // them left to right on any host. Byte 5, for example, is word 1 shifted right by
                // 16.
                std::uint8_t byte = static_cast<std::uint8_t>(line[i / 4] >> (24 - 8 * (i % 4)));
                // leptonica's 1 is black, palette entry 1 is white.
                row[i] = d == 1 ? static_cast<std::uint8_t>(~byte) : byte;
            }
            // The inversion above also set the unused bits of the last byte, and this clears them.
            // With w = 10 the mask is 0xC0, keeping two pixels. A width divisible by 8 must be
            // skipped, as its mask would be 0 and erase eight real pixels.
            if (d == 1 && (w % 8) != 0) row[used - 1] &= static_cast<std::uint8_t>(0xFF << (8 - w % 8));
        },
        out);
}

// ------------------------------------------------------------------ screen images

using Palette = std::vector<std::uint32_t>;  // 0x00RRGGBB

// The standard palettes of palette screens: black and white; the 16 VGA
// colours; the 20 static system colours around a 6 x 6 x 6 colour cube and a
// gray ramp.
const Palette& screenPalette(int bits) {
    // The palettes are function statics, built once, so references to them stay valid after the
    // call; NearestColor relies on this.
    static const Palette p1{0x000000, 0xFFFFFF};
    static const Palette p4{0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                            0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    // 10 + 216 + 20 + 10 entries make exactly 256, so each index fits in a byte. The order is part
    // of the output, because pixels are stored as indices.
    static const Palette p8 = [] {
        Palette q;
        q.reserve(256);
        for (std::uint32_t c : {0x000000u, 0x800000u, 0x008000u, 0x808000u, 0x000080u, 0x800080u, 0x008080u,
                                0xC0C0C0u, 0xC0DCC0u, 0xA6CAF0u})
            q.push_back(c);
        // Steps of 51 run from 0 to 255. Cube colour (r, g, b) lands at index 10 + 36r + 6g + b.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    q.push_back(std::uint32_t(r * 51) << 16 | std::uint32_t(g * 51) << 8 | std::uint32_t(b * 51));
        // The ramp runs from 12 to 242, leaving out black and white, which the palette already
        // holds.
        for (int i = 1; i <= 20; ++i) {
            const auto v = static_cast<std::uint32_t>(i * 255 / 21);
            q.push_back(v << 16 | v << 8 | v);
        }
        for (std::uint32_t c : {0xFFFBF0u, 0xA0A0A4u, 0x808080u, 0xFF0000u, 0x00FF00u, 0xFFFF00u, 0x0000FFu,
                                0xFF00FFu, 0x00FFFFu, 0xFFFFFFu})
            q.push_back(c);
        return q;
    }();
    return bits == 1 ? p1 : bits == 4 ? p4 : p8;
}

// Nearest palette entry by squared distance, remembered per colour because
// signatures hold few distinct colours over many pixels.
class NearestColor {
public:
    // Keeps a reference, so the palette must outlive this object.
    explicit NearestColor(const Palette& p) : m_palette(p) {}
    std::uint8_t operator()(std::uint32_t rgb) {
        auto it = m_cache.find(rgb);
        if (it != m_cache.end()) return it->second;
        const int r = int(rgb >> 16 & 0xFF), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
        std::uint8_t best = 0;
        // Above the largest possible distance, 3 * 255 * 255 = 195075, so the first entry is
        // accepted.
        int bestDistance = 1 << 30;
        for (std::size_t i = 0; i < m_palette.size(); ++i) {
            const std::uint32_t c = m_palette[i];
            const int dr = r - int(c >> 16 & 0xFF), dg = g - int(c >> 8 & 0xFF), db = b - int(c & 0xFF);
            const int dist = dr * dr + dg * dg + db * db;
            // The strict comparison lets the lowest index win a tie. White at 8 bits therefore
            // maps to the cube's entry 225 and not to the equal entry 255.
            if (dist < bestDistance) {
                bestDistance = dist;
                best = static_cast<std::uint8_t>(i);
            }
        }
        m_cache.emplace(rgb, best);
        return best;
    }

private:
    const Palette& m_palette;
    std::unordered_map<std::uint32_t, std::uint8_t> m_cache;
};

}  // namespace

std::vector<std::uint8_t> encodeBmp(const Image& image) {
    std::vector<std::uint8_t> bytes;
    writeBitmap(image, [&](const std::uint8_t* data, std::size_t n) { bytes.insert(bytes.end(), data, data + n); });
    return bytes;
}

void saveBmp(const Image& image, const std::filesystem::path& path) {
    // Tested here as well as in writeBitmap, so that an empty image is refused before the output
    // file is set up.
    if (image.empty()) throw ImagingError(ErrorCode::InvalidArgument, "an empty image cannot be saved");
    detail::AtomicFile file(path);
    detail::FileOutput output(file.fd());
    writeBitmap(image, [&](const std::uint8_t* data, std::size_t n) {
        // A failed write leaves by exception, so commit() below is not reached with a partial
        // file.
        if (output.write(data, n) < 0)
            throwErrno(output.error(), "cannot write \"" + path.string() + "\"", ErrorCode::WriteFailed);
    });
    // Flushing must succeed before the commit, since a write error may surface only when the last
    // buffered bytes go out.
    if (!output.flush()) throwErrno(output.error(), "cannot write \"" + path.string() + "\"", ErrorCode::WriteFailed);
    file.commit();
}

bool screenBmpDepthSupported(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32; }

std::vector<std::uint8_t> encodeScreenBmp(const std::uint32_t* pixels, int width, int height, std::size_t wordsPerRow,
                                          int bits) {
    if (!pixels || width <= 0 || height <= 0 || !screenBmpDepthSupported(bits)) return {};
    BmpLayout layout{width, height, bits, bits <= 8 ? screenPalette(bits) : Palette{}, {}};
    std::optional<NearestColor> nearest;
    // Created just for the palette depths; the 24-bit and 32-bit branches below never dereference
    // it.
    if (bits <= 8) nearest.emplace(screenPalette(bits));
    std::vector<std::uint8_t> bytes;
    try {
        writeBmpFile(
            layout,
            [&](int y, std::uint8_t* row) {
                const std::uint32_t* line = pixels + static_cast<std::size_t>(y) * wordsPerRow;
                for (int x = 0; x < width; ++x) {
                    // Dropping the top byte also lets pixels that differ only there share one
                    // cache entry.
                    const std::uint32_t rgb = line[x] & 0xFFFFFF;
                    switch (bits) {
                    case 32:
                    case 24: {
                        // At 32 bits the fourth byte is not written and stays zero from the
                        // cleared row.
                        std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * (bits / 8);
                        p[0] = static_cast<std::uint8_t>(rgb);
                        p[1] = static_cast<std::uint8_t>(rgb >> 8);
                        p[2] = static_cast<std::uint8_t>(rgb >> 16);
                        break;
                    }
                    case 8:
                        row[x] = (*nearest)(rgb);
                        break;
                    case 4:
                        // Two pixels share a byte, the even x in the high half. The |= keeps the
                        // half already written.
                        row[x / 2] |= static_cast<std::uint8_t>((*nearest)(rgb) << (x % 2 == 0 ? 4 : 0));
                        break;
                    default:
                        // The leftmost pixel is the highest bit: x = 10 sets bit 5 of byte 1.
                        row[x / 8] |= static_cast<std::uint8_t>(((*nearest)(rgb) & 1) << (7 - x % 8));
                        break;
                    }
                }
            },
            [&](const std::uint8_t* data, std::size_t n) { bytes.insert(bytes.end(), data, data + n); });
    } catch (const ImagingError&) {
        return {};  // beyond the sizes a bitmap header can state
    }
    return bytes;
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
    // The length is tested first, so the header fields read below lie inside the buffer.
    if (size < kFileHeaderBytes + kInfoHeaderBytes || data[0] != 'B' || data[1] != 'M') throw corrupt();
    const std::uint8_t* info = data + kFileHeaderBytes;
    const std::uint32_t infoBytes = get32(info);
    const std::uint64_t offset = get32(data + 10);
    const auto w = static_cast<std::int32_t>(get32(info + 4));
    const auto rawHeight = static_cast<std::int32_t>(get32(info + 8));
    const int bits = get16(info + 14);
    const std::uint32_t compression = get32(info + 16);
    // Comes before the checks for damage, so a bitmap of another form gives an empty Image and not
    // a Corrupt error.
    if (infoBytes < kInfoHeaderBytes || compression != 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
        return {};
    if (w <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) throw corrupt();
    const bool topDown = rawHeight < 0;
    // A negative height marks rows stored top-down: -100 means 100 rows, the top one first. It is
    // widened before the sign is changed.
    const std::uint32_t h = static_cast<std::uint32_t>(topDown ? -static_cast<std::int64_t>(rawHeight) : rawHeight);
    const std::uint64_t stride = ((static_cast<std::uint64_t>(w) * bits + 31) / 32) * 4;
    // offset is compared with size first, because size - offset is unsigned and would wrap. The
    // product is formed in 64 bits, which hold even the largest width and height.
    if (offset > size || stride * h > size - offset) throw corrupt();

    // The palette: two black-and-white entries and a gray ramp need none in
    // the image.
    std::vector<std::array<std::uint8_t, 3>> palette;  // r, g, b
    if (bits <= 8) {
        std::uint64_t count = get32(info + 32);
        // A count of 0 stands for the full table, 256 entries at 8 bits, and a larger count is cut
        // to what the depth can index.
        if (count == 0 || count > (1u << bits)) count = 1u << bits;
        const std::uint64_t at = kFileHeaderBytes + std::uint64_t{infoBytes};
        // The table must end before the pixels begin. As offset is already known to lie within the
        // buffer, the reads below do too. Starting from infoBytes skips the extra fields of longer
        // headers.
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
    // Needs all 256 entries, so a shorter table is kept as a colour map even if its entries are
    // gray.
    bool grayRamp = bits == 8 && palette.size() == 256;
    for (std::size_t i = 0; grayRamp && i < 256; ++i) grayRamp = isGray(i, static_cast<int>(i));

    const int depth = bits == 24 ? 32 : bits;
    detail::PixPtr pix = detail::createPix(static_cast<std::uint64_t>(w), h, depth, limits, "reading a bitmap");
    l_uint32* pixels = pixGetData(pix.get());
    const std::size_t wpl = static_cast<std::size_t>(pixGetWpl(pix.get()));
    for (std::uint32_t y = 0; y < h; ++y) {
        // For bottom-up files the top row of the image, y = 0, is the last one stored, h - 1.
        const std::uint8_t* row = data + offset + stride * (topDown ? y : h - 1 - y);
        l_uint32* line = pixels + y * wpl;
        if (depth == 32) {
            const int step = bits / 8;
            for (std::int32_t x = 0; x < w; ++x) {
                const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * step;
                // Red goes into the highest byte, then green and blue. The low byte is set to
                // 0xFF, and a fourth byte in the file is ignored.
                line[x] = (l_uint32{p[2]} << 24) | (l_uint32{p[1]} << 16) | (l_uint32{p[0]} << 8) | 0xFF;
            }
        } else {
            // Copies the packed bytes in file order, without the row padding; the words are put
            // right by the swap after the loop.
            std::memcpy(line, row, static_cast<std::size_t>((static_cast<std::uint64_t>(w) * bits + 7) / 8));
        }
    }
    // Leptonica expects the first pixel at the high end of each word, so on little-endian hosts
    // the copied bytes must be reversed. The 32-bit words were built by shifting and are already
    // in order.
    if (depth < 32) pixEndianByteSwap(pix.get());
    if (blackWhite) {
        // leptonica's 1 is black.
        if (isGray(1, 255)) pixInvert(pix.get(), pix.get());
    } else if (bits <= 8 && !grayRamp) {
        PIXCMAP* cmap = pixcmapCreate(bits);
        for (const auto& entry : palette) pixcmapAddColor(cmap, entry[0], entry[1], entry[2]);
        // The pix owns the colour map from here on. Pixel values stay as they are, as the map
        // keeps the order of the file's table.
        pixSetColormap(pix.get(), cmap);
    }
    // Clears the bits beyond the width, which may come from the file or from the inversion, so it
    // has to follow both.
    pixSetPadBits(pix.get(), 0);
    // Pixels per metre back to dots per inch: 11811 gives 299.9994. The pix gets the rounded 300,
    // while the Image keeps the unrounded value.
    const Resolution dpi{get32(info + 24) * 0.0254, get32(info + 28) * 0.0254};
    pixSetResolution(pix.get(), static_cast<l_int32>(std::lround(dpi.x)), static_cast<l_int32>(std::lround(dpi.y)));
    return Image(pix.release(), dpi);
}

}  // namespace kt::imaging
