// DocumentWriter: raw page copy (tags + compressed strips/tiles) and encoding
// of new pages (G4 for 1-bit, Deflate otherwise), written atomically.
//
//   Encoder::copyRaw      tag list and strip/tile copy of an untouched page
//   Encoder::encode       a new page from an Image
//   appendTo              pages added after a whole document: its file copied, the rest appended
//   write / toBytes       the temporary file, flush and rename

#include "imaging/documentwriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "detail/io.h"
#include "detail/pixutil.h"
#include "detail/tiffhandle.h"

namespace kt::imaging {

using detail::MessageScope;
using detail::TiffHandle;

namespace {

// Beyond this the classic TIFF offsets (32 bits) may not reach; BigTIFF then.
constexpr std::uint64_t kClassicTiffLimit = 3'500'000'000ULL;
// Uncompressed bytes per strip of a new Deflate page: large enough for good
// compression, small enough to decode a band at a time.
constexpr std::uint64_t kStripBytes = 256 * 1024;

// The tag lists are grouped by the argument types that TIFFGetField and TIFFSetField expect. These
// are variadic calls without type checks: a tag in the wrong list would make libtiff write a value
// of another size through the pointer it is given.
const std::uint16_t kShortTags[] = {TIFFTAG_FILLORDER,      TIFFTAG_ORIENTATION,    TIFFTAG_RESOLUTIONUNIT,
                                    TIFFTAG_THRESHHOLDING,  TIFFTAG_MINSAMPLEVALUE, TIFFTAG_MAXSAMPLEVALUE,
                                    TIFFTAG_SAMPLEFORMAT,   TIFFTAG_INKSET,         TIFFTAG_YCBCRPOSITIONING,
                                    TIFFTAG_CLEANFAXDATA};
const std::uint32_t kStringTags[] = {TIFFTAG_DOCUMENTNAME, TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_MAKE,
                                     TIFFTAG_MODEL,        TIFFTAG_PAGENAME,         TIFFTAG_SOFTWARE,
                                     TIFFTAG_DATETIME,     TIFFTAG_ARTIST,           TIFFTAG_HOSTCOMPUTER,
                                     TIFFTAG_COPYRIGHT,    TIFFTAG_TARGETPRINTER};
const std::uint32_t kFloatTags[] = {TIFFTAG_XRESOLUTION, TIFFTAG_YRESOLUTION, TIFFTAG_XPOSITION, TIFFTAG_YPOSITION};
// The length of these arrays is fixed by the tag, so only a pointer is passed, without a count.
const std::uint32_t kFloatArrayTags[] = {TIFFTAG_WHITEPOINT, TIFFTAG_PRIMARYCHROMATICITIES, TIFFTAG_REFERENCEBLACKWHITE,
                                         TIFFTAG_YCBCRCOEFFICIENTS};
const std::uint32_t kShortPairTags[] = {TIFFTAG_HALFTONEHINTS, TIFFTAG_YCBCRSUBSAMPLING, TIFFTAG_DOTRANGE};
// Tags with a byte count and a pointer to the data.
const std::uint32_t kBlobTags[] = {TIFFTAG_ICCPROFILE, TIFFTAG_XMLPACKET};

// The predictor tag belongs to these codecs only; copyTags asks for it just when the page uses one
// of them.
bool usesPredictor(std::uint16_t compression) {
    return compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE ||
           compression == COMPRESSION_DEFLATE || compression == COMPRESSION_ZSTD || compression == COMPRESSION_LZMA;
}

}  // namespace

// Writes the pages of one output file in order. Each copyRaw or encode call sets the tags, writes
// the data and ends with a directory; finish() must follow the last page. Its message scope is
// bound to the thread, so an Encoder must be created, used and destroyed on the same one.
class DocumentWriter::Encoder {
public:
    /// `mode` "a" appends directories to the TIFF file already in `output`.
    Encoder(detail::OutputStream& output, const ImagingLimits& limits, std::uint64_t estimatedBytes,
            const std::string& name, const char* mode = nullptr)
        : m_output(output),
          m_limits(limits),
          m_name(name),
          m_out(TiffHandle::openWrite(output, mode ? mode : estimatedBytes > kClassicTiffLimit ? "w8" : "w", limits,
                                      name)),
          m_scope(m_out) {}

    void copyRaw(const RawPage& page, int index, int total);
    void encode(const Image& image);

    void finish() {
        MessageScope scope(m_out);
        // Closing comes first because libtiff may still write through m_output; only then can the
        // flush and the stream's error state cover everything. The stream's error is reported
        // ahead of libtiff's, as it names the cause.
        bool closed = m_out.close();
        if (!m_output.flush() || m_output.error() != 0)
            throwErrno(m_output.error(), "cannot write \"" + m_name + "\"", ErrorCode::WriteFailed);
        if (!closed) m_out.fail(ErrorCode::WriteFailed, "cannot write \"" + m_name + "\"");
    }

private:
    [[noreturn]] void writeFailed() const {
        // Asks the stream first: a full disk, for example, is then reported as such and not as a
        // general libtiff failure.
        if (m_output.error() != 0) throwErrno(m_output.error(), "cannot write \"" + m_name + "\"", ErrorCode::WriteFailed);
        m_out.fail(ErrorCode::WriteFailed, "cannot write \"" + m_name + "\"");
    }
    void writeDirectory() {
        // Completes the current page; libtiff then starts the next one with an empty set of tags,
        // so nothing set for one page carries over to another.
        if (!TIFFWriteDirectory(m_out.get()) || m_output.error() != 0) writeFailed();
    }
    TiffHandle& sourceHandle(const TiffDocument& document);
    void copyTags(TIFF* in, TIFF* out, int index, int total);

    detail::OutputStream& m_output;
    ImagingLimits m_limits;
    std::string m_name;
    // Must stay declared before m_scope, which is constructed from it. In destruction the scope
    // then ends first, while the State it points to still exists.
    TiffHandle m_out;
    MessageScope m_scope;
    // One open handle per source document, found by the document's address, so copying a hundred
    // pages opens the file once. The addresses stay valid because the writer's page list holds the
    // documents.
    std::vector<std::pair<const TiffDocument*, TiffHandle>> m_sources;
    // Reused for every strip, so memory is not allocated anew for each one.
    std::vector<std::uint8_t> m_buffer;
};

// The returned reference holds only until the next call, since adding a handle can move the
// vector's elements. libtiff's own pointers survive such a move because they lead to the State on
// the heap.
TiffHandle& DocumentWriter::Encoder::sourceHandle(const TiffDocument& document) {
    for (auto& [doc, handle] : m_sources)
        if (doc == &document) return handle;
    // "c" turns off libtiff's strip chopping. Otherwise a large uncompressed strip would appear as
    // several smaller ones, and the count would not match what is stored.
    m_sources.emplace_back(&document, TiffHandle::openRead(document.source(), "rc", document.limits(), document.name()));
    return m_sources.back().second;
}

void DocumentWriter::Encoder::copyTags(TIFF* in, TIFF* out, int index, int total) {
    std::uint32_t u32 = 0;
    std::uint16_t u16 = 0, a16 = 0, b16 = 0;
    // Structure first: the codec chosen by the compression tag decides which
    // further tags exist.
    for (std::uint32_t tag : {TIFFTAG_IMAGEWIDTH, TIFFTAG_IMAGELENGTH, TIFFTAG_SUBFILETYPE})
        if (TIFFGetField(in, tag, &u32)) TIFFSetField(out, tag, u32);
    // Bits and samples per pixel must be set before the colour map and the extra samples further
    // down, because libtiff uses them to determine the size of the first and to check the second.
    for (std::uint32_t tag : {TIFFTAG_BITSPERSAMPLE, TIFFTAG_SAMPLESPERPIXEL, TIFFTAG_PLANARCONFIG,
                              TIFFTAG_PHOTOMETRIC, TIFFTAG_COMPRESSION})
        if (TIFFGetField(in, tag, &u16)) TIFFSetField(out, tag, u16);
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(in, TIFFTAG_COMPRESSION, &compression);
    if (TIFFIsTiled(in)) {
        for (std::uint32_t tag : {TIFFTAG_TILEWIDTH, TIFFTAG_TILELENGTH})
            if (TIFFGetField(in, tag, &u32)) TIFFSetField(out, tag, u32);
    } else {
        std::uint32_t rows = 0;
        // If the tag is missing, the default is the largest 32-bit value, meaning one strip for
        // the whole image. Writing it out gives the output the same strip count as the source.
        TIFFGetFieldDefaulted(in, TIFFTAG_ROWSPERSTRIP, &rows);
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, rows);
    }
    if (usesPredictor(compression) && TIFFGetField(in, TIFFTAG_PREDICTOR, &u16)) TIFFSetField(out, TIFFTAG_PREDICTOR, u16);
    // The fax options say how the rows are coded, for instance one- or two-dimensionally in Group
    // 3. The strips are copied undecoded, so their options have to come along.
    if (compression == COMPRESSION_CCITTFAX3 && TIFFGetField(in, TIFFTAG_GROUP3OPTIONS, &u32))
        TIFFSetField(out, TIFFTAG_GROUP3OPTIONS, u32);
    if (compression == COMPRESSION_CCITTFAX4 && TIFFGetField(in, TIFFTAG_GROUP4OPTIONS, &u32))
        TIFFSetField(out, TIFFTAG_GROUP4OPTIONS, u32);
    if (compression == COMPRESSION_JPEG) {
        std::uint32_t count = 0;
        void* tables = nullptr;
        // The strips of a JPEG page can leave their quantisation and Huffman tables to this tag;
        // without it such copied strips could not be decoded.
        if (TIFFGetField(in, TIFFTAG_JPEGTABLES, &count, &tables) && count > 0 && tables)
            TIFFSetField(out, TIFFTAG_JPEGTABLES, count, tables);
    }

    // The fill order is essential here: the copied bytes keep their bit order, and a reader needs
    // the tag to interpret it.
    for (std::uint16_t tag : kShortTags)
        if (TIFFGetField(in, tag, &u16)) TIFFSetField(out, tag, u16);
    for (std::uint32_t tag : kStringTags) {
        // The text belongs to the input handle; TIFFSetField makes its own copy.
        char* text = nullptr;
        if (TIFFGetField(in, tag, &text) && text) TIFFSetField(out, tag, text);
    }
    for (std::uint32_t tag : kFloatTags) {
        float value = 0;
        // The value is read into a float but passed as a double, the type libtiff takes from a
        // variadic argument list.
        if (TIFFGetField(in, tag, &value)) TIFFSetField(out, tag, static_cast<double>(value));
    }
    for (std::uint32_t tag : kFloatArrayTags) {
        float* values = nullptr;
        if (TIFFGetField(in, tag, &values) && values) TIFFSetField(out, tag, values);
    }
    for (std::uint32_t tag : kShortPairTags)
        if (TIFFGetField(in, tag, &a16, &b16)) TIFFSetField(out, tag, a16, b16);
    for (std::uint32_t tag : kBlobTags) {
        std::uint32_t count = 0;
        void* data = nullptr;
        if (TIFFGetField(in, tag, &count, &data) && count > 0 && data) TIFFSetField(out, tag, count, data);
    }
    std::uint16_t* extra = nullptr;
    if (TIFFGetField(in, TIFFTAG_EXTRASAMPLES, &u16, &extra) && extra) TIFFSetField(out, TIFFTAG_EXTRASAMPLES, u16, extra);
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (TIFFGetField(in, TIFFTAG_COLORMAP, &red, &green, &blue) && red && green && blue)
        TIFFSetField(out, TIFFTAG_COLORMAP, red, green, blue);
    // Page numbers follow the page's new place.
    if (TIFFGetField(in, TIFFTAG_PAGENUMBER, &a16, &b16))
        TIFFSetField(out, TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(index), static_cast<std::uint16_t>(total));
}

void DocumentWriter::Encoder::copyRaw(const RawPage& page, int index, int total) {
    const TiffDocument& document = *page.document;
    const PageInfo& info = document.page(page.index);
    // Such a page is decoded and compressed anew. It then has only the tags that encode() sets, so
    // descriptions, page number and the like are not carried over.
    if (!info.rawCopy) {
        encode(document.decode(page.index));
        return;
    }
    TiffHandle& source = sourceHandle(document);
    TIFF* in = source.get();
    const std::string where = "page " + std::to_string(page.index + 1) + " of \"" + document.name() + "\"";
    // Goes straight to the directory by its file offset. The handle is shared by all pages of the
    // document and may still stand on another page, so this is needed on every call.
    if (!TIFFSetSubDirectory(in, info.directoryOffset))
        source.fail(ErrorCode::Corrupt, "the directory of " + where + " cannot be read");
    TIFF* out = m_out.get();
    // The tags have to be set before the tiles or strips of the output are counted, because
    // libtiff derives that number from them.
    copyTags(in, out, index, total);

    const bool tiled = TIFFIsTiled(in) != 0;
    const std::uint32_t count = tiled ? TIFFNumberOfTiles(in) : TIFFNumberOfStrips(in);
    const std::uint32_t outCount = tiled ? TIFFNumberOfTiles(out) : TIFFNumberOfStrips(out);
    // Strips are copied one to one by index, so the page as first read, the page as opened now and
    // the output must agree on their number. A mismatch would leave strips missing or in the wrong
    // place.
    if (count != info.stripOrTileCount || outCount != count)
        throw ImagingError(ErrorCode::Corrupt, "the strips of " + where + " do not match its size");
    for (std::uint32_t s = 0; s < count; ++s) {
        const std::uint64_t offset = TIFFGetStrileOffset(in, s);
        const std::uint64_t bytes = TIFFGetStrileByteCount(in, s);
        // The byte count comes from the file and can be wrong, so it is checked against the cap
        // before the buffer grows to it.
        detail::checkAlloc(bytes, m_limits, "copying " + where);
        m_buffer.resize(static_cast<std::size_t>(bytes));
        // The compressed bytes are read directly from the source, past libtiff. An empty strip
        // needs no read.
        if (bytes > 0 &&
            document.source()->readAt(offset, m_buffer.data(), m_buffer.size()) != static_cast<std::int64_t>(bytes))
            throw ImagingError(ErrorCode::Corrupt, "the data of " + where + " cannot be read");
        // The raw calls store the bytes without running the codec, so the page loses no quality
        // and costs no decoding.
        tmsize_t written = tiled ? TIFFWriteRawTile(out, s, m_buffer.data(), static_cast<tmsize_t>(bytes))
                                 : TIFFWriteRawStrip(out, s, m_buffer.data(), static_cast<tmsize_t>(bytes));
        if (written != static_cast<tmsize_t>(bytes)) writeFailed();
    }
    writeDirectory();
}

void DocumentWriter::Encoder::encode(const Image& image) {
    TIFF* out = m_out.get();
    // Must not be null; addImage refuses empty images before they get this far.
    Pix* pix = image.pix();
    const std::uint32_t w = static_cast<std::uint32_t>(image.width()), h = static_cast<std::uint32_t>(image.height());
    const int d = image.depth();
    PIXCMAP* cmap = pixGetColormap(pix);
    // Tested before the first tag is set. A 16-bit image, for example, ends here.
    if (d != 1 && d != 2 && d != 4 && d != 8 && d != 32)
        throw ImagingError(ErrorCode::Unsupported, "a " + std::to_string(d) + "-bit image cannot be written");

    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(out, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    const bool rgb = d == 32;
    // A 32-bit pixel is written as three samples of 8 bits; its fourth byte is left out.
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, rgb ? 3 : 1);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, rgb ? 8 : d);
    // Bytes that TIFF needs for a row, without leptonica's padding to whole words: 2550 pixels of
    // 1 bit take (2550 + 7) / 8 = 319 bytes, against 320 in memory.
    const std::uint64_t rowBytes = rgb ? std::uint64_t{w} * 3 : (std::uint64_t{w} * d + 7) / 8;
    if (d == 1 && !cmap) {
        // leptonica's 1 is black, which is what min-is-white means, so the bits go out without
        // being inverted.
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(out, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        // The whole page is one strip. Group 4 codes each row against the one above, and a new
        // strip would have to start over from a white row.
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, h);
    } else {
        // A 1-bit image with a colour map also comes here, since Group 4 has no place for its two
        // colours.
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, rgb ? PHOTOMETRIC_RGB : cmap ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        // Differences between neighbours compress well for gray and colour values. Palette indices
        // have no such relation, and depths below 8 bits are not supported by libtiff's predictor.
        if ((d == 8 && !cmap) || rgb) TIFFSetField(out, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        // An 8-bit row of 2480 pixels gives 262144 / 2480 = 105 rows per strip, the same width in
        // colour 262144 / 7440 = 35. The clamp ensures one row when a row alone exceeds
        // kStripBytes, and no more rows than the image has.
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP,
                     static_cast<std::uint32_t>(std::clamp<std::uint64_t>(kStripBytes / std::max<std::uint64_t>(rowBytes, 1), 1, h)));
    }
    if (cmap) {
        // TIFF expects a full table of 2^d entries per channel, even if the image uses fewer
        // colours; the unused ones stay 0.
        const int n = 1 << d;
        std::vector<std::uint16_t> red(n, 0), green(n, 0), blue(n, 0);
        for (int i = 0; i < n && i < pixcmapGetCount(cmap); ++i) {
            l_int32 r = 0, g = 0, b = 0;
            pixcmapGetColor(cmap, i, &r, &g, &b);
            // Multiplying by 257 spreads 0..255 over the full 16 bits: 255 becomes 65535 and 128
            // becomes 32896.
            red[i] = static_cast<std::uint16_t>(r * 257);
            green[i] = static_cast<std::uint16_t>(g * 257);
            blue[i] = static_cast<std::uint16_t>(b * 257);
        }
        // libtiff copies the three arrays, so the local vectors may go at the end of this block.
        TIFFSetField(out, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    const Resolution dpi = image.dpi();
    // An unknown resolution is left out rather than written as zero.
    if (dpi.x > 0 && dpi.y > 0) {
        TIFFSetField(out, TIFFTAG_XRESOLUTION, dpi.x);
        TIFFSetField(out, TIFFTAG_YRESOLUTION, dpi.y);
        TIFFSetField(out, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }

    // Rows go out one at a time: leptonica keeps pixels in native 32-bit
    // words, TIFF wants bytes in order.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(std::max<std::uint64_t>(rowBytes, 4 * pixGetWpl(pix))));
    const l_uint32* data = pixGetData(pix);
    const int wpl = pixGetWpl(pix);
    for (std::uint32_t y = 0; y < h; ++y) {
        const l_uint32* line = data + static_cast<std::size_t>(y) * wpl;
        if (rgb) {
            for (std::uint32_t x = 0; x < w; ++x) {
                // The words are 0xRRGGBBAA: 0x11223300 becomes the bytes 11 22 33, whatever the
                // machine's byte order.
                row[3 * x] = static_cast<std::uint8_t>(line[x] >> 24);
                row[3 * x + 1] = static_cast<std::uint8_t>(line[x] >> 16);
                row[3 * x + 2] = static_cast<std::uint8_t>(line[x] >> 8);
            }
        } else {
            // Whole words are unpacked, padding included, which is why the row buffer holds at
            // least 4 * wpl bytes. libtiff takes only the first rowBytes of them.
            for (int i = 0; i < wpl; ++i) {
                l_uint32 v = line[i];
                row[4 * i] = static_cast<std::uint8_t>(v >> 24);
                row[4 * i + 1] = static_cast<std::uint8_t>(v >> 16);
                row[4 * i + 2] = static_cast<std::uint8_t>(v >> 8);
                row[4 * i + 3] = static_cast<std::uint8_t>(v);
            }
        }
        // Compressed strips can only be written from top to bottom, so y has to run upwards
        // without gaps.
        if (TIFFWriteScanline(out, row.data(), y, 0) < 0) writeFailed();
    }
    writeDirectory();
}

// ------------------------------------------------------------------ writer

DocumentWriter::DocumentWriter(const ImagingLimits& limits) : m_limits(limits) {}
DocumentWriter::~DocumentWriter() = default;
DocumentWriter::DocumentWriter(DocumentWriter&&) noexcept = default;
DocumentWriter& DocumentWriter::operator=(DocumentWriter&&) noexcept = default;

void DocumentWriter::addPages(std::shared_ptr<const TiffDocument> document, int first, int count) {
    if (!document) throw ImagingError(ErrorCode::InvalidArgument, "no document");
    // A copy of a damaged document would silently lose the pages after the
    // damage, so it is refused whichever pages are asked for.
    document->requireWhole();
    // Checked before the loop, so a bad range adds no pages at all.
    document->checkRange(first, count);
    // Only notes the page and shares ownership of the document; the data is read when the writer
    // runs.
    for (int i = 0; i < count; ++i) m_pages.emplace_back(RawPage{document, first + i});
}

void DocumentWriter::addImage(std::shared_ptr<const Image> image) {
    // Refused here, because encode() relies on an image with pixels and at least one row.
    if (!image || image->empty()) throw ImagingError(ErrorCode::InvalidArgument, "an empty image cannot be a page");
    m_pages.emplace_back(std::move(image));
}

void DocumentWriter::addImage(Image image) { addImage(std::make_shared<const Image>(std::move(image))); }

namespace {

template <class Pages>
std::uint64_t estimateBytes(const Pages& pages) {
    std::uint64_t total = 0;
    for (const auto& page : pages) {
        // Alternative 0 is a page to copy, alternative 1 an image. The sum only serves to choose
        // between classic and BigTIFF, so it may be rough.
        if (const auto* raw = std::get_if<0>(&page))
            total += raw->document->page(raw->index).compressedBytes + 4096;
        else
            total += std::get<1>(page)->byteSize() + 4096;
    }
    return total;
}

}  // namespace

// --- appending to a whole document ------------------------------------------------------
//
// When the pages begin with every page of one document in its own order (pages
// added after the last one), that document's file is copied as it is and the
// other pages are appended to it with libtiff's append mode: the old pages keep
// their directories as well as their strips, and the copy costs one pass over
// the bytes instead of a directory rewrite per page. Only the page-number tags
// of the old pages are patched to the new total.

namespace {

/// Reads an unsigned integer of `size` bytes in the file's byte order.
std::uint64_t readNumber(const detail::ByteSource& src, std::uint64_t offset, int size, bool bigEndian, bool& ok) {
    std::uint8_t b[8] = {};
    if (src.readAt(offset, b, static_cast<std::size_t>(size)) != size) {
        // ok is only ever cleared, never set, so a caller can make several reads and test it once.
        // The size may be at most 8.
        ok = false;
        return 0;
    }
    std::uint64_t v = 0;
    // Builds the number from its lowest byte up: the bytes 01 02 in a big-endian file give 2 | 1
    // << 8 = 258.
    for (int i = 0; i < size; ++i) v |= static_cast<std::uint64_t>(b[bigEndian ? size - 1 - i : i]) << (8 * i);
    return v;
}

/// Where the page-number tags of the document's directories keep their totals
/// (the second of two inline SHORTs), for the pages that have one; nothing when
/// the file is not laid out as expected (the writer then takes the ordinary way).
std::optional<std::vector<std::uint64_t>> pageTotalOffsets(const TiffDocument& doc, bool& bigEndian) {
    const detail::ByteSource& src = *doc.source();
    bool ok = true;
    std::uint8_t order[2] = {};
    if (src.readAt(0, order, 2) != 2) return std::nullopt;
    if (order[0] == 'I' && order[1] == 'I') bigEndian = false;
    else if (order[0] == 'M' && order[1] == 'M') bigEndian = true;
    else return std::nullopt;
    const std::uint64_t version = readNumber(src, 2, 2, bigEndian, ok);
    const bool big = version == 43;
    if (!ok || (version != 42 && !big)) return std::nullopt;
    // Directory layout: classic TIFF has a 2-byte entry count and 12-byte entries with 4-byte
    // counts and offsets, BigTIFF an 8-byte count and 20-byte entries with 8-byte fields.
    const int countSize = big ? 8 : 2, entrySize = big ? 20 : 12, offsetSize = big ? 8 : 4;
    std::vector<std::uint64_t> totals;
    for (int i = 0; i < doc.pageCount(); ++i) {
        const std::uint64_t ifd = doc.page(i).directoryOffset;
        const std::uint64_t entries = readNumber(src, ifd, countSize, bigEndian, ok);
        // An implausible entry count sends the document the ordinary way instead of through a very
        // long loop.
        if (!ok || entries > 4096) return std::nullopt;
        std::uint64_t total = 0;
        for (std::uint64_t e = 0; e < entries; ++e) {
            // In a classic file with its directory at 1000, entry 3 starts at 1000 + 2 + 3 * 12 =
            // 1038. Its value is at 1046, and the total, the second SHORT, at 1048.
            const std::uint64_t at = ifd + static_cast<std::uint64_t>(countSize) + e * static_cast<std::uint64_t>(entrySize);
            const std::uint64_t tag = readNumber(src, at, 2, bigEndian, ok);
            if (!ok) return std::nullopt;
            if (tag != TIFFTAG_PAGENUMBER) continue;
            const std::uint64_t type = readNumber(src, at + 2, 2, bigEndian, ok);
            const std::uint64_t count = readNumber(src, at + 4, offsetSize, bigEndian, ok);
            // Two SHORTs take four bytes and therefore stand in the entry itself in both formats;
            // with any other type or count the field might hold an offset, and patching it would
            // damage the file.
            if (!ok || type != TIFF_SHORT || count != 2) return std::nullopt;
            // The page's own number stays; a file numbered otherwise is renumbered the ordinary way.
            const std::uint64_t value = at + 4 + static_cast<std::uint64_t>(offsetSize);
            if (readNumber(src, value, 2, bigEndian, ok) != static_cast<std::uint64_t>(i) || !ok) return std::nullopt;
            total = value + 2;
        }
        // 0 can stand for "no such tag" because the file header is at offset 0.
        if (total != 0) totals.push_back(total);  // a page without a number keeps none, as a copy would
    }
    // An empty list is still a success: no page carries a number, so there is nothing to patch but
    // appending is possible.
    return totals;
}

}  // namespace

int DocumentWriter::wholeDocumentPrefix() const {
    // Needs at least one page, since front() of an empty list is undefined; writeTo checks that
    // first.
    const auto* first = std::get_if<RawPage>(&m_pages.front());
    if (!first || first->index != 0) return 0;
    const TiffDocument& doc = *first->document;
    const int n = doc.pageCount();
    if (n >= pageCount()) return 0;  // nothing to append: the ordinary way is as cheap
    for (int i = 0; i < n; ++i) {
        const auto* raw = std::get_if<RawPage>(&m_pages[static_cast<std::size_t>(i)]);
        // Pages A0, A1, A2 of a three-page document followed by an image give 3; a swapped or
        // missing page gives 0. Documents are compared by address, so the same file opened twice
        // counts as two.
        if (!raw || raw->document.get() != &doc || raw->index != i || !doc.page(i).rawCopy) return 0;
    }
    return n;
}

// Returns false only before the first byte is written, so writeTo can then start the ordinary way
// on the same output. Any later failure throws.
bool DocumentWriter::appendTo(detail::OutputStream& output, const std::string& name, int prefix) const {
    const TiffDocument& doc = *std::get<RawPage>(m_pages.front()).document;
    const detail::ByteSource& src = *doc.source();
    bool bigEndian = false;
    const auto totals = pageTotalOffsets(doc, bigEndian);
    if (!totals) return false;
    bool ok = true;
    const bool classic = readNumber(src, 2, 2, bigEndian, ok) == 42;
    // Appending cannot turn a classic file into BigTIFF, so the result has to stay within 32-bit
    // offsets. The estimate includes the pages of the prefix as well, whose bytes are also in
    // src.size(), and so errs on the high side.
    if (!ok || (classic && estimateBytes(m_pages) + src.size() > kClassicTiffLimit)) return false;

    std::vector<std::uint8_t> chunk(1 << 20);
    for (std::uint64_t at = 0; at < src.size();) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), src.size() - at));
        // A short read is an error here, since n never goes beyond the size of the source.
        if (src.readAt(at, chunk.data(), n) != static_cast<std::int64_t>(n))
            throw ImagingError(ErrorCode::Corrupt, "\"" + doc.name() + "\" cannot be read");
        if (output.write(chunk.data(), n) != static_cast<std::int64_t>(n))
            throwErrno(output.error(), "cannot write \"" + name + "\"", ErrorCode::WriteFailed);
        at += n;
    }
    const int total = pageCount();
    // The total in the file's byte order: 300 is 0x012C and becomes 2C 01 in a little-endian file,
    // 01 2C in a big-endian one. writeTo lets at most 0xFFFF pages through, so two bytes are
    // enough.
    const std::uint8_t t[2] = {static_cast<std::uint8_t>(bigEndian ? total >> 8 : total & 0xFF),
                               static_cast<std::uint8_t>(bigEndian ? total & 0xFF : total >> 8)};
    for (std::uint64_t at : *totals) {
        // Patches the copy in the output; the source document is only read.
        if (output.seek(static_cast<std::int64_t>(at), SEEK_SET) < 0 || output.write(t, 2) != 2)
            throwErrno(output.error(), "cannot write \"" + name + "\"", ErrorCode::WriteFailed);
    }
    if (!output.flush()) throwErrno(output.error(), "cannot write \"" + name + "\"", ErrorCode::WriteFailed);
    // Rewinds past the patches, so libtiff starts at the header of the finished copy.
    output.seek(0, SEEK_SET);

    // With a mode given the size estimate is not used, hence the 0. libtiff keeps the format and
    // byte order of the existing file when appending.
    Encoder encoder(output, m_limits, 0, name, "a");
    // Starts after the copied pages but numbers by position in the whole document, matching the
    // totals patched above.
    for (int i = prefix; i < total; ++i) {
        const Page& page = m_pages[static_cast<std::size_t>(i)];
        if (const auto* raw = std::get_if<RawPage>(&page)) encoder.copyRaw(*raw, i, total);
        else encoder.encode(*std::get<1>(page));
    }
    encoder.finish();
    return true;
}

void DocumentWriter::writeTo(detail::OutputStream& output, const std::string& name) const {
    if (m_pages.empty()) throw ImagingError(ErrorCode::InvalidArgument, "a document needs at least one page");
    // The order of the conditions matters: appendTo writes to the output, so it must run last,
    // after the cheap tests. The limit is that of the 16-bit page total it patches.
    if (const int prefix = wholeDocumentPrefix(); prefix > 0 && pageCount() <= 0xFFFF && appendTo(output, name, prefix))
        return;
    // Reached only with nothing written to the output yet. The estimate decides between classic
    // and BigTIFF before the first page, as the format cannot change later.
    Encoder encoder(output, m_limits, estimateBytes(m_pages), name);
    const int total = pageCount();
    for (int i = 0; i < total; ++i) {
        const Page& page = m_pages[static_cast<std::size_t>(i)];
        if (const auto* raw = std::get_if<RawPage>(&page)) encoder.copyRaw(*raw, i, total);
        else encoder.encode(*std::get<1>(page));
    }
    encoder.finish();
}

void DocumentWriter::write(const std::filesystem::path& target) const {
    // Checked here as well as in writeTo, so that an empty document fails before AtomicFile is set
    // up.
    if (m_pages.empty()) throw ImagingError(ErrorCode::InvalidArgument, "a document needs at least one page");
    detail::AtomicFile file(target);
    // Declared after file, whose descriptor it uses, and therefore destroyed before it.
    detail::FileOutput output(file.fd());
    writeTo(output, target.string());
    // Reached only when the encoder has finished without throwing, so an incomplete file is never
    // committed to the target.
    file.commit();
}

std::vector<std::uint8_t> DocumentWriter::toBytes() const {
    detail::MemoryOutput output;
    // Same path as for a file, including the append shortcut. "memory" only stands in for the file
    // name in error texts.
    writeTo(output, "memory");
    return output.take();
}

}  // namespace kt::imaging
