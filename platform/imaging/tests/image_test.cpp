// Geometry, scaling and conversion of pages, and the deskew of the page view
// end to end.

#include <gtest/gtest.h>

#include <cmath>

#include <leptonica/allheaders.h>

#include "fixtures.h"
#include "imaging/deskew.h"
#include "imaging/documentwriter.h"
#include "imaging/tiffdocument.h"

namespace kt::imaging {
namespace {

using test::TempDir;

// Builds small synthetic pages in memory and checks what rotating, cropping, scaling and
// converting them gives: size, depth, resolution and chosen pixels. Where two routes should give
// one result, both are run and compared with samePixels. Operations that must be refused are
// expected to throw ImagingError. The last test goes through files instead: it writes three pages,
// deskews the middle one, writes the document again and reads the result back, so its steps depend
// on their order.
Image grayPage(int w, int h) {
    Pix* pix = pixCreate(w, h, 8);
    // The values run from 0 to 199, so the pattern never holds 255, the white of an uncovered
    // area; pixel (30, 20) gets 70.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixSetPixel(pix, x, y, static_cast<l_uint32>((x + 2 * y) % 200));
    return Image(pix, {200, 200});
}

// Red follows the column and green the row, both wrapping at 256, while blue stays at 90. A
// pixel's colour therefore tells where it came from: (4, 0) is red 4, green 0, blue 90, which the
// display buffer test reads back.
Image colourPage(int w, int h) {
    Pix* pix = pixCreate(w, h, 32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            l_uint32 v = 0;
            composeRGBPixel(x % 256, y % 256, 90, &v);
            pixSetPixel(pix, x, y, v);
        }
    return Image(pix, {150, 150});
}

TEST(ImageTest, FreeRotationGivesTheBoundingBoxAndKeepsTheType) {
    struct Case {
        const char* name;
        Image image;
        int depth;
    };
    Case cases[] = {{"bilevel", test::linePage(300, 200, 0, 0, 299, 199, 3), 1},
                    {"gray", grayPage(300, 200), 8},
                    {"colour", colourPage(300, 200), 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The three angles cover a sine below zero, both values above zero, and both below zero;
        // hence the absolute values in the expected sizes.
        for (double degrees : {354.29, 30.0, -100.0}) {
            const double rad = degrees * M_PI / 180;
            Image turned = c.image.rotated(degrees);
            EXPECT_EQ(turned.depth(), c.depth);
            // At 30 degrees the width is 300 * 0.866 + 200 * 0.5 = 359.8, rounded to 360, and the
            // height is 300 * 0.5 + 200 * 0.866 = 323.2, rounded to 323.
            EXPECT_EQ(turned.width(), std::lround(300 * std::abs(std::cos(rad)) + 200 * std::abs(std::sin(rad))));
            EXPECT_EQ(turned.height(), std::lround(300 * std::abs(std::sin(rad)) + 200 * std::abs(std::cos(rad))));
            EXPECT_DOUBLE_EQ(turned.dpi().x, c.image.dpi().x);
        }
        // The uncovered corners are white.
        Image turned = c.image.rotated(20);
        l_uint32 corner = 0;
        pixGetPixel(turned.pix(), 0, 0, &corner);
        // White differs by depth: a 1-bit pixel is white at 0, a gray one at 255, and a 32-bit one
        // has its three colour bytes full and the lowest byte at 0.
        EXPECT_EQ(corner, c.depth == 1 ? 0u : c.depth == 8 ? 255u : 0xFFFFFF00u);
    }
}

// The deskew's rotate-and-cut straight off the canvas is the rotation's
// bounding box cut, pixel for pixel, for rectangles inside, across and
// beyond the box, on every working depth.
TEST(ImageTest, RotatedCroppedIsTheRotationCropped) {
    Pix* palette = pixCreate(120, 90, 4);
    PIXCMAP* cmap = pixcmapCreate(4);
    // The 16 entries run from (0, 255, 100) to (255, 0, 100) and fill the 4-bit map. None is
    // white, so the white fill has no index of its own on this page.
    for (int i = 0; i < 16; ++i) pixcmapAddColor(cmap, i * 17, 255 - i * 17, 100);
    pixSetColormap(palette, cmap);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x) pixSetPixel(palette, x, y, static_cast<l_uint32>((x / 7 + y / 5) % 16));
    struct Page {
        const char* name;
        Image image;
    };
    Page pages[] = {{"bilevel", test::linePage(300, 200, 10, 20, 290, 180, 5)},
                    {"gray", grayPage(300, 200)},
                    {"colour", colourPage(300, 200)},
                    {"palette", Image(palette, {200, 200})}};
    for (const Page& page : pages)
        for (double angle : {354.29, 7.5, -3.0, 0.002, 90.0, 180.0, 30.0})
            for (Rect rect : {Rect{15, 12, 300, 200}, Rect{-40, -30, 120, 90}, Rect{250, 150, 200, 200}, Rect{1, 1, 1, 1}}) {
                SCOPED_TRACE(std::string(page.name) + " " + std::to_string(angle) + " " + std::to_string(rect.left));
                // One call turns and cuts in a single pass, the other builds the whole turned page
                // first. Rectangles are left, top, width, height; those with negative corners or
                // reaching past the box also compare the fill, and 90 and 180 degrees compare the
                // quarter turns.
                Image direct = page.image.rotatedCropped(angle, rect, Rgb::white());
                Image stepwise = page.image.rotated(angle, Rgb::white()).cropped(rect, Rgb::white());
                EXPECT_TRUE(test::samePixels(direct, stepwise));
                EXPECT_EQ(direct.dpi().x, stepwise.dpi().x);
            }
    // A rectangle without width is refused by an exception, not answered with an empty image.
    EXPECT_THROW(pages[0].image.rotatedCropped(10, {0, 0, 0, 5}), ImagingError);
}

TEST(ImageTest, QuarterTurnsAreExact) {
    Image page = grayPage(40, 30);
    // Unequal resolutions show that a quarter turn swaps them: the 200 dpi of the height become
    // the 200 dpi of the new width.
    page.setDpi({100, 200});
    Image right = page.rotated(QuarterTurn::Cw90);
    ASSERT_EQ(right.width(), 30);
    ASSERT_EQ(right.height(), 40);
    EXPECT_DOUBLE_EQ(right.dpi().x, 200);
    // The top-left pixel goes to the top-right corner.
    l_uint32 a = 0, b = 0;
    pixGetPixel(page.pix(), 0, 0, &a);
    pixGetPixel(right.pix(), 29, 0, &b);
    EXPECT_EQ(a, b);
    // Positive degrees turn clockwise, so 90 and -270 must both match Cw90. The next checks chain
    // turns: two of 90 make 180, and 90 followed by 270 restores the page.
    EXPECT_TRUE(test::samePixels(page.rotated(90.0), right));
    EXPECT_TRUE(test::samePixels(page.rotated(-270.0), right));
    EXPECT_TRUE(test::samePixels(page.rotated(QuarterTurn::Cw180), right.rotated(QuarterTurn::Cw90)));
    EXPECT_TRUE(test::samePixels(right.rotated(QuarterTurn::Cw270), page));
}

TEST(ImageTest, CropGivesExactlyTheRectangleWithTheOutsideFilled) {
    Image page = test::linePage(100, 80, 0, 40, 99, 40, 1);
    // Columns 90 to 99 exist on the page, so the first 10 columns of the part are copied and the
    // other 30 are fill.
    Image part = page.cropped({90, 30, 40, 20});
    ASSERT_EQ(part.width(), 40);
    ASSERT_EQ(part.height(), 20);
    EXPECT_EQ(part.depth(), 1);
    l_uint32 inside = 0, outside = 0;
    pixGetPixel(part.pix(), 5, 10, &inside);   // page (95, 40): on the line
    pixGetPixel(part.pix(), 15, 10, &outside);  // page (105, 40): beyond the page
    EXPECT_EQ(inside, 1u);
    EXPECT_EQ(outside, 0u);
    // Pixel (0, 0) of this part is page position (-5, -5), outside the page. The variable starts
    // at 1, so the 0 expected below must come from the image.
    Image black = grayPage(10, 10).cropped({-5, -5, 10, 10}, Rgb::black());
    l_uint32 v = 1;
    pixGetPixel(black.pix(), 0, 0, &v);
    EXPECT_EQ(v, 0u);
    EXPECT_THROW(page.cropped({0, 0, 0, 5}), ImagingError);
}

TEST(ImageTest, ScalingForDisplayAndThumbnails) {
    Image page = test::linePage(2480, 3508, 100, 100, 2000, 3000, 8);
    Image small = page.scaled(0.1);
    EXPECT_EQ(small.depth(), 8);  // reduced bilevel pages become gray
    EXPECT_EQ(small.width(), 248);
    Image big = page.cropped({0, 0, 100, 100}).scaled(2);
    EXPECT_EQ(big.depth(), 1);
    EXPECT_EQ(big.width(), 200);
    // The height decides here: 160 / 3508 reduces the width of 2480 to about 113, well inside the
    // box. The colour page below shrinks by 0.1 to 64 x 48, limited by its width.
    Image thumb = page.fitted(160, 160);
    EXPECT_LE(thumb.width(), 160);
    EXPECT_EQ(thumb.height(), 160);
    Image colourThumb = colourPage(640, 480).fitted(64, 64);
    EXPECT_EQ(colourThumb.width(), 64);
    EXPECT_EQ(colourThumb.height(), 48);
    EXPECT_EQ(colourThumb.depth(), 32);
}

TEST(ImageTest, ConversionsAndDisplayBuffers) {
    Image gray = grayPage(20, 10);
    for (PageType type : {PageType::BlackWhite, PageType::Gray4, PageType::Gray8, PageType::Palette4, PageType::Palette8,
                          PageType::Rgb24}) {
        Image converted = gray.convertedTo(type);
        EXPECT_EQ(converted.type(), type);
        EXPECT_EQ(converted.width(), 20);
    }
    // A 1-bit page is expanded to a byte per pixel with the sense turned round: ink, stored as 1,
    // becomes 0, and paper becomes 255.
    PixelBuffer buffer = test::linePage(10, 10, 0, 0, 9, 0, 1).toBuffer();
    EXPECT_EQ(buffer.format, PixelBuffer::Format::Gray8);
    EXPECT_EQ(buffer.bytes[0], 0);                           // black line on top
    EXPECT_EQ(buffer.bytes[5 * buffer.stride + 5], 255);     // white below
    PixelBuffer rgb = colourPage(5, 5).toBuffer();
    EXPECT_EQ(rgb.format, PixelBuffer::Format::Rgb888);
    // Pixels take three bytes in the order red, green, blue, so pixel (4, 0) starts at byte 12 and
    // its blue is byte 14.
    EXPECT_EQ(rgb.bytes[3 * 4 + 0], 4);  // red of (4, 0)
    EXPECT_EQ(rgb.bytes[3 * 4 + 2], 90);
}

TEST(ImageTest, OperationsBeyondTheMemoryCapFail) {
    ImagingLimits small;
    // The cap is 262144 bytes. The 600 x 400 gray page needs 240000 and fits, but the results do
    // not: the turn gives about 660 x 498 = 328680 bytes, the crop 4000000 and the enlargement
    // 3840000.
    small.maxAllocBytes = 256 * 1024;
    Image page = grayPage(600, 400);
    // The unary plus turns each lambda into a plain function pointer. Without it the three would
    // have different types and could not share one braced list.
    for (auto operation : {+[](const Image& p, const ImagingLimits& l) { return p.rotated(10, Rgb::white(), l); },
                           +[](const Image& p, const ImagingLimits& l) { return p.cropped({0, 0, 2000, 2000}, Rgb::white(), l); },
                           +[](const Image& p, const ImagingLimits& l) { return p.scaled(4, l); }}) {
        try {
            operation(page, small);
            ADD_FAILURE();
        } catch (const ImagingError& e) {
            EXPECT_EQ(e.code(), ErrorCode::TooLarge);
        }
    }
}

// The deskew of the page view: the user draws a line along a skewed text line,
// the control computes the angle and the centred rectangle with its own
// constants, and the page is rotated, cut and written back into the document.
TEST(DeskewTest, StraightensTheExamplePageAndKeepsItsSize) {
    const double pi = 3.1415926;
    const int x1 = 100, y1 = 200, x2 = 300, y2 = 220;
    // The drawn line falls 20 rows over 200 columns, and atan(0.1) is 5.71 degrees. Turning
    // clockwise by 360 - 5.71 levels it.
    const double theta = std::atan(static_cast<double>(y2 - y1) / (x2 - x1)) * 180 / pi;
    const double angle = 360 - theta;
    EXPECT_NEAR(theta, 5.71, 0.005);
    EXPECT_NEAR(angle, 354.29, 0.005);

    // A4 at 300 dpi with a text line of the drawn slope across the page.
    const int w = 2480, h = 3508;
    TempDir dir;
    const auto path = dir / "doc.tif";
    {
        DocumentWriter writer;
        writer.addImage(test::linePage(w, h, 300, 300, 2000, 1000, 4));
        // This is the page to be straightened; its line has the drawn slope, 200 rows over 2000
        // columns. The pages before and after it are there to be carried over unchanged.
        writer.addImage(test::linePage(w, h, x1, y1, x1 + 2000, y1 + 200, 6));
        writer.addImage(test::linePage(w, h, 100, 3000, 2300, 3000, 4));
        writer.write(path);
    }
    auto document = TiffDocument::open(path);
    Image page = document->decode(1);
    // The two bands lie 1800 columns apart, which at a slope of 0.1 makes about 180 rows, so the
    // page is plainly skewed before the deskew.
    ASSERT_GT(std::abs(test::inkRow(page, 150, 250) - test::inkRow(page, 1950, 2050)), 150);

    const double alpha = std::atan(static_cast<double>(h) / w) * 180 / pi;
    const double phi = angle >= 360 ? angle - 360 : 360 - angle;
    const double d = std::sqrt(static_cast<double>(w) * w + static_cast<double>(h) * h);
    // Half the diagonal times the cosine is half the turned page's bounding box; taking off half
    // the page size centres the cut. With alpha 54.74 and phi 5.71 the box is about 2817 x 3737,
    // which puts the corner at (168, 115).
    const Rect crop{static_cast<int>(std::lround(d / 2 * std::cos((alpha - phi) * pi / 180) - w / 2.0)),
                    static_cast<int>(std::lround(d / 2 * std::cos((90 - alpha - phi) * pi / 180) - h / 2.0)), w, h};

    Image straight = deskew(page, angle, crop, Rgb::fromOleColor(0xFFFFFF));
    EXPECT_EQ(straight.width(), w);
    EXPECT_EQ(straight.height(), h);
    EXPECT_EQ(straight.depth(), 1);

    DocumentWriter writer;
    writer.addPages(document, 0);
    writer.addImage(std::move(straight));
    writer.addPages(document, 2);
    // The result goes to a second file, because the first one is still the source of pages 0 and 2
    // and is compared with the result below.
    writer.write(dir / "deskewed.tif");

    auto result = TiffDocument::open(dir / "deskewed.tif");
    ASSERT_EQ(result->pageCount(), 3);
    EXPECT_EQ(result->page(1).width, static_cast<std::uint32_t>(w));
    EXPECT_EQ(result->page(1).height, static_cast<std::uint32_t>(h));
    EXPECT_EQ(result->page(1).compression, COMPRESSION_CCITTFAX4);
    // Equal stored strips show that the neighbouring pages were passed on as they were, without
    // being decoded and compressed again.
    EXPECT_EQ(test::rawStrips(dir / "deskewed.tif", 0), test::rawStrips(path, 0));
    EXPECT_EQ(test::rawStrips(dir / "deskewed.tif", 2), test::rawStrips(path, 2));
    // The text line is level now: both of its ends lie on the same row.
    Image level = result->decode(1);
    // After the turn about the centre the line lies near row 321 and ends near column 1961, so
    // both bands meet it.
    const double left = test::inkRow(level, 400, 500), right = test::inkRow(level, 1800, 1900);
    ASSERT_FALSE(std::isnan(left));
    ASSERT_FALSE(std::isnan(right));
    EXPECT_NEAR(left, right, 2.0);
}

}  // namespace
}  // namespace kt::imaging
