/*
 * Builds the inputs of the imaging tests and looks at their results without going through the
 * library's own reader and writer. TIFF files are made from page descriptions with libtiff, sample
 * by sample from a formula, so any pixel can be predicted. Other helpers read back raw strips,
 * tags and bytes, run outside tools through the shell, and compare images. Files normally live in
 * a TempDir, which must outlive their use because its destructor deletes the folder with its
 * contents.
 */
#include "fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>

#include <leptonica/allheaders.h>

namespace kt::imaging::test {

// create_directory returns false if the name is already taken, so a folder left by another run or
// made by a parallel test leads to a new random name rather than to sharing.
TempDir::TempDir() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = std::filesystem::temp_directory_path() / ("kt-imaging-" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate)) {
            m_path = candidate;
            return;
        }
    }
    throw std::runtime_error("no temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // The overload with an error code reports a failure without throwing, which a destructor must
    // not do.
    std::filesystem::remove_all(m_path, ec);
}

std::vector<std::string> TempDir::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_path)) names.push_back(entry.path().filename());
    // The order of directory iteration is unspecified; sorting lets tests compare with a fixed
    // list. Subfolders are listed by name but not entered.
    std::sort(names.begin(), names.end());
    return names;
}

// The value depends only on position, sample and seed. For an 8-bit page with seed 10, the pixel
// (1, 0) gives 7 + 310 = 317, stored as 61, and its second sample gives 367, stored as 111.
std::uint32_t patternSample(const FixturePage& page, std::uint32_t x, std::uint32_t y, int sample) {
    const std::uint32_t max = (page.bitsPerSample >= 32) ? 0xFFFFFFFFu : ((1u << page.bitsPerSample) - 1);
    if (page.bitsPerSample == 1) {
        // Blocks like words on lines of text, shifted by the seed.
        std::uint32_t line = (y / 8) % 3, word = ((x + 5 * static_cast<std::uint32_t>(page.seed)) / 6) % 4;
        return (line == 1 && word != 0) ? 1 : 0;
    }
    std::uint32_t v = (x * 7 + y * 3 + static_cast<std::uint32_t>(page.seed) * 31 + static_cast<std::uint32_t>(sample) * 50);
    return v % (max + 1);
}

// Writes the pages one after another into a new file. For each page the tags come first, since
// libtiff needs the layout and codec before it accepts pixels.
void writeTiff(const std::filesystem::path& path, const std::vector<FixturePage>& pages) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) throw std::runtime_error("cannot create " + path.string());
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const FixturePage& s = pages[p];
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, s.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, s.height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, s.bitsPerSample);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, s.samplesPerPixel);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, s.photometric);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, s.compression);
        // The quality tag belongs to the JPEG codec and is known only after the compression has
        // been set.
        if (s.compression == COMPRESSION_JPEG) TIFFSetField(tif, TIFFTAG_JPEGQUALITY, static_cast<int>(s.jpegQuality));
        // YCbCr JPEG pages, as scanners write them, take RGB rows.
        if (s.compression == COMPRESSION_JPEG && s.photometric == PHOTOMETRIC_YCBCR)
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<double>(s.dpi));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<double>(s.dpi));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        // Numbers count from 0 and carry the total, the form the page number tests start from.
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(p), static_cast<std::uint16_t>(pages.size()));
        if (s.photometric == PHOTOMETRIC_PALETTE) {
            const int n = 1 << s.bitsPerSample;
            std::vector<std::uint16_t> r(n), g(n), b(n);
            for (int i = 0; i < n; ++i) {
                // TIFF palettes use 16 bits per channel. At 4 bits, entry 5 is red 21845, green
                // 43690 and blue 40000.
                r[i] = static_cast<std::uint16_t>(i * 65535 / (n - 1));
                g[i] = static_cast<std::uint16_t>(65535 - r[i]);
                b[i] = static_cast<std::uint16_t>((i % 2) * 40000);
            }
            TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
        }
        // Rows of samples, packed as TIFF wants them.
        const std::uint64_t rowBits = std::uint64_t{s.width} * s.samplesPerPixel * s.bitsPerSample;
        // Rounds up to whole bytes: 37 bilevel pixels need 5.
        const std::size_t rowBytes = static_cast<std::size_t>((rowBits + 7) / 8);
        auto packRow = [&](std::uint32_t y, std::uint8_t* out) {
            // Needed because the branch for small samples only sets bits, and the buffer still
            // holds the previous row.
            std::fill(out, out + rowBytes, 0);
            for (std::uint32_t x = 0; x < s.width; ++x)
                for (int c = 0; c < s.samplesPerPixel; ++c) {
                    std::uint32_t v = patternSample(s, x, y, c);
                    // Position of the sample in the row, in bits. At 4 bits with one sample, pixel
                    // 3 begins at bit 12, the low half of byte 1.
                    std::uint64_t bit = (std::uint64_t{x} * s.samplesPerPixel + c) * s.bitsPerSample;
                    if (s.bitsPerSample == 16) {
                        auto* p16 = reinterpret_cast<std::uint16_t*>(out);
                        // Stored in the host's byte order, which is what libtiff expects from its
                        // callers.
                        p16[bit / 16] = static_cast<std::uint16_t>(v);
                    } else if (s.bitsPerSample == 8) {
                        out[bit / 8] = static_cast<std::uint8_t>(v);
                    } else {
                        for (int k = 0; k < s.bitsPerSample; ++k)
                            if (v & (1u << (s.bitsPerSample - 1 - k))) {
                                // Writes the sample from its highest bit down, with bit 0 of the
                                // row as the top bit of the first byte.
                                std::uint64_t b = bit + k;
                                out[b / 8] |= static_cast<std::uint8_t>(0x80 >> (b % 8));
                            }
                    }
                }
        };
        if (s.tileSize) {
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, s.tileSize);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, s.tileSize);
            std::vector<std::uint8_t> row(rowBytes);
            // Row and tile sizes are asked for after the tile tags are set, as libtiff computes
            // them from these.
            const std::size_t tileRow = static_cast<std::size_t>(TIFFTileRowSize64(tif));
            std::vector<std::uint8_t> tile(static_cast<std::size_t>(TIFFTileSize64(tif)));
            const std::uint64_t pixelBits = std::uint64_t{s.samplesPerPixel} * s.bitsPerSample;
            for (std::uint32_t ty = 0; ty < s.height; ty += s.tileSize)
                for (std::uint32_t tx = 0; tx < s.width; tx += s.tileSize) {
                    // Tiles at the right and bottom edges are stored at full size; clearing leaves
                    // zeros where they reach beyond the page.
                    std::fill(tile.begin(), tile.end(), 0);
                    for (std::uint32_t r = 0; r < s.tileSize && ty + r < s.height; ++r) {
                        packRow(ty + r, row.data());
                        std::size_t from = static_cast<std::size_t>(tx * pixelBits / 8);
                        // Limits the copy at the right edge. A 37-pixel RGB row has 111 bytes; the
                        // tile at x = 32 starts at byte 96 and takes 15 instead of 48.
                        std::size_t n = std::min(tileRow, rowBytes - from);
                        std::copy(row.begin() + static_cast<std::ptrdiff_t>(from),
                                  row.begin() + static_cast<std::ptrdiff_t>(from + n), tile.begin() + static_cast<std::ptrdiff_t>(r * tileRow));
                    }
                    TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, tx, ty, 0, 0), tile.data(),
                                         static_cast<tmsize_t>(tile.size()));
                }
        } else {
            // 0 rows per strip asks for the whole page as one strip.
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, s.rowsPerStrip ? s.rowsPerStrip : s.height);
            std::vector<std::uint8_t> row(rowBytes);
            for (std::uint32_t y = 0; y < s.height; ++y) {
                packRow(y, row.data());
                if (TIFFWriteScanline(tif, row.data(), y, 0) < 0) throw std::runtime_error("cannot write a row");
            }
        }
        // Finishes this page and leaves the handle ready for the tags of the next.
        if (!TIFFWriteDirectory(tif)) throw std::runtime_error("cannot write a directory");
    }
    TIFFClose(tif);
}

std::vector<std::vector<std::uint8_t>> rawStrips(const std::filesystem::path& path, int page) {
    // The c in the mode turns off strip chopping, by which libtiff presents one large uncompressed
    // strip as several small ones. The result then matches the strips in the file.
    TIFF* tif = TIFFOpen(path.c_str(), "rc");
    if (!tif || !TIFFSetDirectory(tif, static_cast<tdir_t>(page))) throw std::runtime_error("cannot read " + path.string());
    std::vector<std::vector<std::uint8_t>> strips;
    const bool tiled = TIFFIsTiled(tif);
    const std::uint32_t n = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    for (std::uint32_t s = 0; s < n; ++s) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(TIFFGetStrileByteCount(tif, s)));
        tmsize_t got = tiled ? TIFFReadRawTile(tif, s, bytes.data(), static_cast<tmsize_t>(bytes.size()))
                             : TIFFReadRawStrip(tif, s, bytes.data(), static_cast<tmsize_t>(bytes.size()));
        if (got != static_cast<tmsize_t>(bytes.size())) throw std::runtime_error("short strip");
        strips.push_back(std::move(bytes));
    }
    TIFFClose(tif);
    return strips;
}

std::uint16_t compressionOf(const std::filesystem::path& path, int page) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif || !TIFFSetDirectory(tif, static_cast<tdir_t>(page))) throw std::runtime_error("cannot read " + path.string());
    std::uint16_t compression = 0;
    // The defaulted getter supplies the TIFF default, no compression, if the tag is absent.
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFClose(tif);
    return compression;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Captures standard output; a caller that wants the error messages adds 2>&1 to the command. The
// status is the raw value of pclose, so 0 means success but exit code 1 arrives as 256.
std::string runCommand(const std::string& command, int* status) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run " + command);
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    int rc = ::pclose(pipe);
    if (status) *status = rc;
    return output;
}

std::string quoted(const std::filesystem::path& path) {
    std::string text = "'";
    for (char c : path.string()) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and a new one opened: it's becomes 'it'\''s'.
        if (c == '\'') text += "'\\''";
        else text += c;
    }
    return text + "'";
}

// Both end points belong to the line: from (0, 0) to (7, 0) with thickness 1 it blackens eight
// pixels.
Image linePage(int width, int height, int x1, int y1, int x2, int y2, int thickness) {
    Pix* pix = pixCreate(width, height, 1);
    PTA* line = generatePtaWideLine(x1, y1, x2, y2, thickness);
    pixRenderPta(pix, line, L_SET_PIXELS);
    ptaDestroy(&line);
    pixSetResolution(pix, 300, 300);
    return Image(pix, {300, 300});
}

// Average row of the nonzero pixels in columns x0 up to but not including x1. Equal ink in rows 4
// and 5 gives 4.5. Without ink the result is NaN, which fails any comparison for equality.
double inkRow(const Image& image, int x0, int x1) {
    double sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = x0; x < x1; ++x) {
            l_uint32 v = 0;
            pixGetPixel(image.pix(), x, y, &v);
            if (v) {
                sum += y;
                ++count;
            }
        }
    return count ? sum / count : std::nan("");
}

bool samePixels(const Image& a, const Image& b) {
    if (a.empty() || b.empty()) return a.empty() == b.empty();
    // The depth is compared here because pixEqual can accept images of different depth when a
    // palette is involved. Resolution plays no part.
    if (a.width() != b.width() || a.height() != b.height() || a.depth() != b.depth()) return false;
    l_int32 same = 0;
    pixEqual(a.pix(), b.pix(), &same);
    return same != 0;
}

// Returns the descriptions of all pages written, including those the cut removes.
std::vector<FixturePage> writeCutTiff(const std::filesystem::path& path, int count) {
    std::vector<FixturePage> pages(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        FixturePage& page = pages[static_cast<std::size_t>(i)];
        page.width = 200;
        page.height = 100;
        page.seed = i;
    }
    writeTiff(path, pages);
    // libtiff writes a page's directory after its pixels, so the cut leaves the early pages whole
    // and the chain of directories pointing beyond the end.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    return pages;
}

int tiffinfoPages(const std::filesystem::path& path) {
    // Warnings and the exit status are dropped on purpose: the count is of the directories
    // tiffinfo could list, which also works for a damaged file.
    const std::string out = runCommand(quoted(KT_TIFFINFO) + " " + quoted(path) + " 2>/dev/null");
    int pages = 0;
    for (std::size_t at = out.find("TIFF Directory at offset"); at != std::string::npos;
         at = out.find("TIFF Directory at offset", at + 1))
        ++pages;
    return pages;
}

}  // namespace kt::imaging::test
