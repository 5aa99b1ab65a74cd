// Opening and decoding TIFF files of every page type scanners write, and
// refusing broken ones cleanly.
//
//   DecodeTest, TiffDocumentTest   page types, multi-page files, page ranges at the
//                                  limits of int, thumbnails made band by band
//   TiffDocumentBadInputTest       broken files, the memory cap, a corrupt page
//   TiffDocumentDamageTest         a cut document opened with its readable pages

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include <leptonica/allheaders.h>

#include "fixtures.h"
#include "imaging/tiffdocument.h"

namespace kt::imaging {
namespace {

using test::FixturePage;
using test::TempDir;

// The value a decoded pixel must have for a pattern sample of the fixture page.
std::uint32_t expectedPixel(const FixturePage& s, std::uint32_t x, std::uint32_t y) {
    auto sample = [&](int c) { return test::patternSample(s, x, y, c); };
    switch (s.photometric) {
    case PHOTOMETRIC_MINISWHITE:
        // Decoded 1-bit pixels use 1 for black, which is how a min-is-white file stores them, so
        // the sample passes unchanged. The min-is-black case below has to flip it.
        if (s.bitsPerSample == 1) return sample(0);
        // Gray is decoded with 0 as black, so min-is-white samples are inverted: an 8-bit 10
        // becomes 245 and a 4-bit 3 becomes 12. Of 16 bits the upper eight are kept, as in 0x1234,
        // which inverts to 0xEDCB and gives 0xED.
        return (((1u << s.bitsPerSample) - 1) - sample(0)) >> (s.bitsPerSample == 16 ? 8 : 0);
    case PHOTOMETRIC_MINISBLACK:
        if (s.bitsPerSample == 1) return 1 - sample(0);
        return sample(0) >> (s.bitsPerSample == 16 ? 8 : 0);
    case PHOTOMETRIC_PALETTE:
        // A palette page keeps its index; the colour map is not applied.
        return sample(0);
    default:
        // Red goes to the top byte and the lowest byte stays 0, so the samples 1, 2, 3 make
        // 0x01020300. A fourth sample, the alpha, is not looked at.
        return (sample(0) << 24) | (sample(1) << 16) | (sample(2) << 8);
    }
}

std::uint32_t pixelAt(const Image& image, std::uint32_t x, std::uint32_t y) {
    l_uint32 v = 0;
    pixGetPixel(image.pix(), static_cast<l_int32>(x), static_cast<l_int32>(y), &v);
    // The lowest byte of a 32-bit pixel is no colour, so it is masked out before comparing with
    // expectedPixel, which leaves it 0.
    return image.depth() == 32 ? (v & 0xFFFFFF00u) : v;
}

// One row of the table below: the page to write and what decoding it must give. Type and depth are
// stated apart from the page because they need not follow its bits, as with 16-bit gray, which is
// read as 8-bit.
struct DecodeCase {
    // Becomes part of the test's name, so it must be unique and use letters, digits and
    // underscores.
    const char* name;
    FixturePage page;
    PageType type;
    int depth;
};

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, DecodesEveryPixelInTheTypeOfThePage) {
    const DecodeCase& c = GetParam();
    TempDir dir;
    test::writeTiff(dir / "page.tif", {c.page});
    auto document = TiffDocument::open(dir / "page.tif");
    ASSERT_EQ(document->pageCount(), 1);
    // The directory's values are checked before decoding, so a wrong tag shows up as such and not
    // as a heap of wrong pixels.
    const PageInfo& info = document->page(0);
    EXPECT_EQ(info.width, c.page.width);
    EXPECT_EQ(info.height, c.page.height);
    EXPECT_EQ(info.bitsPerSample, c.page.bitsPerSample);
    EXPECT_EQ(info.samplesPerPixel, c.page.samplesPerPixel);
    EXPECT_EQ(info.photometric, c.page.photometric);
    EXPECT_EQ(info.compression, c.page.compression);
    EXPECT_EQ(info.tiled, c.page.tileSize != 0);
    EXPECT_EQ(info.type, c.type);
    EXPECT_DOUBLE_EQ(info.dpi.x, 300);

    Image image = document->decode(0);
    // These two stop the test on a mismatch, because the loop below reads pixels by the fixture's
    // size.
    ASSERT_EQ(image.width(), static_cast<int>(c.page.width));
    ASSERT_EQ(image.height(), static_cast<int>(c.page.height));
    EXPECT_EQ(image.depth(), c.depth);
    EXPECT_EQ(image.type(), c.type);
    EXPECT_DOUBLE_EQ(image.dpi().y, 300);
    // Wrong pixels are counted, so a broken decoder gives one failure and not thousands.
    int wrong = 0;
    for (std::uint32_t y = 0; y < c.page.height; ++y)
        for (std::uint32_t x = 0; x < c.page.width; ++x)
            if (pixelAt(image, x, y) != expectedPixel(c.page, x, y)) ++wrong;
    EXPECT_EQ(wrong, 0);
}

// Makes a 70 x 45 page with the default seed. Zero for rowsPerStrip keeps the page in one strip,
// and a tile size other than zero asks for square tiles.
FixturePage fixturePage(std::uint16_t bps, std::uint16_t spp, std::uint16_t photometric, std::uint16_t compression,
              std::uint32_t rowsPerStrip = 0, std::uint32_t tile = 0) {
    FixturePage s;
    s.width = 70;  // not a multiple of 8, 16 or 32: row padding must not leak
    s.height = 45;
    s.bitsPerSample = bps;
    s.samplesPerPixel = spp;
    s.photometric = photometric;
    s.compression = compression;
    s.rowsPerStrip = rowsPerStrip;
    s.tileSize = tile;
    return s;
}

// The layouts leave partial pieces at the edges: strips of 4 rows end with a single row (45 = 11 *
// 4 + 1), strips of 7 with three rows, and tiles of 16 need 5 x 3 tiles covering 80 x 48 pixels.
INSTANTIATE_TEST_SUITE_P(
    PageTypes, DecodeTest,
    testing::Values(
        DecodeCase{"G4", fixturePage(1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4), PageType::BlackWhite, 1},
        DecodeCase{"G3MinIsBlack", fixturePage(1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX3), PageType::BlackWhite, 1},
        DecodeCase{"BilevelStrips", fixturePage(1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_PACKBITS, 4), PageType::BlackWhite, 1},
        DecodeCase{"BilevelTiles", fixturePage(1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE, 0, 16), PageType::BlackWhite, 1},
        DecodeCase{"Gray4", fixturePage(4, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, 7), PageType::Gray4, 4},
        DecodeCase{"Gray8MinIsWhite", fixturePage(8, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_ADOBE_DEFLATE), PageType::Gray8, 8},
        DecodeCase{"Gray8Tiles", fixturePage(8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, 0, 32), PageType::Gray8, 8},
        DecodeCase{"Gray16", fixturePage(16, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 9), PageType::Gray8, 8},
        DecodeCase{"Palette4", fixturePage(4, 1, PHOTOMETRIC_PALETTE, COMPRESSION_PACKBITS), PageType::Palette4, 4},
        DecodeCase{"Palette8", fixturePage(8, 1, PHOTOMETRIC_PALETTE, COMPRESSION_LZW), PageType::Palette8, 8},
        DecodeCase{"Rgb", fixturePage(8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, 10), PageType::Rgb24, 32},
        DecodeCase{"RgbTiles", fixturePage(8, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, 0, 16), PageType::Rgb24, 32},
        DecodeCase{"RgbWithAlpha", fixturePage(8, 4, PHOTOMETRIC_RGB, COMPRESSION_NONE), PageType::Rgb24, 32}),
    [](const testing::TestParamInfo<DecodeCase>& p) { return std::string(p.param.name); });

TEST(TiffDocumentTest, DecodesJpegPagesToRgb) {
    for (std::uint16_t photometric : {PHOTOMETRIC_RGB, PHOTOMETRIC_YCBCR}) {
        SCOPED_TRACE(photometric);
        TempDir dir;
        FixturePage s = fixturePage(8, 3, photometric, COMPRESSION_JPEG, 16);
        // Multiples of 16 let the JPEG blocks and the three strips of 16 rows cover the page
        // exactly, so no padding blurs the edges.
        s.width = 64;
        s.height = 48;
        s.jpegQuality = 95;
        test::writeTiff(dir / "jpeg.tif", {s});
        auto document = TiffDocument::open(dir / "jpeg.tif");
        EXPECT_EQ(document->page(0).type, PageType::Rgb24);
        Image image = document->decode(0);
        ASSERT_EQ(image.depth(), 32);
        // JPEG is lossy; the colours stay close to the pattern.
        double error = 0;
        for (std::uint32_t y = 0; y < s.height; ++y)
            for (std::uint32_t x = 0; x < s.width; ++x) {
                l_int32 r = 0, g = 0, b = 0;
                pixGetRGBPixel(image.pix(), static_cast<l_int32>(x), static_cast<l_int32>(y), &r, &g, &b);
                // Red alone is compared, also for the YCbCr page, since the decoder must have
                // converted that to RGB. The sum is averaged over 64 x 48 = 3072 pixels and may be
                // off by less than 12 levels.
                error += std::abs(r - static_cast<int>(test::patternSample(s, x, y, 0)));
            }
        EXPECT_LT(error / (s.width * s.height), 12.0);
    }
}

TEST(TiffDocumentTest, ReadsEveryPageOfAMultiPageFile) {
    TempDir dir;
    std::vector<FixturePage> pages;
    for (int i = 0; i < 4; ++i) {
        FixturePage s;
        s.seed = i;
        // The widths 40 to 43 identify the pages when they are decoded.
        s.width = 40 + static_cast<std::uint32_t>(i);
        pages.push_back(s);
    }
    // The third page differs in depth and compression, so settings left over from one page would
    // show on the next; page 3 must come out bilevel again.
    pages[2].bitsPerSample = 8;
    pages[2].photometric = PHOTOMETRIC_MINISBLACK;
    pages[2].compression = COMPRESSION_LZW;
    test::writeTiff(dir / "doc.tif", pages);
    auto document = TiffDocument::open(dir / "doc.tif");
    ASSERT_EQ(document->pageCount(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(document->decode(i).width(), 40 + i);
    EXPECT_EQ(document->page(2).type, PageType::Gray8);
    EXPECT_EQ(document->page(3).type, PageType::BlackWhite);
}

TEST(TiffDocumentTest, KeepsReadingTheFileItOpenedWhenThePathIsReplaced) {
    TempDir dir;
    FixturePage a, b;
    a.width = 30;
    b.width = 50;
    test::writeTiff(dir / "doc.tif", {a, a});
    test::writeTiff(dir / "other.tif", {b});
    auto document = TiffDocument::open(dir / "doc.tif");
    // The rename puts another file under the same name, while the opened one lives on through its
    // handle. Opening the path again would find one page 50 wide, not two pages 30 wide.
    std::filesystem::rename(dir / "other.tif", dir / "doc.tif");
    EXPECT_EQ(document->pageCount(), 2);
    EXPECT_EQ(document->decode(1).width(), 30);
}

TEST(TiffDocumentTest, PageIndexOutOfRangeIsAnError) {
    TempDir dir;
    test::writeTiff(dir / "doc.tif", {FixturePage{}, FixturePage{}});
    auto document = TiffDocument::open(dir / "doc.tif");
    // Valid indexes are 0 and 1; tried are one below, one just past the end and one far beyond.
    for (int index : {-1, 2, 1000}) {
        try {
            document->decode(index);
            FAIL() << index;
        } catch (const ImagingError& e) {
            EXPECT_EQ(e.code(), ErrorCode::PageOutOfRange);
        }
    }
}

TEST(TiffDocumentTest, RangesAtTheLimitsOfIntAreRefusedWithTheirOwnNumbers) {
    constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
    TempDir dir;
    test::writeTiff(dir / "doc.tif", {FixturePage{}, FixturePage{}});
    auto document = TiffDocument::open(dir / "doc.tif");
    struct Case {
        int first, count;  // from 0; the texts count from 1
        const char* text;
    };
    // The text's first number is first + 1 and its last is first + count, so kMax and kMax give
    // 2147483648 and 4294967294. Neither fits an int, so the sums have to be made in a wider type.
    // A count of 0 is refused as well, as pages 1 to 0.
    for (const Case& c : {Case{kMax, 1, "pages 2147483648 to 2147483648 do not exist"},
                          Case{1, kMax, "pages 2 to 2147483648 do not exist"},
                          Case{kMax, kMax, "pages 2147483648 to 4294967294 do not exist"},
                          Case{kMin, 1, "pages -2147483647 to -2147483647 do not exist"},
                          Case{kMin, kMin, "pages -2147483647 to -4294967296 do not exist"},
                          Case{0, 0, "pages 1 to 0 do not exist"}, Case{-1, 1, "pages 0 to 0 do not exist"}}) {
        SCOPED_TRACE(std::to_string(c.first) + ", " + std::to_string(c.count));
        try {
            document->checkRange(c.first, c.count);
            ADD_FAILURE() << "accepted";
        } catch (const ImagingError& e) {
            EXPECT_EQ(e.code(), ErrorCode::PageOutOfRange);
            // The range is looked for inside the message, which may say more around it.
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
        }
    }
    for (int index : {kMax, kMin}) {
        try {
            document->page(index);
            ADD_FAILURE() << index;
        } catch (const ImagingError& e) {
            // Widening before adding 1 keeps the expected text itself from overflowing: kMax
            // becomes page 2147483648.
            EXPECT_NE(std::string(e.what()).find("page " + std::to_string(std::int64_t{index} + 1) + " does not exist"),
                      std::string::npos)
                << e.what();
        }
    }
}

// Thumbnails made band by band are the whole page reduced, pixel for pixel,
// for every reduction factor and the odd sizes at the edges of the bands.
TEST(TiffDocumentTest, DecodeFittedIsTheDecodedPageFitted) {
    TempDir dir;
    struct PageCase {
        std::uint32_t width, height;
        std::uint16_t photometric, compression;
        std::uint32_t rowsPerStrip;
        std::uint16_t bits;
    };
    // The odd sizes leave remainders in both directions: 1411 rows make 38 strips of 37 and a rest
    // of 5, and 517 rows make 8 strips of 64 and a rest of 5. Rows that are reduced together can
    // thus fall into different strips.
    const PageCase pages[] = {
        {1000, 1403, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 0, 1},
        {1001, 1411, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 37, 1},
        {999, 517, PHOTOMETRIC_MINISWHITE, COMPRESSION_LZW, 64, 1},
        {600, 800, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE, 0, 8},  // not bilevel: decoded whole
    };
    std::vector<FixturePage> fixtures;
    for (const PageCase& c : pages) {
        FixturePage page;
        page.width = c.width;
        page.height = c.height;
        page.photometric = c.photometric;
        page.compression = c.compression;
        page.rowsPerStrip = c.rowsPerStrip;
        page.bitsPerSample = c.bits;
        // The seeds run from 3 to 6, giving the four pages different patterns.
        page.seed = static_cast<int>(fixtures.size()) + 3;
        fixtures.push_back(page);
    }
    test::writeTiff(dir / "doc.tif", fixtures);
    auto document = TiffDocument::open(dir / "doc.tif");
    // Boxes that reduce by about 2, 3, 4, 6, 8 and 16, one that needs no
    // reduction, and a sliver.
    const std::pair<int, int> boxes[] = {{500, 702}, {333, 468}, {250, 351}, {166, 234}, {125, 176}, {62, 88},
                                         {2000, 3000}, {40, 1000}};
    for (int i = 0; i < document->pageCount(); ++i)
        for (const auto& [bw, bh] : boxes) {
            SCOPED_TRACE("page " + std::to_string(i + 1) + " box " + std::to_string(bw) + "x" + std::to_string(bh));
            // This route may reduce while it reads; the next one decodes the whole page first. The
            // results must agree in size, depth, pixels and resolution.
            Image banded = document->decodeFitted(i, bw, bh);
            Image whole = document->decode(i).fitted(bw, bh);
            EXPECT_TRUE(test::samePixels(banded, whole));
            EXPECT_DOUBLE_EQ(banded.dpi().x, whole.dpi().x);
        }
    // A box without width and an index one past the four pages are both refused.
    EXPECT_THROW(document->decodeFitted(0, 0, 10), ImagingError);
    EXPECT_THROW(document->decodeFitted(4, 10, 10), ImagingError);
}

// ------------------------------------------------------------------ bad input

ErrorCode openError(const std::filesystem::path& path, const ImagingLimits& limits = {}) {
    try {
        auto document = TiffDocument::open(path, limits);
        // Some damage shows only when the pixels are read, so opening is not enough and each page
        // is decoded too.
        for (int i = 0; i < document->pageCount(); ++i) document->decode(i);
    } catch (const ImagingError& e) {
        EXPECT_NE(std::string(e.what()), "");
        return e.code();
    }
    ADD_FAILURE() << path << " opened and decoded";
    // Reached when nothing threw. No caller expects this code, so the comparison there fails as
    // well.
    return ErrorCode::InvalidArgument;
}

// Finds the offset of a directory entry of `tag` in a little-endian classic TIFF
// with one directory.
std::size_t entryOffset(const std::vector<std::uint8_t>& bytes, std::uint16_t tag) {
    // Puts four bytes together with the lowest first, whatever the machine's own byte order.
    auto u32 = [&](std::size_t at) {
        return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
               std::uint32_t{bytes[at + 3]} << 24;
    };
    // Bytes 4 to 7 of the header hold the offset of the first directory. The search stays in that
    // directory, so in a file of several pages the patches hit the first page.
    std::size_t ifd = u32(4);
    std::size_t count = bytes[ifd] | bytes[ifd + 1] << 8;
    for (std::size_t i = 0; i < count; ++i) {
        // A directory starts with a 2-byte count, followed by entries of 12 bytes: tag, type, then
        // the count at +4 and the value or its offset at +8. With the directory at 8, the entry
        // with i = 2 starts at 8 + 2 + 24 = 34.
        std::size_t entry = ifd + 2 + 12 * i;
        if ((bytes[entry] | bytes[entry + 1] << 8) == tag) return entry;
    }
    // A missing tag ends the test here, before a caller could patch some unrelated byte.
    throw std::runtime_error("no such tag");
}

// Overwrites four bytes in place, lowest first, so the file keeps its length and other offsets
// stay valid: 0x7FFFFFF0 is stored as F0 FF FF 7F.
void putU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST(TiffDocumentBadInputTest, FailsWithAClearErrorAndPrintsNothing) {
    TempDir dir;
    FixturePage page;
    page.width = 200;
    page.height = 100;
    page.compression = COMPRESSION_NONE;
    test::writeTiff(dir / "good.tif", {page, page});
    const std::vector<std::uint8_t> good = test::readBytes(dir / "good.tif");

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        ErrorCode expected;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, ErrorCode::NotTiff});
    cases.push_back({"text", std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, ErrorCode::NotTiff});
    // The eight header bytes are valid TIFF, but the directory they point to is gone; hence
    // Corrupt and not NotTiff.
    cases.push_back({"headerOnly", std::vector<std::uint8_t>(good.begin(), good.begin() + 8), ErrorCode::Corrupt});
    // A page takes 25 bytes in each of 100 rows, 2500 in all, so 1000 bytes cannot hold even the
    // first one.
    cases.push_back({"truncatedData", std::vector<std::uint8_t>(good.begin(), good.begin() + 1000), ErrorCode::Corrupt});
    {
        auto bytes = good;
        putU32(bytes, 4, 0x7FFFFFF0);  // first directory far beyond the end
        cases.push_back({"directoryBeyondEnd", bytes, ErrorCode::Corrupt});
    }
    {
        auto bytes = std::vector<std::uint8_t>(good.begin(), good.end() - 40);  // second directory cut short
        cases.push_back({"truncatedDirectory", bytes, ErrorCode::Corrupt});
    }
    {
        // (libtiff itself repairs a bad byte count of an uncompressed strip,
        // so this page is compressed.)
        FixturePage packed = page;
        packed.compression = COMPRESSION_PACKBITS;
        test::writeTiff(dir / "packed.tif", {packed});
        auto bytes = test::readBytes(dir / "packed.tif");
        // The page is a single strip, so its byte count sits in the entry itself at +8 and the
        // patch changes the count, not an offset to a table.
        putU32(bytes, entryOffset(bytes, TIFFTAG_STRIPBYTECOUNTS) + 8, 0xFFFFFF00u);
        cases.push_back({"hugeStripByteCount", bytes, ErrorCode::Corrupt});
    }
    {
        // 60000 x 60000 pixels in a file of a few kilobytes.
        auto bytes = good;
        putU32(bytes, entryOffset(bytes, TIFFTAG_IMAGEWIDTH) + 8, 60000);
        putU32(bytes, entryOffset(bytes, TIFFTAG_IMAGELENGTH) + 8, 60000);
        // Rows per strip grows with the height so that the page still counts as one strip. That
        // strip would need 7500 * 60000 = 450000000 bytes. The value 60000 fits 16 bits, so it
        // reads the same from a short or a long field.
        putU32(bytes, entryOffset(bytes, TIFFTAG_ROWSPERSTRIP) + 8, 60000);
        cases.push_back({"absurdSize", bytes, ErrorCode::Corrupt});
    }
    {
        // A strip table of 2^28 entries in a file of a few kilobytes.
        auto bytes = good;
        // The patch at +4 changes the number of entries, not the table's place. With one row per
        // strip the 100 rows need 100 strips, far from the 268435456 claimed.
        putU32(bytes, entryOffset(bytes, TIFFTAG_STRIPOFFSETS) + 4, 1u << 28);
        putU32(bytes, entryOffset(bytes, TIFFTAG_ROWSPERSTRIP) + 8, 1);
        cases.push_back({"absurdStripCount", bytes, ErrorCode::Corrupt});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = dir / (std::string(c.name) + ".tif");
        test::writeBytes(path, c.bytes);
        // libtiff reports to standard error unless told otherwise; capturing it around the call
        // shows whether such messages get out.
        testing::internal::CaptureStderr();
        ErrorCode code = openError(path);
        std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, c.expected);
        EXPECT_EQ(printed, "");
        EXPECT_EQ(test::readBytes(path), c.bytes);  // reading never writes
    }
    // A missing path has its own error, while a folder exists but is no TIFF.
    EXPECT_EQ(openError(dir / "missing.tif"), ErrorCode::FileNotFound);
    EXPECT_EQ(openError(dir.path()), ErrorCode::NotTiff);
}

TEST(TiffDocumentBadInputTest, DecodingBeyondTheMemoryCapFailsBeforeAllocating) {
    TempDir dir;
    FixturePage page;
    page.width = 2000;
    page.height = 1500;
    page.bitsPerSample = 8;
    page.photometric = PHOTOMETRIC_MINISBLACK;
    page.compression = COMPRESSION_ADOBE_DEFLATE;
    test::writeTiff(dir / "gray.tif", {page});
    ImagingLimits small;
    // The decoded page needs 2000 * 1500 = 3000000 bytes, against a cap of 1048576.
    small.maxAllocBytes = 1 << 20;
    EXPECT_EQ(openError(dir / "gray.tif", small), ErrorCode::TooLarge);
    // The same file decodes under the default limits, which shows that the cap caused the error
    // and not the file.
    EXPECT_EQ(TiffDocument::open(dir / "gray.tif")->decode(0).width(), 2000);
}

TEST(TiffDocumentBadInputTest, CorruptPageDataFailsThatPageOnly) {
    TempDir dir;
    FixturePage page;
    page.bitsPerSample = 8;
    page.photometric = PHOTOMETRIC_MINISBLACK;
    page.compression = COMPRESSION_ADOBE_DEFLATE;
    test::writeTiff(dir / "doc.tif", {page, page});
    // Overwrite the compressed data of the second page with junk.
    auto bytes = test::readBytes(dir / "doc.tif");
    TIFF* tif = TIFFOpen((dir / "doc.tif").c_str(), "r");
    // libtiff counts directories from 0, so 1 is the second page. Its data is one strip, hence
    // index 0 in the calls below.
    TIFFSetDirectory(tif, 1);
    std::uint64_t offset = TIFFGetStrileOffset(tif, 0), count = TIFFGetStrileByteCount(tif, 0);
    TIFFClose(tif);
    // The junk is the same on each run: 11, 48, 85 and so on, cut to a byte. The first value
    // already breaks the zlib header, whose low four bits must be 8 and are 11 here.
    for (std::uint64_t i = 0; i < count; ++i) bytes[offset + i] = static_cast<std::uint8_t>(i * 37 + 11);
    test::writeBytes(dir / "doc.tif", bytes);

    auto document = TiffDocument::open(dir / "doc.tif");
    EXPECT_EQ(document->decode(0).width(), 64);
    testing::internal::CaptureStderr();
    try {
        document->decode(1);
        ADD_FAILURE() << "decoded junk";
    } catch (const ImagingError& e) {
        EXPECT_EQ(e.code(), ErrorCode::Corrupt);
        // Messages count pages from 1, so index 1 is reported as page 2.
        EXPECT_NE(std::string(e.what()).find("page 2"), std::string::npos) << e.what();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// ------------------------------------------------------------------ damaged documents

TEST(TiffDocumentDamageTest, ACutDocumentOpensForViewingWithThePagesTiffinfoReads) {
    TempDir dir;
    const auto path = dir / "cut.tif";
    const auto pages = test::writeCutTiff(path);
    // The expected count comes from the tiffinfo tool and not from the code under test. The two
    // checks below make sure that the cut lost some pages and left at least two.
    const int readable = test::tiffinfoPages(path);
    ASSERT_GT(readable, 1);
    ASSERT_LT(readable, static_cast<int>(pages.size()));

    try {
        // Without a policy the same file is refused as a whole; keeping the readable pages has to
        // be asked for.
        TiffDocument::open(path);
        ADD_FAILURE() << "the cut document opened whole";
    } catch (const ImagingError& e) {
        EXPECT_EQ(e.code(), ErrorCode::Corrupt);
    }

    testing::internal::CaptureStderr();
    auto document = TiffDocument::open(path, {}, DamagePolicy::KeepReadablePages);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(document->damaged());
    EXPECT_EQ(document->pageCount(), readable);
    // The damage text names the first lost page, counted from 1: with 9 readable pages it has to
    // mention page 10.
    EXPECT_NE(document->damage().find("page " + std::to_string(readable + 1)), std::string::npos) << document->damage();
    // A page that counts as readable must also be complete, so its pixels are compared with the
    // pattern it was written from.
    for (int i = 0; i < readable; ++i) {
        const FixturePage& page = pages[static_cast<std::size_t>(i)];
        Image image = document->decode(i);
        int wrong = 0;
        for (std::uint32_t y = 0; y < page.height; ++y)
            for (std::uint32_t x = 0; x < page.width; ++x)
                if (pixelAt(image, x, y) != expectedPixel(page, x, y)) ++wrong;
        EXPECT_EQ(wrong, 0) << "page " << i + 1;
    }
    // This index is the first lost page; it is out of range now, just like one past the end of a
    // whole file.
    EXPECT_THROW(document->decode(readable), ImagingError);
}

TEST(TiffDocumentDamageTest, OnlyDamageAfterTheFirstPageIsTolerated) {
    TempDir dir;
    test::writeTiff(dir / "whole.tif", {FixturePage{}, FixturePage{}});
    // The tolerant policy must not change an undamaged file: no damage flag, an empty text and
    // both pages.
    auto whole = TiffDocument::open(dir / "whole.tif", {}, DamagePolicy::KeepReadablePages);
    EXPECT_FALSE(whole->damaged());
    EXPECT_EQ(whole->damage(), "");
    EXPECT_EQ(whole->pageCount(), 2);

    // Not a TIFF, cut inside the first page, or a first directory that cannot
    // be read: nothing to show, the same errors as before.
    auto bytes = test::readBytes(dir / "whole.tif");
    // Twelve bytes keep the header but no directory, so there is no page to keep and the policy
    // must not turn that into an empty document.
    test::writeBytes(dir / "first.tif", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 12));
    test::writeBytes(dir / "text.tif", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
    for (const auto& [name, code] : {std::pair{"first.tif", ErrorCode::Corrupt}, std::pair{"text.tif", ErrorCode::NotTiff}}) {
        try {
            TiffDocument::open(dir / name, {}, DamagePolicy::KeepReadablePages);
            ADD_FAILURE() << name;
        } catch (const ImagingError& e) {
            EXPECT_EQ(e.code(), code) << name;
        }
    }
    // The same for bytes in memory.
    auto cut = test::readBytes((test::writeCutTiff(dir / "cut.tif"), dir / "cut.tif"));
    // Reading from memory has to find the same pages as reading the file, so its count is held
    // against what tiffinfo reads from the file the bytes came from.
    auto inMemory = TiffDocument::openBytes(cut, {}, "cut", DamagePolicy::KeepReadablePages);
    EXPECT_TRUE(inMemory->damaged());
    EXPECT_EQ(inMemory->pageCount(), test::tiffinfoPages(dir / "cut.tif"));
}

}  // namespace
}  // namespace kt::imaging
