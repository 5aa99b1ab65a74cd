// TiffDocument: opening and checking the directories of a TIFF file, and
// decoding one page into an Image of its own type.
//
//   open / openBytes / readDirectories   page table and structural checks; the
//                                        readable pages of a damaged file
//   decode                               direct strip/tile decoding for bilevel,
//                                        gray, palette and 8-bit RGB pages;
//                                        libtiff's RGBA interface for the rest
//   decodeFitted                         thumbnails of bilevel pages, decoded and
//                                        reduced to gray band by band

#include "imaging/tiffdocument.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "detail/io.h"
#include "detail/pixutil.h"
#include "detail/tiffhandle.h"

namespace kt::imaging {

using detail::MessageScope;
using detail::TiffHandle;

namespace {

// More pages than any scanned document has; a directory chain this long is a
// broken or hostile file.
constexpr int kMaxPages = 100000;

// Page numbers in texts count from 1; the sum is taken in 64 bits so that
// any index, however wrong, is named as it was given.
std::string pageName(std::int64_t index) { return "page " + std::to_string(index + 1); }

PageType classify(std::uint16_t photometric, std::uint16_t bps, std::uint16_t spp) {
    if (photometric == PHOTOMETRIC_PALETTE) return bps == 8 ? PageType::Palette8 : PageType::Palette4;
    if ((photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK) && spp == 1) {
        if (bps == 1) return PageType::BlackWhite;
        if (bps == 2 || bps == 4) return PageType::Gray4;
        return PageType::Gray8;
    }
    return PageType::Rgb24;
}

}  // namespace

TiffDocument::TiffDocument(std::shared_ptr<const detail::ByteSource> source, std::filesystem::path path,
                           std::string name, const ImagingLimits& limits)
    : m_source(std::move(source)), m_path(std::move(path)), m_name(std::move(name)), m_limits(limits) {}

TiffDocument::~TiffDocument() = default;

std::shared_ptr<const TiffDocument> TiffDocument::open(const std::filesystem::path& path, const ImagingLimits& limits,
                                                       DamagePolicy damage) {
    auto source = std::make_shared<detail::FileSource>(path);
    std::shared_ptr<TiffDocument> document(new TiffDocument(std::move(source), path, path.string(), limits));
    document->readDirectories(damage);
    return document;
}

std::shared_ptr<const TiffDocument> TiffDocument::openBytes(std::vector<std::uint8_t> bytes,
                                                            const ImagingLimits& limits, const std::string& name,
                                                            DamagePolicy damage) {
    auto source = std::make_shared<detail::MemorySource>(std::move(bytes));
    std::shared_ptr<TiffDocument> document(new TiffDocument(std::move(source), {}, name, limits));
    document->readDirectories(damage);
    return document;
}

std::uint64_t TiffDocument::fileSize() const { return m_source->size(); }

const PageInfo& TiffDocument::page(int index) const {
    if (index < 0 || index >= pageCount())
        throw ImagingError(ErrorCode::PageOutOfRange, pageName(index) + " does not exist in \"" + m_name + "\" (" +
                                                          std::to_string(pageCount()) + " pages)");
    return m_pages[static_cast<std::size_t>(index)];
}

void TiffDocument::checkRange(std::int64_t first, std::int64_t count) const {
    // Both come from outside: in 64 bits neither the test nor the text can
    // overflow for any pair of 32-bit values or their sums.
    if (count < 1 || first < 0 || first >= pageCount() || count > pageCount() - first)
        throw ImagingError(ErrorCode::PageOutOfRange,
                           "pages " + std::to_string(first + 1) + " to " + std::to_string(first + count) +
                               " do not exist in \"" + m_name + "\" (" + std::to_string(pageCount()) + " pages)");
}

void TiffDocument::requireWhole() const {
    if (damaged())
        throw ImagingError(ErrorCode::Corrupt, "\"" + m_name + "\" is damaged after page " + std::to_string(pageCount()) +
                                                   " and is not rewritten, so that no page is lost: " + m_damage);
}

void TiffDocument::readDirectories(DamagePolicy damage) {
    try {
        readPages();
    } catch (const ImagingError& e) {
        // Pages already checked are whole; a viewer may show them. Anything
        // but damage (a file that is no TIFF at all) fails as it is.
        if (damage == DamagePolicy::Refuse || e.code() != ErrorCode::Corrupt || m_pages.empty()) throw;
        m_damage = e.what();
    }
}

void TiffDocument::readPages() {
    if (m_source->size() == 0) throw ImagingError(ErrorCode::NotTiff, "\"" + m_name + "\" is empty");
    // "c": the strips exactly as stored, not libtiff's chopped view of one
    // big uncompressed strip, so that the counts below are the file's own.
    TiffHandle handle = TiffHandle::openRead(m_source, "rc", m_limits, m_name);
    MessageScope scope(handle);
    TIFF* tif = handle.get();
    const std::uint64_t fileSize = m_source->size();
    for (;;) {
        const int index = pageCount();
        const std::string where = pageName(index) + " of \"" + m_name + "\"";
        PageInfo info;
        info.directoryOffset = TIFFCurrentDirOffset(tif);
        if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &info.width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &info.height) ||
            info.width == 0 || info.height == 0)
            handle.fail(ErrorCode::Corrupt, where + " has no size");
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &info.bitsPerSample);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &info.samplesPerPixel);
        TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &info.compression);
        TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &info.planarConfig);
        if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &info.photometric))
            info.photometric = info.samplesPerPixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE;
        if (info.bitsPerSample == 0 || info.bitsPerSample > 64 || info.samplesPerPixel == 0)
            handle.fail(ErrorCode::Corrupt, where + " has " + std::to_string(info.bitsPerSample) + " bits and " +
                                                std::to_string(info.samplesPerPixel) + " samples per pixel");
        float xres = 0, yres = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &info.resolutionUnit);
        bool hasRes = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres) != 0;
        if (!TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres)) yres = xres;
        if (hasRes && std::isfinite(xres) && std::isfinite(yres) && xres > 0 && yres > 0) {
            double factor = info.resolutionUnit == RESUNIT_CENTIMETER ? 2.54
                            : info.resolutionUnit == RESUNIT_INCH     ? 1.0
                                                                      : 0.0;
            info.dpi = {xres * factor, yres * factor};
        }
        info.type = classify(info.photometric, info.bitsPerSample, info.samplesPerPixel);
        info.tiled = TIFFIsTiled(tif) != 0;
        info.stripOrTileCount = info.tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
        if (info.stripOrTileCount == 0) handle.fail(ErrorCode::Corrupt, where + " has no image data");

        // Every strip must lie inside the file, and together they may not
        // claim more bytes than the file has: a copy of the page can then
        // never grow beyond the size of its source.
        std::uint32_t rowsPerStrip = info.height;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, info.height);
        const std::uint32_t stripsPerPlane = (info.height - 1) / rowsPerStrip + 1;
        info.rawCopy = info.compression != COMPRESSION_OJPEG;
        for (std::uint32_t s = 0; s < info.stripOrTileCount; ++s) {
            int err = 0;
            std::uint64_t offset = TIFFGetStrileOffsetWithErr(tif, s, &err);
            std::uint64_t count = err ? 0 : TIFFGetStrileByteCountWithErr(tif, s, &err);
            if (err) handle.fail(ErrorCode::Corrupt, "the strip table of " + where + " cannot be read");
            if (count > 0 && (offset > fileSize || count > fileSize - offset))
                handle.fail(ErrorCode::Corrupt, where + " is truncated: its data lies beyond the end of the file");
            info.compressedBytes += count;
            // libtiff readers second-guess such strips, so their bytes cannot be
            // carried over as they are.
            if (count == 0) info.rawCopy = false;
            if (info.compression == COMPRESSION_NONE) {
                const std::uint32_t row0 = (s % stripsPerPlane) * rowsPerStrip;
                const std::uint64_t needed =
                    info.tiled ? TIFFTileSize64(tif) : TIFFVStripSize64(tif, std::min(rowsPerStrip, info.height - row0));
                if (count < needed) info.rawCopy = false;
            }
        }
        if (info.compressedBytes > fileSize)
            handle.fail(ErrorCode::Corrupt, "the strips of " + where + " claim more bytes than the file holds");
        m_pages.push_back(info);

        if (TIFFLastDirectory(tif)) break;
        if (pageCount() >= kMaxPages)
            handle.fail(ErrorCode::Corrupt, "\"" + m_name + "\" has more than " + std::to_string(kMaxPages) + " pages");
        if (!TIFFReadDirectory(tif))
            handle.fail(ErrorCode::Corrupt, "the directory of " + pageName(index + 1) + " of \"" + m_name +
                                                "\" cannot be read");
    }
}

// ------------------------------------------------------------------ decoding

namespace {

struct Layout {
    enum class Kind { Bilevel, Gray, Gray16, Palette, Rgb } kind = Kind::Gray;
    int outDepth = 8;
    bool invert = false;
    int samples = 1;  // samples per pixel in the decoded rows (Rgb)
};

// The direct decoders handle the page types scanners write; false sends the
// page to libtiff's RGBA interface.
bool directLayout(TIFF* tif, const PageInfo& info, Layout& layout) {
    std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    if (sampleFormat != SAMPLEFORMAT_UINT) return false;
    const std::uint16_t bps = info.bitsPerSample, spp = info.samplesPerPixel;
    if (spp > 1 && info.planarConfig != PLANARCONFIG_CONTIG) return false;
    switch (info.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        if (spp != 1) return false;
        if (bps == 1) {
            layout = {Layout::Kind::Bilevel, 1, info.photometric == PHOTOMETRIC_MINISBLACK, 1};
            return true;
        }
        if (bps == 2 || bps == 4 || bps == 8) {
            layout = {Layout::Kind::Gray, bps, info.photometric == PHOTOMETRIC_MINISWHITE, 1};
            return true;
        }
        if (bps == 16) {
            layout = {Layout::Kind::Gray16, 8, info.photometric == PHOTOMETRIC_MINISWHITE, 1};
            return true;
        }
        return false;
    case PHOTOMETRIC_PALETTE:
        if (spp != 1 || (bps != 1 && bps != 2 && bps != 4 && bps != 8)) return false;
        layout = {Layout::Kind::Palette, bps, false, 1};
        return true;
    case PHOTOMETRIC_RGB:
        if (bps != 8 || spp < 3) return false;
        layout = {Layout::Kind::Rgb, 32, false, spp};
        return true;
    case PHOTOMETRIC_YCBCR:
        // libjpeg converts JPEG-compressed YCbCr to RGB for us.
        if (info.compression != COMPRESSION_JPEG || bps != 8 || spp != 3) return false;
        if (!TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB)) return false;
        layout = {Layout::Kind::Rgb, 32, false, 3};
        return true;
    default:
        return false;
    }
}

// Copies `count` decoded pixels of one row, starting at column x, into the
// image. Below 32 bits the bytes go in file order; the caller swaps the image
// into leptonica's word order once at the end.
void placeRow(Pix* pix, const Layout& layout, const std::uint8_t* src, std::uint32_t y, std::uint32_t x,
              std::uint32_t count) {
    l_uint32* line = pixGetData(pix) + static_cast<std::size_t>(y) * pixGetWpl(pix);
    auto* bytes = reinterpret_cast<std::uint8_t*>(line);
    switch (layout.kind) {
    case Layout::Kind::Bilevel:
    case Layout::Kind::Gray:
    case Layout::Kind::Palette: {
        const std::size_t bits = static_cast<std::size_t>(layout.outDepth);
        std::memcpy(bytes + x * bits / 8, src, (count * bits + 7) / 8);
        break;
    }
    case Layout::Kind::Gray16: {
        const auto* samples = reinterpret_cast<const std::uint16_t*>(src);
        for (std::uint32_t i = 0; i < count; ++i) bytes[x + i] = static_cast<std::uint8_t>(samples[i] >> 8);
        break;
    }
    case Layout::Kind::Rgb:
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* p = src + static_cast<std::size_t>(i) * layout.samples;
            line[x + i] = (l_uint32{p[0]} << 24) | (l_uint32{p[1]} << 16) | (l_uint32{p[2]} << 8) | 0xFF;
        }
        break;
    }
}

void setColormap(TIFF* tif, Pix* pix, int bps) {
    std::uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    const int n = 1 << bps;
    PIXCMAP* cmap = pixcmapCreate(bps);
    if (TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) && r && g && b) {
        // Old writers stored 8-bit values; then no entry exceeds 255.
        bool eightBit = true;
        for (int i = 0; i < n; ++i)
            if (r[i] > 255 || g[i] > 255 || b[i] > 255) eightBit = false;
        const int shift = eightBit ? 0 : 8;
        for (int i = 0; i < n; ++i) pixcmapAddColor(cmap, r[i] >> shift, g[i] >> shift, b[i] >> shift);
    } else {
        for (int i = 0; i < n; ++i) {
            int v = i * 255 / (n - 1);
            pixcmapAddColor(cmap, v, v, v);
        }
    }
    pixSetColormap(pix, cmap);
}

detail::PixPtr decodeDirect(const TiffHandle& handle, const PageInfo& info, const Layout& layout,
                            const ImagingLimits& limits, const std::string& where) {
    TIFF* tif = handle.get();
    const std::uint32_t w = info.width, h = info.height;
    detail::checkPixAlloc(w, h, layout.outDepth, limits, 1, "decoding " + where);
    // Rows of packed samples of at most 8 bits are decoded straight into the
    // image, one scanline at a time: no strip buffer, no copy.
    const bool direct = !info.tiled && layout.kind != Layout::Kind::Gray16 && layout.kind != Layout::Kind::Rgb &&
                        TIFFScanlineSize64(tif) <= 4 * static_cast<std::uint64_t>((std::uint64_t{w} * layout.outDepth + 31) / 32);
    const std::uint64_t blockBytes = direct ? 0 : info.tiled ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
    if (!direct && blockBytes == 0) handle.fail(ErrorCode::Corrupt, "the data of " + where + " cannot be decoded");
    detail::checkAlloc(detail::pixBytes(w, h, layout.outDepth) + blockBytes, limits, "decoding " + where);
    detail::PixPtr pix = detail::checked(pixCreateNoInit(static_cast<l_int32>(w), static_cast<l_int32>(h), layout.outDepth),
                                         "decoding " + where);
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[static_cast<std::size_t>(blockBytes)]);

    if (direct) {
        l_uint32* data = pixGetData(pix.get());
        const std::size_t wpl = static_cast<std::size_t>(pixGetWpl(pix.get()));
        for (std::uint32_t y = 0; y < h; ++y) {
            l_uint32* line = data + y * wpl;
            if (TIFFReadScanline(tif, line, y, 0) < 0)
                handle.fail(ErrorCode::Corrupt, "the data of " + where + " cannot be decoded");
            // Into leptonica's word order while the row is still in the cache.
            if constexpr (std::endian::native == std::endian::little)
                for (std::size_t i = 0; i < wpl; ++i) line[i] = __builtin_bswap32(line[i]);
        }
    } else if (info.tiled) {
        std::uint32_t tw = 0, th = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
        const std::uint64_t rowBytes = TIFFTileRowSize64(tif);
        if (tw == 0 || th == 0 || rowBytes == 0 || rowBytes * th > blockBytes)
            handle.fail(ErrorCode::Corrupt, "the tiles of " + where + " are malformed");
        for (std::uint32_t ty = 0; ty < h; ty += th) {
            for (std::uint32_t tx = 0; tx < w; tx += tw) {
                tmsize_t got = TIFFReadEncodedTile(tif, TIFFComputeTile(tif, tx, ty, 0, 0), block.get(),
                                                   static_cast<tmsize_t>(blockBytes));
                if (got < 0) handle.fail(ErrorCode::Corrupt, "the data of " + where + " cannot be decoded");
                const std::uint32_t rows = std::min(th, h - ty), cols = std::min(tw, w - tx);
                for (std::uint32_t r = 0; r < rows; ++r)
                    placeRow(pix.get(), layout, block.get() + r * rowBytes, ty + r, tx, cols);
            }
        }
    } else {
        std::uint32_t rowsPerStrip = h;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, h);
        const std::uint64_t rowBytes = TIFFScanlineSize64(tif);
        if (rowBytes == 0) handle.fail(ErrorCode::Corrupt, "the rows of " + where + " are malformed");
        const std::uint32_t strips = TIFFNumberOfStrips(tif);
        std::uint32_t done = 0;  // rows decoded so far
        for (std::uint32_t s = 0; s < strips && std::uint64_t{s} * rowsPerStrip < h; ++s) {
            tmsize_t got = TIFFReadEncodedStrip(tif, s, block.get(), static_cast<tmsize_t>(blockBytes));
            if (got < 0) handle.fail(ErrorCode::Corrupt, "the data of " + where + " cannot be decoded");
            const std::uint32_t y0 = s * rowsPerStrip;
            const std::uint32_t rows =
                std::min<std::uint64_t>({rowsPerStrip, h - y0, static_cast<std::uint64_t>(got) / rowBytes});
            for (std::uint32_t r = 0; r < rows; ++r) placeRow(pix.get(), layout, block.get() + r * rowBytes, y0 + r, 0, w);
            done = y0 + rows;
            if (rows < std::min<std::uint64_t>(rowsPerStrip, h - y0)) break;
        }
        // A short strip ends the page; the missing rows stay zero rather than failing it.
        if (done < h) {
            const std::size_t wpl = static_cast<std::size_t>(pixGetWpl(pix.get()));
            std::memset(pixGetData(pix.get()) + done * wpl, 0, (h - done) * wpl * 4);
        }
    }

    if (layout.outDepth < 32 && !direct) pixEndianByteSwap(pix.get());
    if (layout.kind == Layout::Kind::Palette) setColormap(tif, pix.get(), info.bitsPerSample);
    if (layout.invert) pixInvert(pix.get(), pix.get());
    pixSetPadBits(pix.get(), 0);
    return pix;
}

detail::PixPtr decodeRgba(const TiffHandle& handle, const PageInfo& info, const ImagingLimits& limits,
                          const std::string& where) {
    TIFF* tif = handle.get();
    char reason[1024] = {};
    if (!TIFFRGBAImageOK(tif, reason))
        throw ImagingError(ErrorCode::Unsupported, where + " cannot be shown (" + std::string(reason) + ")");
    detail::PixPtr pix = detail::createPix(info.width, info.height, 32, limits, "decoding " + where);
    auto* raster = reinterpret_cast<std::uint32_t*>(pixGetData(pix.get()));
    if (!TIFFReadRGBAImageOriented(tif, info.width, info.height, raster, ORIENTATION_TOPLEFT, 0))
        handle.fail(ErrorCode::Corrupt, "the data of " + where + " cannot be decoded");
    // libtiff packs A B G R from the high byte down; leptonica wants R G B A.
    const std::size_t n = static_cast<std::size_t>(info.width) * info.height;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t v = raster[i];
        raster[i] = (TIFFGetR(v) << 24) | (TIFFGetG(v) << 16) | (TIFFGetB(v) << 8) | 0xFF;
    }
    return pix;
}

}  // namespace

namespace {

// A decoding handle of its own on one page's directory, with libtiff's
// messages collected for it. The handle chops big strips, so the page's
// geometry is re-read as it sees it.
struct PageReader {
    PageReader(std::shared_ptr<const detail::ByteSource> source, const ImagingLimits& limits, const std::string& name,
               const PageInfo& page, const std::string& where)
        : handle(TiffHandle::openRead(std::move(source), "r", limits, name)), scope(handle), info(page) {
        if (!TIFFSetSubDirectory(handle.get(), page.directoryOffset))
            handle.fail(ErrorCode::Corrupt, "the directory of " + where + " cannot be read");
        info.tiled = TIFFIsTiled(handle.get()) != 0;
    }
    TiffHandle handle;
    MessageScope scope;
    PageInfo info;
};

}  // namespace

Image TiffDocument::decode(int index) const {
    const PageInfo& info = page(index);
    const std::string where = pageName(index) + " of \"" + m_name + "\"";
    PageReader reader(m_source, m_limits, m_name, info, where);
    Layout layout;
    detail::PixPtr pix = directLayout(reader.handle.get(), reader.info, layout)
                             ? decodeDirect(reader.handle, reader.info, layout, m_limits, where)
                             : decodeRgba(reader.handle, reader.info, m_limits, where);
    pixSetResolution(pix.get(), static_cast<l_int32>(std::lround(info.dpi.x)),
                     static_cast<l_int32>(std::lround(info.dpi.y)));
    return Image(pix.release(), info.dpi);
}

// ------------------------------------------------------------------ thumbnails

namespace {

// Decodes the rows of a bilevel strip page in bands of whole groups of
// `reduction` rows and reduces each band to gray as it comes: the result is
// what the reduction of the whole decoded page gives (each gray row depends
// on its own group of rows only), but the page is never held at once, so the
// rows stay in the cache from decoding to reduction.
detail::PixPtr reduceBilevelByBands(const TiffHandle& handle, const PageInfo& info, const Layout& layout, int reduction,
                                    const ImagingLimits& limits, const std::string& where) {
    TIFF* tif = handle.get();
    const std::uint32_t w = info.width, h = info.height;
    const auto k = static_cast<std::uint32_t>(reduction);
    const std::uint32_t used = h / k * k;  // rows beyond the last whole group add nothing
    const std::uint32_t bandRows = std::min(used, 16 * k);
    detail::checkPixAlloc(w, bandRows, 1, limits, 1, "decoding " + where);
    detail::PixPtr band = detail::checked(pixCreateNoInit(static_cast<l_int32>(w), static_cast<l_int32>(bandRows), 1),
                                          "decoding " + where);
    pixSetResolution(band.get(), static_cast<l_int32>(std::lround(info.dpi.x)), static_cast<l_int32>(std::lround(info.dpi.y)));
    l_uint32* data = pixGetData(band.get());
    const std::size_t wpl = static_cast<std::size_t>(pixGetWpl(band.get()));
    detail::PixPtr gray;
    for (std::uint32_t y0 = 0; y0 < used; y0 += bandRows) {
        const std::uint32_t rows = std::min(bandRows, used - y0);
        pixSetHeight(band.get(), static_cast<l_int32>(rows));
        for (std::uint32_t r = 0; r < rows; ++r) {
            l_uint32* line = data + r * wpl;
            if (TIFFReadScanline(tif, line, y0 + r, 0) < 0)
                handle.fail(ErrorCode::Corrupt, "the data of " + where + " cannot be decoded");
            if constexpr (std::endian::native == std::endian::little)
                for (std::size_t i = 0; i < wpl; ++i) line[i] = __builtin_bswap32(line[i]);
        }
        if (layout.invert) pixInvert(band.get(), band.get());
        pixSetPadBits(band.get(), 0);
        detail::PixPtr part = detail::scaleToGray(band.get(), reduction);
        if (!gray) {
            gray = detail::createPix(static_cast<std::uint64_t>(pixGetWidth(part.get())), h / k, 8, limits,
                                     "decoding " + where);
            pixCopyResolution(gray.get(), part.get());
        }
        const std::size_t grayWpl = static_cast<std::size_t>(pixGetWpl(gray.get()));
        std::memcpy(pixGetData(gray.get()) + (y0 / k) * grayWpl, pixGetData(part.get()),
                    static_cast<std::size_t>(pixGetHeight(part.get())) * grayWpl * 4);
    }
    return gray;
}

}  // namespace

Image TiffDocument::decodeFitted(int index, int maxWidth, int maxHeight) const {
    const PageInfo& info = page(index);
    if (maxWidth <= 0 || maxHeight <= 0)
        throw ImagingError(ErrorCode::InvalidArgument, "scaling: the box must not be empty");
    const double factor = detail::fitFactor(info.width, info.height, maxWidth, maxHeight);
    const int reduction = factor < 1 ? detail::grayReduction(info.width, info.height, factor) : 1;
    if (reduction > 1 && info.type == PageType::BlackWhite && !info.tiled) {
        const std::string where = pageName(index) + " of \"" + m_name + "\"";
        PageReader reader(m_source, m_limits, m_name, info, where);
        Layout layout;
        if (!reader.info.tiled && directLayout(reader.handle.get(), reader.info, layout) &&
            layout.kind == Layout::Kind::Bilevel) {
            detail::PixPtr gray = reduceBilevelByBands(reader.handle, reader.info, layout, reduction, m_limits, where);
            const detail::Size size = detail::fittedSize(info.width, info.height, maxWidth, maxHeight);
            return Image(detail::scaleGrayTo(gray.get(), size.width, size.height).release(),
                         {info.dpi.x * factor, info.dpi.y * factor});
        }
    }
    return decode(index).fitted(maxWidth, maxHeight, m_limits);
}

}  // namespace kt::imaging
