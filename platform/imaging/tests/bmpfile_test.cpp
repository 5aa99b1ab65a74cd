// Uncompressed bitmaps in the page's own type.

#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include "fixtures.h"
#include "imaging/bmpfile.h"

namespace kt::imaging {
namespace {

using test::TempDir;

// Assembles a little-endian header field byte by byte, so the result does not depend on the byte
// order of the host. Each byte is widened to 32 bits before its shift. Nothing checks the range:
// at + 3 must lie inside the vector.
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

// Draws a fixed 37 x 11 pattern. Bitmap rows are padded to four bytes and 37 pixels never fill
// them exactly at 1, 8 or 24 bits: a 24-bit row has 111 bytes and is stored as 112.
Image makeImage(int depth, bool colormap) {
    Pix* pix = pixCreate(37, 11, depth);
    if (colormap) {
        PIXCMAP* cmap = pixcmapCreate(depth);
        // Fills the palette completely, so no sample can point past its end; at depth 4 the last
        // entry is (255, 40, 240).
        for (int i = 0; i < (1 << depth); ++i) pixcmapAddColor(cmap, i * 255 / ((1 << depth) - 1), 40, 255 - i);
        pixSetColormap(pix, cmap);
    }
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 37; ++x) {
            l_uint32 v = static_cast<l_uint32>(x * 7 + y * 13);
            // Depth 32 needs its own branch because shifting 1u by 32 is undefined. The pixel at
            // (36, 10) starts as v = 382 and becomes red 126, green 122, blue 36.
            if (depth == 32) composeRGBPixel(v % 256, (v * 3) % 256, x, &v);
            else v %= (1u << depth);
            pixSetPixel(pix, x, y, v);
        }
    return Image(pix, {300, 300});
}

// One kind of page and what its file must show. fileBits differs from depth where the writer
// stores another size: 4-bit pages go out at 8 bits and 32-bit pages at 24.
struct BmpCase {
    const char* name;
    int depth;
    bool colormap;
    int fileBits;
    // Palette entries named in the header; 0 for a 24-bit file, which has no palette.
    std::uint32_t colours;
    const char* identifyType;
    PageType readBack;  // the type decodeBmp gives
};

class BmpTest : public testing::TestWithParam<BmpCase> {};

TEST_P(BmpTest, WritesTheTypeOfThePage) {
    const BmpCase& c = GetParam();
    TempDir dir;
    Image image = makeImage(c.depth, c.colormap);
    const auto path = dir / "page.bmp";
    saveBmp(image, path);
    auto bytes = test::readBytes(path);
    // 14 bytes of file header and 40 of info header. The check is fatal because the reads below
    // index the vector unchecked.
    ASSERT_GE(bytes.size(), 54u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(u32(bytes, 2), bytes.size());
    EXPECT_EQ(u32(bytes, 18), 37u);
    // A positive height marks rows stored from the bottom up.
    EXPECT_EQ(u32(bytes, 22), 11u);
    EXPECT_EQ(bytes[28], c.fileBits);
    EXPECT_EQ(u32(bytes, 30), 0u);  // uncompressed
    EXPECT_EQ(u32(bytes, 46), c.colours);
    EXPECT_EQ(u32(bytes, 38), 11811u);  // 300 dpi in pixels per metre
    EXPECT_EQ(bytes, encodeBmp(image));

    std::string info = test::runCommand(std::string(KT_IDENTIFY) + " -format '%w %h %z %[type]' " + test::quoted(path));
    // %z counts bits per channel, so the 24-bit file reports 8.
    EXPECT_EQ(info, "37 11 " + std::to_string(c.fileBits == 24 ? 8 : c.fileBits == 1 ? 1 : 8) + " " + c.identifyType);

    // Read back by our reader, the type is the bitmap's and the pixels the page's.
    Image ours = Image::readFile(path);
    EXPECT_EQ(ours.type(), c.readBack);
    // The file holds whole pixels per metre, so the way back is not exact: 11811 * 0.0254 =
    // 299.9994.
    EXPECT_NEAR(ours.dpi().x, 300, 0.5);
    Pix* oursRgb = pixConvertTo32(ours.pix());

    // And by leptonica's.
    Pix* back = pixRead(path.c_str());
    ASSERT_NE(back, nullptr);
    // Page and file may differ in depth and palette, so the comparison is made on 32-bit colour.
    // pixClone only adds a reference, which lets the pixDestroy below suit both branches.
    Pix* expected = c.depth == 32 ? pixClone(image.pix()) : pixConvertTo32(image.pix());
    Pix* actual = pixConvertTo32(back);
    l_int32 same = 0;
    pixEqual(expected, actual, &same);
    EXPECT_TRUE(same);
    pixEqual(expected, oursRgb, &same);
    EXPECT_TRUE(same);
    pixDestroy(&oursRgb);
    pixDestroy(&back);
    pixDestroy(&expected);
    pixDestroy(&actual);
}

INSTANTIATE_TEST_SUITE_P(Types, BmpTest,
                         testing::Values(BmpCase{"bilevel", 1, false, 1, 2, "Bilevel", PageType::BlackWhite},
                                         BmpCase{"gray4", 4, false, 8, 256, "Grayscale", PageType::Gray8},
                                         BmpCase{"gray8", 8, false, 8, 256, "Grayscale", PageType::Gray8},
                                         BmpCase{"palette4", 4, true, 8, 256, "Palette", PageType::Palette8},
                                         BmpCase{"palette8", 8, true, 8, 256, "Palette", PageType::Palette8},
                                         BmpCase{"colour", 32, false, 24, 0, "TrueColor", PageType::Rgb24}),
                         [](const testing::TestParamInfo<BmpCase>& p) { return std::string(p.param.name); });

// In leptonica a 1 bit is black, but in the file index 1 is the white palette entry, so the bits
// are stored inverted.
TEST(BmpWriterTest, BilevelPaletteIsBlackThenWhite) {
    auto bytes = encodeBmp(test::linePage(8, 2, 0, 0, 7, 0, 1));  // top row black
    EXPECT_EQ(u32(bytes, 54), 0x00000000u);
    EXPECT_EQ(u32(bytes, 58), 0x00FFFFFFu);
    // The header gives the start of the pixels. A row of 8 pixels is one byte padded to four, so
    // rows + 4 is the second stored row.
    const std::size_t rows = u32(bytes, 10);
    EXPECT_EQ(bytes[rows], 0xFF);      // bottom row first: white
    EXPECT_EQ(bytes[rows + 4], 0x00);  // top row: black
}

TEST(BmpWriterTest, BitmapsAndTiffFilesReadBackAsImages) {
    TempDir dir;
    Image page = makeImage(1, false);
    saveBmp(page, dir / "page.bmp");
    Image back = Image::readFile(dir / "page.bmp");
    EXPECT_TRUE(test::samePixels(back, page));
    test::writeTiff(dir / "doc.tif", {test::FixturePage{}, test::FixturePage{}});
    EXPECT_EQ(Image::readFile(dir / "doc.tif").width(), 64);
    // Carries the right signature but has just 14 bytes, so the info header is absent.
    test::writeBytes(dir / "junk.bmp", {'B', 'M', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    for (const char* name : {"junk.bmp", "missing.bmp"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(Image::readFile(dir / name), ImagingError);
    }
}

// Covers a page without pixels and a folder that does not exist; neither may leave a file or
// folder behind.
TEST(BmpWriterTest, FailuresWriteNothing) {
    TempDir dir;
    EXPECT_THROW(saveBmp(Image(), dir / "empty.bmp"), ImagingError);
    try {
        saveBmp(makeImage(8, false), dir / "missing" / "x.bmp");
        ADD_FAILURE();
    } catch (const ImagingError& e) {
        EXPECT_EQ(e.code(), ErrorCode::FileNotFound);
    }
    EXPECT_TRUE(dir.entries().empty());
}

// ------------------------------------------------------------------ screen images

// 0x00RRGGBB words of a 37 x 11 screen image: white, with pure red, a dark
// green that is no palette colour, and black in bands.
std::vector<std::uint32_t> screenPixels() {
    std::vector<std::uint32_t> pixels(37 * 11, 0xFFFFFF);
    for (int x = 0; x < 37; ++x) {
        // Rows 2, 5 and 8 are sampled by ScreenBmpTest through fixed coordinates, so the bands and
        // those coordinates must change together.
        pixels[static_cast<std::size_t>(2 * 37 + x)] = 0xFF0000;
        pixels[static_cast<std::size_t>(5 * 37 + x)] = 0x107010;
        pixels[static_cast<std::size_t>(8 * 37 + x)] = 0x000000;
    }
    return pixels;
}

struct ScreenCase {
    int bits;
    const char* identified;  // identify's depth and class
    const char* red;    // the colour the red and the dark green rows become
    const char* green;
};

class ScreenBmpTest : public testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenBmpTest, WritesAtTheScreenDepthWithItsStandardPalette) {
    const ScreenCase& c = GetParam();
    TempDir dir;
    const auto pixels = screenPixels();
    // The second 37 is the distance between rows, counted in pixels rather than bytes.
    const auto bytes = encodeScreenBmp(pixels.data(), 37, 11, 37, c.bits);
    ASSERT_GE(bytes.size(), 54u);
    EXPECT_EQ(bytes[28], c.bits);
    const std::uint32_t entries = c.bits <= 8 ? 1u << c.bits : 0;
    // The pixels follow the palette of four-byte entries: at 54 + 1024 = 1078 for 8 bits, at 62
    // for 1 bit, and at 54 where there is no palette.
    EXPECT_EQ(u32(bytes, 10), 54 + 4 * entries);
    EXPECT_EQ(u32(bytes, 2), bytes.size());
    EXPECT_EQ(u32(bytes, 38), 0u);  // no resolution
    test::writeBytes(dir / "screen.bmp", bytes);
    // rfind with position 0 is a test for the beginning of the text, so whatever identify prints
    // after the class is ignored.
    EXPECT_EQ(test::runCommand(std::string(KT_IDENTIFY) + " -format '%w %h %z %r' " + test::quoted(dir / "screen.bmp"))
                  .rfind(std::string("37 11 ") + c.identified, 0),
              0u);
    // The colours as ImageMagick reads them back.
    EXPECT_EQ(test::runCommand(std::string(KT_IDENTIFY) + " -format '%[hex:p{3,0}] %[hex:p{3,2}] %[hex:p{36,5}] %[hex:p{0,8}]' " +
                               test::quoted(dir / "screen.bmp")),
              std::string("FFFFFF ") + c.red + " " + c.green + " 000000");
}

// At 8 bits the cube has steps of 0x33, so 0x70 goes to 0x66 and 0x10 to 0, which turns 107010
// into 006600. At 1 bit both colours end up black.
INSTANTIATE_TEST_SUITE_P(Depths, ScreenBmpTest,
                         testing::Values(ScreenCase{32, "8 DirectClass", "FF0000", "107010"},
                                         ScreenCase{24, "8 DirectClass", "FF0000", "107010"},
                                         ScreenCase{8, "8 PseudoClass", "FF0000", "006600"},  // the colour cube
                                         ScreenCase{4, "4 PseudoClass", "FF0000", "008000"},  // VGA
                                         ScreenCase{1, "1 PseudoClass", "000000", "000000"}),
                         [](const testing::TestParamInfo<ScreenCase>& p) { return std::to_string(p.param.bits) + "bits"; });

// Pages and screen images share the one file layout: where both can hold the
// same pixels (colour at 24 bits, black and white at 1 bit) the files are the same.
TEST(ScreenBmpTest, IsTheSameLayoutAsThePageWriter) {
    const auto pixels = screenPixels();
    Pix* colour = pixCreate(37, 11, 32);
    Pix* bilevel = pixCreate(37, 11, 1);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 37; ++x) {
            const std::uint32_t v = pixels[static_cast<std::size_t>(y * 37 + x)];
            // Leptonica keeps red in the top byte, so 0x00RRGGBB moves up by eight bits.
            pixSetPixel(colour, x, y, v << 8);
            pixSetPixel(bilevel, x, y, v == 0xFFFFFF ? 0 : 1);
        }
    // The page gets no resolution because the screen writer stores 0 there; a dpi value would make
    // the headers differ.
    EXPECT_EQ(encodeScreenBmp(pixels.data(), 37, 11, 37, 24), encodeBmp(Image(colour, {})));
    std::vector<std::uint32_t> blackWhite = pixels;
    for (auto& v : blackWhite) v = v == 0xFFFFFF ? 0xFFFFFF : 0;
    EXPECT_EQ(encodeScreenBmp(blackWhite.data(), 37, 11, 37, 1), encodeBmp(Image(bilevel, {})));
    // Rows further apart than their width, and what cannot be written.
    std::vector<std::uint32_t> padded(40 * 11, 0xFFFFFF);
    // Rows now start 40 words apart; the three extra words of each must not reach the file.
    for (int y = 0; y < 11; ++y)
        std::copy_n(pixels.begin() + y * 37, 37, padded.begin() + y * 40);
    EXPECT_EQ(encodeScreenBmp(padded.data(), 37, 11, 40, 32), encodeScreenBmp(pixels.data(), 37, 11, 37, 32));
    // Unsupported depths, an empty size and null pixels give an empty result instead of an
    // exception.
    for (int bits : {0, 2, 16, 64}) EXPECT_TRUE(encodeScreenBmp(pixels.data(), 37, 11, 37, bits).empty()) << bits;
    EXPECT_TRUE(encodeScreenBmp(pixels.data(), 0, 11, 37, 32).empty());
    EXPECT_TRUE(encodeScreenBmp(nullptr, 37, 11, 37, 32).empty());
}

}  // namespace
}  // namespace kt::imaging
