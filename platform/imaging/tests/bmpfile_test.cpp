// Uncompressed bitmaps in the page's own type.

#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include "fixtures.h"
#include "imaging/bmpfile.h"

namespace kt::imaging {
namespace {

using test::TempDir;

std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

Image makeImage(int depth, bool colormap) {
    Pix* pix = pixCreate(37, 11, depth);
    if (colormap) {
        PIXCMAP* cmap = pixcmapCreate(depth);
        for (int i = 0; i < (1 << depth); ++i) pixcmapAddColor(cmap, i * 255 / ((1 << depth) - 1), 40, 255 - i);
        pixSetColormap(pix, cmap);
    }
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 37; ++x) {
            l_uint32 v = static_cast<l_uint32>(x * 7 + y * 13);
            if (depth == 32) composeRGBPixel(v % 256, (v * 3) % 256, x, &v);
            else v %= (1u << depth);
            pixSetPixel(pix, x, y, v);
        }
    return Image(pix, {300, 300});
}

struct BmpCase {
    const char* name;
    int depth;
    bool colormap;
    int fileBits;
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
    ASSERT_GE(bytes.size(), 54u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(u32(bytes, 2), bytes.size());
    EXPECT_EQ(u32(bytes, 18), 37u);
    EXPECT_EQ(u32(bytes, 22), 11u);
    EXPECT_EQ(bytes[28], c.fileBits);
    EXPECT_EQ(u32(bytes, 30), 0u);  // uncompressed
    EXPECT_EQ(u32(bytes, 46), c.colours);
    EXPECT_EQ(u32(bytes, 38), 11811u);  // 300 dpi in pixels per metre
    EXPECT_EQ(bytes, encodeBmp(image));

    std::string info = test::runCommand(std::string(KT_IDENTIFY) + " -format '%w %h %z %[type]' " + test::quoted(path));
    EXPECT_EQ(info, "37 11 " + std::to_string(c.fileBits == 24 ? 8 : c.fileBits == 1 ? 1 : 8) + " " + c.identifyType);

    // Read back by our reader, the type is the bitmap's and the pixels the page's.
    Image ours = Image::readFile(path);
    EXPECT_EQ(ours.type(), c.readBack);
    EXPECT_NEAR(ours.dpi().x, 300, 0.5);
    Pix* oursRgb = pixConvertTo32(ours.pix());

    // And by leptonica's.
    Pix* back = pixRead(path.c_str());
    ASSERT_NE(back, nullptr);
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

TEST(BmpWriterTest, BilevelPaletteIsBlackThenWhite) {
    auto bytes = encodeBmp(test::linePage(8, 2, 0, 0, 7, 0, 1));  // top row black
    EXPECT_EQ(u32(bytes, 54), 0x00000000u);
    EXPECT_EQ(u32(bytes, 58), 0x00FFFFFFu);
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
    test::writeBytes(dir / "junk.bmp", {'B', 'M', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    for (const char* name : {"junk.bmp", "missing.bmp"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(Image::readFile(dir / name), ImagingError);
    }
}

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

}  // namespace
}  // namespace kt::imaging
