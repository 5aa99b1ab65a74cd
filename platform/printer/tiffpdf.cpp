// TiffPdfPages: raw G4 strips into /CCITTFaxDecode images, raw JPEG strips into
// /DCTDecode images, other pages decoded into Flate images.
#include "tiffpdf.h"

#include <leptonica/allheaders.h>
#include <tiffio.h>

#include <vector>

namespace kt::printer {

namespace {

// Turns pages of a TIFF document into PDF pages whose size in points follows from the pixels and
// the resolution. addPage tries addRawStrips first, which reads strips through a second libtiff
// handle and passes their compressed bytes on. A page that does not qualify, or for which
// addRawStrips returns false, is decoded and goes through addImage. addRawStrips gives the
// PdfWriter nothing until its strip loop has finished, so the second path never follows a
// half-written page. pointsPer scales both: 200 dpi makes 0.36 points per pixel, an unknown
// resolution 1.
double pointsPer(double dpi) { return dpi > 0 ? 72.0 / dpi : 1.0; }

// Swaps the nibbles, then the bit pairs in each nibble, then the bits in each pair: 0x16 becomes
// 0x61, 0x94 and at last 0x68.
std::uint8_t reversedBits(std::uint8_t b) {
    b = static_cast<std::uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<std::uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return static_cast<std::uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// libtiff's warnings about private tags of scanned files are of no use here.
void quietHandler(const char*, const char*, va_list) {}

}  // namespace

TiffPdfPages::TiffPdfPages(std::shared_ptr<const imaging::TiffDocument> document) : m_document(std::move(document)) {
    if (m_document->path().empty()) return;
    // libtiff's handlers are process-wide, so the previous ones go back right after the open. A
    // failed open leaves m_tif null, and the pages are then decoded instead.
    TIFFErrorHandler oldError = TIFFSetErrorHandler(quietHandler);
    TIFFErrorHandler oldWarning = TIFFSetWarningHandler(quietHandler);
    // The "c" turns off libtiff's strip chopping, which would present one large strip as several
    // smaller ones that do not exist as separate G4 or JPEG streams.
    m_tif = TIFFOpen(m_document->path().c_str(), "rc");
    TIFFSetErrorHandler(oldError);
    TIFFSetWarningHandler(oldWarning);
}

TiffPdfPages::~TiffPdfPages() {
    if (m_tif) TIFFClose(m_tif);
}

void TiffPdfPages::addPage(PdfWriter& pdf, int index) {
    const imaging::PageInfo& info = m_document->page(index);
    const bool g4 = info.compression == COMPRESSION_CCITTFAX4 && info.bitsPerSample == 1 && info.samplesPerPixel == 1;
    const bool jpeg = info.compression == COMPRESSION_JPEG && info.bitsPerSample == 8 && info.planarConfig == 1 &&
                      (info.samplesPerPixel == 1 || (info.samplesPerPixel == 3 && (info.photometric == PHOTOMETRIC_YCBCR ||
                                                                                    info.photometric == PHOTOMETRIC_RGB)));
    // Tiled pages are kept out because addRawStrips stacks full-width strips only.
    if ((g4 || jpeg) && !info.tiled && info.rawCopy && addRawStrips(pdf, index)) return;
    addImage(pdf, m_document->decode(index));
}

bool TiffPdfPages::addRawStrips(PdfWriter& pdf, int index) {
    // The handle keeps a current directory, so it must be set to this page before the fields and
    // strips below are read.
    if (!m_tif || !TIFFSetDirectory(m_tif, static_cast<tdir_t>(index))) return false;
    const imaging::PageInfo& info = m_document->page(index);
    std::uint32_t width = 0, height = 0, rowsPerStrip = 0;
    // TIFFGetField leaves a variable alone when the tag is missing, so these starting values stand
    // for absent tags.
    std::uint16_t compression = 0, photometric = PHOTOMETRIC_MINISWHITE, fillOrder = FILLORDER_MSB2LSB;
    TIFFGetField(m_tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(m_tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(m_tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(m_tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(m_tif, TIFFTAG_FILLORDER, &fillOrder);
    TIFFGetFieldDefaulted(m_tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // The file may have been replaced since the document was opened.
    if (width != info.width || height != info.height || compression != info.compression) return false;
    // addPage lets only G4 and JPEG pages through, so below this line "not G4" means JPEG.
    const bool g4 = compression == COMPRESSION_CCITTFAX4;
    // JPEG strips share the tables of JPEGTables: each strip becomes one whole
    // JPEG stream of its own, the tables (without their end marker) in front of
    // the strip's data (without its start marker).
    std::vector<std::uint8_t> tables;
    if (!g4) {
        std::uint32_t count = 0;
        void* data = nullptr;
        // Four bytes are just a start and an end marker, so tables that short hold nothing to
        // share.
        if (TIFFGetField(m_tif, TIFFTAG_JPEGTABLES, &count, &data) && count > 4 && data) {
            const auto* t = static_cast<const std::uint8_t*>(data);
            tables.assign(t, t + count);
            if (tables[tables.size() - 2] == 0xFF && tables.back() == 0xD9) tables.resize(tables.size() - 2);
        }
    }
    // Without the tag libtiff reports the largest 32-bit number, meaning one strip for the whole
    // page. The clamp also keeps rows above zero, so the loop below advances.
    if (rowsPerStrip == 0 || rowsPerStrip > height) rowsPerStrip = height;

    // An axis without a resolution borrows the other one's; only when both are missing does the 72
    // dpi rule apply.
    const double sx = pointsPer(info.dpi.x > 0 ? info.dpi.x : info.dpi.y);
    const double sy = pointsPer(info.dpi.y > 0 ? info.dpi.y : info.dpi.x);
    const double pageW = width * sx;
    const double pageH = height * sy;
    const tstrip_t strips = TIFFNumberOfStrips(m_tif);
    std::vector<PdfPlacement> images;
    std::uint32_t row = 0;
    for (tstrip_t s = 0; s < strips && row < height; ++s) {
        // The last strip may be shorter: 100 rows at 40 per strip give 40, 40 and 20.
        const std::uint32_t rows = std::min(rowsPerStrip, height - row);
        const tmsize_t size = static_cast<tmsize_t>(TIFFGetStrileByteCount(m_tif, s));
        PdfPlacement placed;
        placed.image.width = static_cast<int>(width);
        placed.image.height = static_cast<int>(rows);
        // The size is clamped before the cast, as a negative one would turn into a huge
        // allocation; the next line then rejects sizes of zero or less.
        std::vector<std::uint8_t> raw(static_cast<std::size_t>(std::max<tmsize_t>(size, 0)));
        if (size <= 0 || TIFFReadRawStrip(m_tif, s, raw.data(), size) != size) return false;
        if (g4) {
            placed.image.bitsPerComponent = 1;
            placed.image.filter = "CCITTFaxDecode";
            placed.image.decodeParms =
                "<< /K -1 /Columns " + std::to_string(width) + " /Rows " + std::to_string(rows) + " >>";
            // G4 codes white runs as 0; on a page whose 0 is black the picture is inverted.
            placed.image.invert = photometric == PHOTOMETRIC_MINISBLACK;
            // Raw reading returns the bytes in the file's own bit order, while the PDF filter
            // reads from the high bit down.
            if (fillOrder == FILLORDER_LSB2MSB)
                for (auto& b : raw) b = reversedBits(b);
            placed.image.data = std::move(raw);
        } else {
            // The join below cuts off two bytes, so the strip must really begin with the start
            // marker FF D8.
            if (raw.size() < 4 || raw[0] != 0xFF || raw[1] != 0xD8) return false;
            placed.image.bitsPerComponent = 8;
            placed.image.filter = "DCTDecode";
            // YCbCr strips are declared RGB too, because the PDF reader's JPEG decoder does the
            // conversion.
            placed.image.colorSpace = info.samplesPerPixel == 3 ? PdfImage::ColorSpace::Rgb : PdfImage::ColorSpace::Gray;
            // RGB data coded without the YCbCr transform must be read back without it.
            if (info.samplesPerPixel == 3 && photometric == PHOTOMETRIC_RGB)
                placed.image.decodeParms = "<< /ColorTransform 0 >>";
            if (tables.empty()) {
                placed.image.data = std::move(raw);
            } else {
                placed.image.data = tables;
                // The tables already open with a start marker, so the strip's own is skipped: 572
                // bytes of tables and a 5000-byte strip make 5570.
                placed.image.data.insert(placed.image.data.end(), raw.begin() + 2, raw.end());
            }
        }
        placed.x = 0;
        placed.width = pageW;
        placed.height = rows * sy;
        // PDF measures y from the bottom edge. At 72 dpi, strips of 40, 40 and 20 rows on a
        // 100-row page get y 60, 20 and 0.
        placed.y = pageH - (row + rows) * sy;
        images.push_back(std::move(placed));
        row += rows;
    }
    pdf.addPage(pageW, pageH, std::move(images));
    return true;
}

void TiffPdfPages::addImage(PdfWriter& pdf, const imaging::Image& image) {
    Pix* pix = image.pix();
    const int w = image.width(), h = image.height();
    PdfImage out;
    out.width = w;
    out.height = h;
    Pix* owned = nullptr;
    if (image.depth() == 1 && !image.hasColormap()) {
        out.bitsPerComponent = 1;
        out.invert = true;  // leptonica's 1 is black
        // Leptonica pads rows to 32-bit words, the PDF data only to whole bytes. A width of 1701
        // takes 213 bytes here and 216 there, so rows are copied one at a time, and GET_DATA_BYTE
        // hides the machine's byte order.
        const int bytesPerRow = (w + 7) / 8;
        out.data.resize(static_cast<std::size_t>(bytesPerRow) * h);
        for (int y = 0; y < h; ++y) {
            const l_uint32* line = pixGetData(pix) + static_cast<std::size_t>(y) * pixGetWpl(pix);
            for (int x = 0; x < bytesPerRow; ++x) out.data[std::size_t(y) * bytesPerRow + x] = GET_DATA_BYTE(line, x);
        }
    } else {
        // A colour map may hold real colours at a low depth, so mapped images go to RGB whatever
        // their depth.
        const bool gray = !image.hasColormap() && image.depth() <= 8;
        // Both conversions return a reference of our own, even when no change was needed, so
        // pixDestroy below must run for either; the image's own pix is left alone.
        owned = gray ? pixConvertTo8(pix, 0) : pixConvertTo32(pix);
        if (!owned) throw imaging::ImagingError(imaging::ErrorCode::Unsupported, "the page cannot be converted for PDF");
        out.colorSpace = gray ? PdfImage::ColorSpace::Gray : PdfImage::ColorSpace::Rgb;
        const int channels = gray ? 1 : 3;
        out.data.resize(static_cast<std::size_t>(w) * h * channels);
        std::uint8_t* d = out.data.data();
        for (int y = 0; y < h; ++y) {
            const l_uint32* line = pixGetData(owned) + static_cast<std::size_t>(y) * pixGetWpl(owned);
            for (int x = 0; x < w; ++x) {
                if (gray) {
                    *d++ = static_cast<std::uint8_t>(GET_DATA_BYTE(line, x));
                } else {
                    l_int32 r, g, b;
                    extractRGBValues(line[x], &r, &g, &b);
                    *d++ = static_cast<std::uint8_t>(r);
                    *d++ = static_cast<std::uint8_t>(g);
                    *d++ = static_cast<std::uint8_t>(b);
                }
            }
        }
        pixDestroy(&owned);
    }
    const imaging::Resolution dpi = image.dpi();
    const double pageW = w * pointsPer(dpi.x > 0 ? dpi.x : dpi.y);
    const double pageH = h * pointsPer(dpi.y > 0 ? dpi.y : dpi.x);
    std::vector<PdfPlacement> images;
    images.push_back({std::move(out), 0, 0, pageW, pageH});
    pdf.addPage(pageW, pageH, std::move(images));
}

}  // namespace kt::printer
