// The headless painter: rectangles, frames, round-pen lines and stretched images,
// checked pixel by pixel.
#include <gtest/gtest.h>

#include "platform/forms/softwarepainter.h"

namespace kt::forms::testing {
namespace {

// Draws on small in-memory images with SoftwarePainter and checks the result by reading single
// pixels and by counting those of one colour. Counts catch stray pixels that spot checks miss, so
// an image is refilled with white before a new shape is counted.
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kRed = 0xFFFF0000;  // as a pixel
// Pixels hold red in the third byte from the right, OLE colours in the lowest, so the same red
// needs two constants.
constexpr Color kRedColor = 0x0000FF;       // as OLE_COLOR

// Compares all 32 bits, so a pixel with the right colour but another alpha doesn't count.
int count(const Image& img, std::uint32_t argb) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixel(x, y) == argb;
    return n;
}

TEST(SoftwarePainter, ColoursResolveLikeTheSystem) {
    EXPECT_EQ(toArgb(kRedColor), kRed);
    EXPECT_EQ(toArgb(SystemColor::ButtonFace), 0xFFD4D0C8u);
    EXPECT_EQ(toArgb(SystemColor::WindowBackground), kWhite);
    EXPECT_EQ(fromArgb(0xFF123456u), rgb(0x12, 0x34, 0x56));
}

TEST(SoftwarePainter, FillsAndFramesClipToTheImage) {
    Image img(10, 8, kWhite);
    SoftwarePainter p(img);
    p.fillRect({-5, -5, 8, 7}, kRedColor);  // the part inside is 3 × 2
    EXPECT_EQ(count(img, kRed), 6);
    img.fill(kWhite);
    // Two rows of 6 and two columns of 5 - 2 = 3 make 18; the corners belong to the rows. The last
    // pixel inside is 1 + 6 - 1, 1 + 5 - 1 = 6,5.
    p.drawRect({1, 1, 6, 5}, kRedColor);
    EXPECT_EQ(count(img, kRed), 2 * 6 + 2 * 3);
    EXPECT_EQ(img.pixel(3, 3), kWhite);
    EXPECT_EQ(img.pixel(6, 5), kRed);
}

TEST(SoftwarePainter, LinesHaveThePensWidthAndIncludeBothEnds) {
    Image img(40, 20, kWhite);
    SoftwarePainter p(img);
    p.drawLine({5, 10}, {30, 10}, kRedColor, 1);
    EXPECT_EQ(count(img, kRed), 26);
    img.fill(kWhite);
    p.drawLine({5, 10}, {30, 10}, kRedColor, 3);
    for (int x = 5; x <= 30; ++x)
        for (int y = 9; y <= 11; ++y)
            EXPECT_EQ(img.pixel(x, y), kRed) << x << "," << y;
    EXPECT_EQ(img.pixel(15, 8), kWhite);
    EXPECT_EQ(img.pixel(15, 12), kWhite);
    img.fill(kWhite);
    // Each leg has 11 pixels and they share the corner, so 21 and not 22.
    p.drawPolyline({{2, 2}, {2, 12}, {12, 12}}, kRedColor, 1);
    EXPECT_EQ(count(img, kRed), 21);
    p.drawPolyline({{30, 2}}, kRedColor, 5);  // one point draws nothing
    EXPECT_EQ(count(img, kRed), 21);
}

TEST(SoftwarePainter, ImagesStretchAndBlend) {
    Image src(2, 2, kWhite);
    src.setPixel(1, 0, kRed);
    src.setPixel(0, 1, 0x00000000);  // transparent
    Image img(8, 8, 0xFF00FF00);
    SoftwarePainter p(img);
    // Each source pixel becomes a 2 × 2 block: the red one covers x 4 to 5 and y 2 to 3, the
    // transparent one leaves the green at x 2 to 3 and y 4 to 5.
    p.drawImage({2, 2, 4, 4}, src);
    EXPECT_EQ(img.pixel(2, 2), kWhite);
    EXPECT_EQ(img.pixel(5, 3), kRed);
    EXPECT_EQ(img.pixel(2, 5), 0xFF00FF00u);
    EXPECT_EQ(img.pixel(1, 1), 0xFF00FF00u);
    EXPECT_EQ(count(img, kRed), 4);
    p.drawText({0, 0, 8, 8}, "签名", Font{}, 0);
    ASSERT_EQ(p.texts().size(), 1u);
    EXPECT_EQ(p.texts()[0].text, "签名");
}

}  // namespace
}  // namespace kt::forms::testing
