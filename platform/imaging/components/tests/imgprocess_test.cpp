// The image-processing component driven by dispatch id: the deskew of the page
// view end to end, the area cut, and its failures.

#include <cmath>
#include <limits>

#include <leptonica/allheaders.h>

#include "componentstest.h"
#include "fixtures.h"
#include "guids.h"
#include "imaging/documentwriter.h"
#include "imaging/tiffdocument.h"

namespace kt::imaging::test {
namespace {

// kPage counts from 0, unlike the page arguments of the admin control. kRotate, kCrop, kFindSkew
// and kSaveAreaAsBmp work on the page it selects.
constexpr DispId kOpen = 1, kPageCount = 2, kPage = 3, kRotate = 4, kCrop = 5, kSaveAs = 6, kWidth = 7, kHeight = 8,
                 kSaveAreaAsBmp = 9, kStatus = 10, kImageType = 12, kFindSkew = 13;

class ImgProcessTest : public ComponentsTest {
protected:
    void SetUp() override {
        ComponentsTest::SetUp();
        // The object is created from its class id in text form, where the admin test uses a
        // program id.
        proc = createObject(components::kClsidImgProcess.toString());
    }
    std::int16_t status() { return get(proc, kStatus).i2(); }

    Ref<Dispatch> proc;
};

// RotatePage steps 1, 2 and 5 to 7 with the example line from (100, 200) to
// (300, 220) on page 2 of an A4 document.
TEST_F(ImgProcessTest, DeskewsTheExamplePageEndToEnd) {
    // A4 at 300 dots per inch: 210 mm is about 2480 pixels and 297 mm about 3508.
    const int w = 2480, h = 3508;
    {
        DocumentWriter writer;
        writer.addImage(linePage(w, h, 200, 500, 2000, 500, 4));
        // The slope is 200 / 2000 = 0.1, the same as 20 / 200 of the drawn line, so the angle
        // computed from that line must level this one.
        writer.addImage(linePage(w, h, 100, 200, 2100, 400, 6));  // a text line of the drawn slope
        writer.addImage(linePage(w, h, 300, 3000, 2000, 3100, 4));
        writer.write(work / "~KT0001.tif");
    }
    const double pi = 3.1415926;
    // The arctangent of 0.1 is about 5.71 degrees. The line falls to the right and rotation is
    // clockwise, so the page is turned by 360 - 5.71 = 354.29.
    const double theta = std::atan((220.0 - 200) / (300.0 - 100)) * 180 / pi;
    const double angle = 360 - theta;
    // The page's diagonal d rises at alpha, about 54.74 degrees. Turning the page by phi swings
    // the diagonals, and their projections give the width and height of the bounding box.
    const double alpha = std::atan(static_cast<double>(h) / w) * 180 / pi;
    const double phi = angle >= 360 ? angle - 360 : 360 - angle;
    const double d = std::sqrt(static_cast<double>(w) * w + static_cast<double>(h) * h);
    // These are the margins that centre a rectangle of the old size in the rotated page. The box
    // is about 2817 by 3737, so left is (2817 - 2480) / 2, about 168, and top is (3737 - 3508) /
    // 2, about 115.
    const auto left = static_cast<std::int32_t>(std::lround(d / 2 * std::cos((alpha - phi) * pi / 180) - w / 2.0));
    const auto top = static_cast<std::int32_t>(std::lround(d / 2 * std::cos((90 - alpha - phi) * pi / 180) - h / 2.0));
    EXPECT_NEAR(angle, 354.29, 0.005);

    call(proc, kOpen, {Variant("C:\\work\\~KT0001.tif")});
    EXPECT_EQ(get(proc, kPageCount).i4(), 3);
    // Index 1 is the second page, the one with the sloping line.
    put(proc, kPage, Variant(std::int16_t(1)));
    EXPECT_EQ(get(proc, kImageType).i4(), 1);
    // The fill is white, so the corners that the turned page does not cover add no ink.
    call(proc, kRotate, {Variant(angle), Variant(std::int32_t(0xFFFFFF))});
    // The rotated page is the bounding box the control's rectangle is centred in.
    EXPECT_NEAR(get(proc, kWidth).i4(), d * std::cos((alpha - phi) * pi / 180), 1.0);
    EXPECT_NEAR(get(proc, kHeight).i4(), d * std::cos((90 - alpha - phi) * pi / 180), 1.0);
    // The rectangle is in the coordinates of the rotated page, so the cut has to follow the
    // rotation.
    call(proc, kCrop, {Variant(left), Variant(top), Variant(std::int32_t(w)), Variant(std::int32_t(h))});
    // With no second argument the unselected pages come from the opened file.
    call(proc, kSaveAs, {Variant("C:\\work\\~KT0002.tif")});
    EXPECT_EQ(status(), 0);

    auto result = TiffDocument::open(work / "~KT0002.tif");
    ASSERT_EQ(result->pageCount(), 3);
    EXPECT_EQ(result->page(1).width, static_cast<std::uint32_t>(w));
    EXPECT_EQ(result->page(1).height, static_cast<std::uint32_t>(h));
    EXPECT_EQ(result->page(1).type, PageType::BlackWhite);
    // The pages not worked on are carried over with their compressed data unchanged.
    EXPECT_EQ(rawStrips(work / "~KT0002.tif", 0), rawStrips(work / "~KT0001.tif", 0));
    EXPECT_EQ(rawStrips(work / "~KT0002.tif", 2), rawStrips(work / "~KT0001.tif", 2));
    Image level = result->decode(1);
    // The line is compared near its left and right ends. Left at a slope of 0.1, it would differ
    // by about 140 rows over these 1400 columns.
    EXPECT_NEAR(test::inkRow(level, 400, 500), test::inkRow(level, 1800, 1900), 2.0);
}

// Lines of dashes like words, falling to the right by `degrees` (clockwise as seen).
Image textLines(double degrees) {
    Pix* pix = pixCreate(1600, 1200, 1);
    // Rows are counted downwards, so a positive slope makes the lines fall to the right.
    const double slope = std::tan(degrees * 3.14159265358979 / 180);
    // The spacing keeps the dashes inside the picture at the angles used. The last row starts from
    // 990, and at 2.5 degrees its last dash ends at about 990 + 62 = 1052, below the height of
    // 1200.
    for (int y = 150; y < 1000; y += 60)
        for (int x = 100; x < 1400; x += 90) {
            const int y0 = y + static_cast<int>(std::lround(x * slope));
            // Each dash follows the slope itself, so a row is a straight broken line and not a
            // staircase. Dashes are 70 long at a step of 90, which leaves gaps like those between
            // words.
            pixRenderLine(pix, x, y0, x + 70, y0 + static_cast<int>(std::lround(70 * slope)), 12, L_SET_PIXELS);
        }
    return Image(pix, {300, 300});
}

TEST_F(ImgProcessTest, FindsTheSkewOfTheTextLines) {
    {
        DocumentWriter writer;
        writer.addImage(textLines(0));
        writer.addImage(textLines(2.5));
        writer.addImage(textLines(-1.5));
        writer.write(work / "skew.tif");
    }
    call(proc, kOpen, {Variant("C:\\work\\skew.tif")});
    for (const auto& [page, degrees] : {std::pair{0, 0.0}, {1, 2.5}, {2, -1.5}}) {
        put(proc, kPage, Variant(std::int32_t(page)));
        // The result is the skew and not the correction: it is positive for lines that fall to the
        // right, as in textLines. The page is selected first because the call takes no page
        // argument.
        EXPECT_NEAR(call(proc, kFindSkew).r8(), degrees, 0.15) << "page " << page;
        EXPECT_EQ(status(), 0);
    }
}

TEST_F(ImgProcessTest, TakesTheOtherPagesFromTheWorkingDocument) {
    // Every fourth deskew starts from the backup copy; the other pages still
    // come from the working document.
    std::vector<FixturePage> working(3), backup(3);
    for (int i = 0; i < 3; ++i) {
        // The seeds differ between the two files, so equal strips show which file a page was taken
        // from.
        working[static_cast<std::size_t>(i)].seed = i;
        backup[static_cast<std::size_t>(i)].seed = 10 + i;
        backup[static_cast<std::size_t>(i)].width = 80;
    }
    writeTiff(work / "~KT0001.tif", working);
    writeTiff(work / "~Kt0009.tif", backup);
    call(proc, kOpen, {Variant("C:\\work\\~Kt0009.tif")});
    put(proc, kPage, Variant(std::int32_t(2)));
    call(proc, kRotate, {Variant(3.0), Variant(std::int32_t(0xFFFFFF))});
    call(proc, kCrop, {Variant(std::int32_t(0)), Variant(std::int32_t(0)), Variant(std::int32_t(80)), Variant(std::int32_t(48))});
    // The second argument names the document that supplies the unselected pages. Page index 2 is
    // the rotated and cut page of the opened backup.
    call(proc, kSaveAs, {Variant("C:\\work\\~KT0003.tif"), Variant("C:\\work\\~KT0001.tif")});
    auto result = TiffDocument::open(work / "~KT0003.tif");
    ASSERT_EQ(result->pageCount(), 3);
    EXPECT_EQ(rawStrips(work / "~KT0003.tif", 0), rawStrips(work / "~KT0001.tif", 0));
    EXPECT_EQ(rawStrips(work / "~KT0003.tif", 1), rawStrips(work / "~KT0001.tif", 1));
    EXPECT_EQ(result->page(2).width, 80u);
}

TEST_F(ImgProcessTest, CutsAnAreaIntoABitmapOfThePageType) {
    // At 50 % zoom a drag from (100, 40) to (20, 200) is the image rectangle
    // left 40, top 80, width 160, height 320.
    std::vector<FixturePage> pages(2);
    for (auto& p : pages) {
        p.width = 400;
        p.height = 600;
    }
    // The second page is grey, so the two passes of the loop check both bitmap depths.
    pages[1].bitsPerSample = 8;
    pages[1].photometric = PHOTOMETRIC_MINISBLACK;
    pages[1].compression = COMPRESSION_ADOBE_DEFLATE;
    writeTiff(work / "~KT0001.tif", pages);
    auto document = TiffDocument::open(work / "~KT0001.tif");
    call(proc, kOpen, {Variant("C:\\work\\~KT0001.tif")});
    for (int page = 0; page < 2; ++page) {
        SCOPED_TRACE(page);
        put(proc, kPage, Variant(std::int32_t(page)));
        const std::string name = "C:\\work\\~Kt000" + std::to_string(page) + ".bmp";
        // The drag gives left 20 * 2 = 40, top 40 * 2 = 80, width (100 - 20) * 2 = 160 and height
        // (200 - 40) * 2 = 320.
        call(proc, kSaveAreaAsBmp, {Variant(std::int32_t(40)), Variant(std::int32_t(80)), Variant(std::int32_t(160)),
                                    Variant(std::int32_t(320)), Variant(name)});
        const auto bmp = work / ("~Kt000" + std::to_string(page) + ".bmp");
        auto bytes = readBytes(bmp);
        // A bitmap starts with a 14-byte file header and a 40-byte info header, so anything up to
        // 54 bytes has no pixels.
        ASSERT_GT(bytes.size(), 54u);
        // Byte 28 is the low byte of the bit count, 14 bytes into the info header.
        EXPECT_EQ(bytes[28], page == 0 ? 1 : 8);  // bits per pixel
        Pix* read = pixRead(bmp.c_str());
        ASSERT_NE(read, nullptr);
        Image expected = document->decode(page).cropped({40, 80, 160, 320});
        // Both sides are brought to 8 bits, so the comparison is about pixel values and not about
        // how the bitmap stores them.
        Pix* a = pixConvertTo8(read, 0);
        Pix* b = pixConvertTo8(expected.pix(), 0);
        l_int32 same = 0;
        pixEqual(a, b, &same);
        EXPECT_TRUE(same);
        pixDestroy(&a);
        pixDestroy(&b);
        pixDestroy(&read);
    }
}

TEST_F(ImgProcessTest, FailuresRaiseAndChangeNoFile) {
    writeTiff(work / "~KT0001.tif", std::vector<FixturePage>(2));
    // This has a valid little-endian TIFF signature, but its first directory offset is 0x7FFFFFFF
    // in a file of 11 bytes. A check of the signature alone would accept it.
    writeBytes(work / "junk.tif", {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3});
    const auto bytes = readBytes(work / "~KT0001.tif");

    ComError e = errorOf([&] { call(proc, kRotate, {Variant(10.0)}); });
    EXPECT_EQ(e.number(), 5);  // nothing open yet
    e = errorOf([&] { call(proc, kOpen, {Variant("C:\\work\\junk.tif")}); });
    EXPECT_EQ(e.number(), 321);
    EXPECT_NE(e.description.find("无效的文件格式"), std::string::npos) << e.description;
    EXPECT_EQ(status(), 321);

    call(proc, kOpen, {Variant("C:\\work\\~KT0001.tif")});
    EXPECT_EQ(status(), 0);
    // The document has two pages, so index 2 is the first one past the end.
    e = errorOf([&] { put(proc, kPage, Variant(std::int32_t(2))); });
    EXPECT_EQ(e.number(), 9);
    EXPECT_EQ(get(proc, kPage).i4(), 0);  // the selection stays
    e = errorOf([&] {
        call(proc, kCrop, {Variant(std::int32_t(0)), Variant(std::int32_t(0)), Variant(std::int32_t(0)), Variant(std::int32_t(5))});
    });
    EXPECT_EQ(e.number(), 5);
    e = errorOf([&] { call(proc, kSaveAs, {Variant("C:\\work\\missing\\out.tif")}); });
    EXPECT_EQ(e.number(), 53);
    // The unreadable file is the one that should supply the other pages. The save must fail
    // without leaving out.tif behind.
    e = errorOf([&] { call(proc, kSaveAs, {Variant("C:\\work\\out.tif"), Variant("C:\\work\\junk.tif")}); });
    EXPECT_EQ(e.number(), 321);
    EXPECT_FALSE(std::filesystem::exists(work / "out.tif"));
    EXPECT_EQ(readBytes(work / "~KT0001.tif"), bytes);
}

TEST_F(ImgProcessTest, ADamagedDocumentOpensWithItsReadablePagesButIsNotSaved) {
    writeCutTiff(work / "~KT0001.tif");
    const auto bytes = readBytes(work / "~KT0001.tif");
    // The expected count comes from a separate reading of the file and not from the component
    // under test.
    const int readable = tiffinfoPages(work / "~KT0001.tif");
    call(proc, kOpen, {Variant("C:\\work\\~KT0001.tif")});
    EXPECT_EQ(status(), 0);
    EXPECT_EQ(get(proc, kPageCount).i4(), readable);
    put(proc, kPage, Variant(std::int32_t(readable - 1)));
    call(proc, kSaveAreaAsBmp, {Variant(std::int32_t(0)), Variant(std::int32_t(0)), Variant(std::int32_t(50)),
                                Variant(std::int32_t(40)), Variant("C:\\work\\~Kt0001.bmp")});
    // The readable pages can still be cut out, here as a bitmap of 1 bit per pixel.
    EXPECT_EQ(readBytes(work / "~Kt0001.bmp")[28], 1);

    // The last readable page alone, the first one, and into the file itself:
    // each would drop the damaged pages.
    for (std::int32_t page : {readable - 1, 0}) {
        put(proc, kPage, Variant(page));
        call(proc, kRotate, {Variant(2.0), Variant(std::int32_t(0xFFFFFF))});
        for (const char* target : {"C:\\work\\~KT0002.tif", "C:\\work\\~KT0001.tif"}) {
            ComError e = errorOf([&] { call(proc, kSaveAs, {Variant(target)}); });
            EXPECT_EQ(e.number(), 321);
            EXPECT_EQ(status(), 321);
        }
        // Naming the damaged file as the source of the other pages does not get round the refusal.
        ComError e = errorOf(
            [&] { call(proc, kSaveAs, {Variant("C:\\work\\~KT0002.tif"), Variant("C:\\work\\~KT0001.tif")}); });
        EXPECT_EQ(e.number(), 321);
    }
    EXPECT_FALSE(std::filesystem::exists(work / "~KT0002.tif"));
    EXPECT_EQ(readBytes(work / "~KT0001.tif"), bytes);
}

TEST_F(ImgProcessTest, PagesAtTheLimitsAreRefusedWithTheirOwnNumbers) {
    writeTiff(work / "~KT0001.tif", std::vector<FixturePage>(2));
    call(proc, kOpen, {Variant("C:\\work\\~KT0001.tif")});
    struct Case {
        std::int32_t page;  // counting from 0, as the member does
        const char* text;   // the engine names pages from 1
    };
    // The number in the text is the index plus 1, computed in more than 32 bits: 2147483647
    // becomes 2147483648, and -2147483648 becomes -2147483647.
    for (const Case& c : {Case{std::numeric_limits<std::int32_t>::max(), "page 2147483648 does not exist"},
                          Case{std::numeric_limits<std::int32_t>::min(), "page -2147483647 does not exist"},
                          Case{-1, "page 0 does not exist"}, Case{2, "page 3 does not exist"}}) {
        SCOPED_TRACE(c.page);
        ComError e = errorOf([&] { put(proc, kPage, Variant(c.page)); });
        EXPECT_EQ(e.number(), 9);
        EXPECT_NE(e.description.find(c.text), std::string::npos) << e.description;
        EXPECT_EQ(get(proc, kPage).i4(), 0);
    }
}

}  // namespace
}  // namespace kt::imaging::test
