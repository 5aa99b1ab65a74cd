/*
 * Checks decoding, byte preservation, size conversion, drawing and file loading on pictures the
 * tests build for themselves. sampleImage supplies known pixels, which encode has Qt write in a
 * given format and makeGif writes by hand. One parameterised test takes each format through
 * loading and reloading; the remaining tests cover bad input, HIMETRIC rounding, stretching,
 * transparency and files on disk.
 */
#include "platform/picture/picture.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace kt::picture {
namespace {

// A 6 × 4 test image: left half red, right half blue, with one green pixel at (1, 1).
QImage sampleImage() {
    QImage img(6, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) img.setPixel(x, y, x < 3 ? 0xFFFF0000 : 0xFF0000FF);
    }
    // The pixel lies off centre, so a decode that was flipped would move it: upside down it would
    // land at (1, 2), mirrored at (4, 1).
    img.setPixel(1, 1, 0xFF00FF00);
    return img;
}

std::string encode(const QImage& img, const char* format) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_TRUE(img.save(&buffer, format)) << format;
    return data.toStdString();
}

// Qt reads GIF but cannot write it, so the test writes its own: a global palette of
// four colours and LZW data that sends a clear code before every second pixel, so
// the code width stays at three bits.
std::string makeGif(const QImage& img) {
    // The position in this array is the colour index written to the file. White is not in the
    // sample image; it fills the table up to the four entries the header announces.
    const std::array<QRgb, 4> palette = {0xFFFF0000, 0xFF0000FF, 0xFF00FF00, 0xFFFFFFFF};
    // GIF stores numbers low byte first, so a width of 6 becomes 06 00.
    auto le16 = [](std::string& s, int v) { s += char(v & 0xFF); s += char((v >> 8) & 0xFF); };
    std::string g = "GIF89a";
    le16(g, img.width());
    le16(g, img.height());
    g += char(0x91);  // global table of 2^(1+1) entries, 2 bits of colour resolution
    g += '\0';
    g += '\0';
    for (QRgb c : palette) { g += char(qRed(c)); g += char(qGreen(c)); g += char(qBlue(c)); }
    g += ',';
    le16(g, 0);
    le16(g, 0);
    le16(g, img.width());
    le16(g, img.height());
    // No flags: the image has no colour table of its own and is not interlaced.
    g += '\0';
    // With two bits per index, 4 is the clear code, 5 the end code, and codes start out three bits
    // wide.
    g += char(2);  // minimum code size
    std::string packed;
    std::uint32_t acc = 0;
    int bits = 0;
    // Codes are packed from the lowest bit up. The sample starts with codes 4, 0, 0, which make
    // nine bits: the byte 0x04 goes out and one bit waits in acc.
    auto putCode = [&](int code) {
        acc |= std::uint32_t(code) << bits;
        bits += 3;
        while (bits >= 8) { packed += char(acc & 0xFF); acc >>= 8; bits -= 8; }
    };
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x, ++n) {
            // After a clear the first index adds no table entry and the second adds code 6.
            // Clearing again here keeps the table from reaching 8, where codes would become four
            // bits wide.
            if (n % 2 == 0) putCode(4);
            int index = 0;
            // The palette entries are opaque, so alpha is forced on before comparing. A colour
            // missing from the palette ends up as index 0, red.
            for (int i = 0; i < 4; ++i) if (palette[i] == (img.pixel(x, y) | 0xFF000000)) index = i;
            putCode(index);
        }
    }
    putCode(5);
    // Flushes the last partial byte. The 6 × 4 sample has 24 pixels, 12 clears and one end code:
    // 37 codes or 111 bits, so 13 full bytes and 7 bits left over.
    if (bits > 0) packed += char(acc & 0xFF);
    // The data goes out in blocks led by a single length byte, hence at most 255 bytes each; the
    // zero length after the loop ends the list.
    for (std::size_t i = 0; i < packed.size(); i += 255) {
        std::string block = packed.substr(i, 255);
        g += char(block.size());
        g += block;
    }
    g += '\0';
    g += ';';
    return g;
}

struct FormatCase {
    // Serves both as the format name for Qt's writer and as the test name suffix, so it must stay
    // alphanumeric.
    const char* name;
    PictureFormat format;
    bool lossless;
};

class PictureFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PictureFormats, LoadsFromBytesAndKeepsThemExactly) {
    const FormatCase& c = GetParam();
    const QImage src = sampleImage();
    const std::string bytes = c.format == PictureFormat::Gif ? makeGif(src) : encode(src, c.name);
    ASSERT_FALSE(bytes.empty());

    Picture p = Picture::fromBytes(bytes);
    ASSERT_FALSE(p.isNull()) << c.name;
    EXPECT_EQ(p.format(), c.format);
    EXPECT_EQ(p.width(), 6);
    EXPECT_EQ(p.height(), 4);
    EXPECT_EQ(p.bytes(), bytes);
    EXPECT_EQ(p.image().format(), QImage::Format_ARGB32);
    if (c.lossless) {
        EXPECT_EQ(p.image().pixel(0, 0), 0xFFFF0000u);
        EXPECT_EQ(p.image().pixel(5, 3), 0xFF0000FFu);
        EXPECT_EQ(p.image().pixel(1, 1), 0xFF00FF00u);
    } else {
        // JPEG blurs colours; the halves must still be told apart.
        EXPECT_GT(qRed(p.image().pixel(0, 3)), 180);
        EXPECT_GT(qBlue(p.image().pixel(5, 0)), 180);
    }

    // A copy made by saving and loading again is the same file and picture.
    Picture copy = Picture::fromBytes(p.bytes());
    EXPECT_EQ(copy.bytes(), bytes);
    // This holds for JPEG too, because the same bytes are decoded twice and no pixels are encoded
    // again.
    EXPECT_EQ(copy.image(), p.image());
}

INSTANTIATE_TEST_SUITE_P(All, PictureFormats,
                         ::testing::Values(FormatCase{"BMP", PictureFormat::Bmp, true},
                                           FormatCase{"JPG", PictureFormat::Jpeg, false},
                                           FormatCase{"ICO", PictureFormat::Ico, true},
                                           FormatCase{"PNG", PictureFormat::Png, true},
                                           FormatCase{"GIF", PictureFormat::Gif, true}),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST(Picture, BadBytesGiveANullPicture) {
    const std::string bmp = encode(sampleImage(), "BMP");
    const std::string png = encode(sampleImage(), "PNG");
    const std::string jpg = encode(sampleImage(), "JPG");
    // The first two inputs match no signature and stop at sniffFormat; the others pass it and have
    // to fail inside the Qt reader.
    const std::string cases[] = {
        "",
        "hello, world",
        "BM",
        bmp.substr(0, 20),                       // file header and part of the info header
        std::string("BM") + std::string(60, '\xFF'),
        png.substr(0, png.size() / 2),
        jpg.substr(0, 4),
        std::string("\0\0\1\0\1\0", 6) + std::string(16, '\x7F'),  // icon directory pointing nowhere
        std::string("GIF89a\xFF\xFF\xFF\xFF", 10),                  // a huge screen and nothing else
    };
    for (const std::string& b : cases) {
        Picture p = Picture::fromBytes(b);
        EXPECT_TRUE(p.isNull()) << "input of " << b.size() << " bytes";
        EXPECT_EQ(p.format(), PictureFormat::None);
        EXPECT_EQ(p.width(), 0);
        EXPECT_EQ(p.height(), 0);
        EXPECT_TRUE(p.bytes().empty());
        EXPECT_EQ(p.himetricSize(), QSize(0, 0));
    }
}

TEST(Picture, HimetricSizeFollowsTheDisplayResolution) {
    // The pixels are left unset, as only the size matters here.
    Picture p = Picture::fromBytes(encode(QImage(100, 37, QImage::Format_RGB32), "BMP"));
    ASSERT_FALSE(p.isNull());
    EXPECT_EQ(p.himetricSize(), QSize(2646, 979));            // 96 dpi
    // At 120 dpi, 100 pixels are 2116.67 units and 37 pixels are 783.17, so one rounds up and the
    // other down.
    EXPECT_EQ(p.himetricSize(120, 120), QSize(2117, 783));
    // The round trip through HIMETRIC gives the pixel size back.
    EXPECT_EQ(Picture::himetricToPixels(2646, 96), 100);
    EXPECT_EQ(Picture::himetricToPixels(979, 96), 37);
    EXPECT_EQ(Picture::himetricToPixels(2117, 120), 100);
}

TEST(Picture, RendersStretchedIntoTheTargetRectangle) {
    Picture p = Picture::fromBytes(encode(sampleImage(), "PNG"));
    ASSERT_FALSE(p.isNull());
    QImage canvas(40, 30, QImage::Format_ARGB32);
    canvas.fill(0xFFFFFFFF);
    p.render(canvas, QRect(10, 10, 24, 16));  // four times the picture's size
    EXPECT_EQ(canvas.pixel(9, 9), 0xFFFFFFFFu);     // outside stays white
    // The target covers 10 to 33 across and 10 to 25 down, so this is the first pixel beyond its
    // far corner.
    EXPECT_EQ(canvas.pixel(34, 26), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.pixel(10, 10), 0xFFFF0000u);   // red half
    EXPECT_EQ(canvas.pixel(33, 25), 0xFF0000FFu);   // blue half
    EXPECT_EQ(canvas.pixel(10 + 4, 10 + 4), 0xFF00FF00u);  // the green pixel became 4 × 4
    // Source pixel (1, 1) covers 14 to 17 in both directions; 18 already belongs to (2, 2), which
    // is red. Smoothing would blur this edge.
    EXPECT_EQ(canvas.pixel(10 + 7, 10 + 7), 0xFF00FF00u);
    EXPECT_EQ(canvas.pixel(10 + 8, 10 + 8), 0xFFFF0000u);

    // A null picture and an empty rectangle draw nothing.
    QImage before = canvas;
    Picture().render(canvas, QRect(0, 0, 40, 30));
    p.render(canvas, QRect(0, 0, 0, 10));
    EXPECT_EQ(canvas, before);
}

TEST(Picture, TransparentPixelsStayTransparent) {
    QImage src(2, 1, QImage::Format_ARGB32);
    src.setPixel(0, 0, 0x00000000);
    src.setPixel(1, 0, 0xFF000000);
    Picture p = Picture::fromBytes(encode(src, "PNG"));
    ASSERT_FALSE(p.isNull());
    QImage canvas(2, 1, QImage::Format_ARGB32);
    // Red differs from both source pixels, so it shows through only where nothing was painted.
    canvas.fill(0xFFFF0000);
    QPainter painter(&canvas);
    p.render(painter, QRectF(0, 0, 2, 1));
    // Ends painting before the canvas is read.
    painter.end();
    EXPECT_EQ(canvas.pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(canvas.pixel(1, 0), 0xFF000000u);
}

TEST(Picture, LoadsFilesAndReportsTheirLength) {
    // The process id keeps test runs at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("kt_picture_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string jpg = encode(sampleImage(), "JPG");
    auto write = [&](const char* name, const std::string& bytes) {
        // The temporary stream is destroyed at the end of this statement, so the file is flushed
        // and closed before its path is returned.
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return dir / name;
    };

    PictureFile good = loadPictureFile(write("seal.jpg", jpg));
    EXPECT_EQ(good.length, std::int64_t(jpg.size()));
    EXPECT_FALSE(good.picture.isNull());
    EXPECT_EQ(good.picture.bytes(), jpg);

    // The leading BM passes the signature test, so the failure comes from decoding, and the length
    // is still reported.
    PictureFile junk = loadPictureFile(write("junk.bmp", "BMnot really"));
    EXPECT_EQ(junk.length, 12);
    EXPECT_TRUE(junk.picture.isNull());

    EXPECT_EQ(loadPictureFile(dir / "missing.gif").length, -1);
    // A folder exists but cannot be read as a file, so it reports -1 just as a missing file does.
    EXPECT_EQ(loadPictureFile(dir).length, -1);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kt::picture
