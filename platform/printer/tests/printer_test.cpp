// The printer stand-in with the PDF printer of KT_PRINTER, and the PDF writer
// checked by poppler's pdfinfo and pdfimages.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <leptonica/allheaders.h>

#include <cstdlib>
#include <fstream>

#include "fixtures.h"
#include "pdfcheck.h"
#include "imaging/tiffdocument.h"
#include "printer/pdfwriter.h"
#include "printer/printer.h"
#include "printer/tiffpdf.h"

namespace kt::printer {
namespace {

using imaging::test::quoted;
using imaging::test::runCommand;
using imaging::test::TempDir;
using imaging::test::writeTiff;
using imaging::test::FixturePage;
using test::hasLine;
using test::imageList;
using test::pdfInfo;

// Points KT_PRINTER at a folder inside a fresh temporary directory for each test and puts the
// caller's environment back afterwards. The tests therefore get the PDF printer as default
// whatever queues the machine has.
class PdfPrinterTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("KT_PRINTER");
        // Copied at once, because the setenv() below may invalidate the pointer from getenv().
        m_old = old ? old : "";
        // Remembers unset apart from empty, so that TearDown() restores exactly the state it
        // found.
        m_hadOld = old != nullptr;
        // The folder "out" is not created here; the first job has to make it.
        setenv("KT_PRINTER", ("pdf:" + (dir / "out").string()).c_str(), 1);
    }
    void TearDown() override {
        if (m_hadOld)
            setenv("KT_PRINTER", m_old.c_str(), 1);
        else
            unsetenv("KT_PRINTER");
    }
    TempDir dir;
    std::string m_old;
    bool m_hadOld = false;
};

TEST_F(PdfPrinterTest, ThePdfPrinterOfKtPrinterIsTheDefaultAndFoundWithoutRegardToCase) {
    const std::vector<PrinterInfo> all = printers();
    ASSERT_FALSE(all.empty());
    // The machine's own CUPS queues may come first, so the test looks at the last entry and does
    // not fix the length of the list.
    EXPECT_EQ(all.back().deviceName, kPdfPrinterName);
    EXPECT_EQ(all.back().driverName, "PDF");
    EXPECT_EQ(all.back().port, "pdf:" + (dir / "out").string());
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const PrinterInfo& p) { return p.isDefault; }), 1);
    EXPECT_TRUE(all.back().isDefault);
    EXPECT_EQ(defaultPrinter().deviceName, kPdfPrinterName);
    // The name differs from kPdfPrinterName only in case, and the port shows that the same entry
    // came back.
    EXPECT_EQ(findPrinter("kt pdf").port, all.back().port);
    EXPECT_EQ(findPrinter("").deviceName, kPdfPrinterName);
    try {
        findPrinter("没有这台打印机");
        FAIL() << "no error";
    } catch (const PrintError& e) {
        EXPECT_STREQ(e.what(), "打印机“没有这台打印机”不存在");
    }
}

TEST_F(PdfPrinterTest, JobsGoIntoTheFolderUnderFreeNamesAndNeverReplaceAFile) {
    PdfWriter pdf;
    pdf.addPage(100, 200, {});
    pdf.write(dir / "job.pdf");
    const PrinterInfo p = defaultPrinter();
    // The slash in the title must become an underscore; otherwise it would name a subfolder.
    const std::string first = printPdf(p, dir / "job.pdf", "扫描件/第1页");
    // The same title again finds its name taken, and numbering goes on at 2, not 1.
    const std::string second = printPdf(p, dir / "job.pdf", "扫描件/第1页");
    EXPECT_EQ(first, (dir / "out" / "扫描件_第1页.pdf").string());
    EXPECT_EQ(second, (dir / "out" / "扫描件_第1页 (2).pdf").string());
    EXPECT_EQ(imaging::test::readBytes(first), imaging::test::readBytes(dir / "job.pdf"));
    EXPECT_EQ(imaging::test::readBytes(second), imaging::test::readBytes(dir / "job.pdf"));
    EXPECT_TRUE(std::filesystem::exists(dir / "job.pdf"));
    int status = 0;
    const std::string info = pdfInfo(first, {}, &status);
    EXPECT_EQ(status, 0) << info;
    EXPECT_TRUE(hasLine(info, "Page size:      100 x 200 pts")) << info;
    // Nothing but the two jobs: no temporary file is left behind.
    EXPECT_EQ(dir.entries().size(), 2u);
}

TEST_F(PdfPrinterTest, AFolderThatCannotBeWrittenIsAPrintError) {
    PdfWriter pdf;
    pdf.addPage(10, 10, {});
    pdf.write(dir / "job.pdf");
    // A plain file where a parent folder is needed makes creating the folder fail for every user.
    // Permission bits would not do, since root ignores them.
    std::ofstream(dir / "file") << "x";
    const PrinterInfo blocked{std::string(kPdfPrinterName), "PDF", "pdf:" + (dir / "file" / "sub").string(), true};
    EXPECT_THROW(printPdf(blocked, dir / "job.pdf", "a"), PrintError);
    // Here the folder can be written and it is the source that is missing, which must give the
    // same exception type.
    EXPECT_THROW(printPdf(defaultPrinter(), dir / "missing.pdf", "a"), PrintError);
}

TEST(TiffPdf, JpegPagesKeepTheirJpegData) {
    TempDir dir;
    // 200 rows in strips of 64 make three full strips and one of 8, each expected as an image of
    // its own in the PDF.
    FixturePage color{.width = 320, .height = 200, .bitsPerSample = 8, .samplesPerPixel = 3,
                      .photometric = PHOTOMETRIC_YCBCR, .compression = COMPRESSION_JPEG, .rowsPerStrip = 64,
                      .seed = 8, .dpi = 100};
    FixturePage gray{.width = 160, .height = 90, .bitsPerSample = 8, .photometric = PHOTOMETRIC_MINISBLACK,
                     .compression = COMPRESSION_JPEG, .seed = 9, .dpi = 100};
    writeTiff(dir / "jpeg.tif", {color, gray});
    auto doc = imaging::TiffDocument::open(dir / "jpeg.tif");
    PdfWriter pdf;
    TiffPdfPages pages(doc);
    pages.addPage(pdf, 0);
    pages.addPage(pdf, 1);
    pdf.write(dir / "jpeg.pdf");
    const auto rows = imageList(dir / "jpeg.pdf");
    ASSERT_EQ(rows.size(), 4u + 1u);  // four strips of 64, 64, 64 and 8 rows, then the gray page
    // Word 8 of a row is the encoding; "jpeg" shows that the strips were not decoded and packed
    // again.
    for (const auto& row : rows) EXPECT_EQ(row[8], "jpeg");
    EXPECT_EQ(rows[0][5], "rgb");
    // Rows 0 to 3 are the strips of the colour page, so row 4 is the gray page.
    EXPECT_EQ(rows[4][5], "gray");
    // What poppler decodes is what libtiff decodes, up to the decoders' rounding.
    runCommand(std::string(KT_PDFIMAGES) + " -f 1 -l 1 -png " + quoted(dir / "jpeg.pdf") + " " + quoted(dir / "j"));
    const imaging::Image shown = imaging::Image::readFile(dir / "j-000.png");
    // The extracted image is the first strip only, so the decoded page is cut to its top 64 rows
    // to match.
    const imaging::Image expected = doc->decode(0).cropped({0, 0, 320, 64});
    ASSERT_EQ(shown.width(), 320);
    ASSERT_EQ(shown.height(), 64);
    double diff = 0;
    // Every third pixel in both directions is enough: rows 0 to 63 give 22 and columns 0 to 318
    // give 107, the factors of the divisor below.
    for (int y = 0; y < 64; y += 3)
        for (int x = 0; x < 320; x += 3) {
            l_uint32 a = 0, b = 0;
            pixGetPixel(shown.pix(), x, y, &a);
            pixGetPixel(expected.pix(), x, y, &b);
            // Leptonica keeps red, green and blue in the upper three bytes of a pixel; the lowest
            // byte is not colour and is left out.
            for (int shift : {24, 16, 8}) diff += std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
        }
    // 22 x 107 pixels with 3 channels are 7062 samples, and their mean difference must stay below
    // 4 of 255 levels.
    EXPECT_LT(diff / (22.0 * 107 * 3), 4.0);
}

TEST(TiffPdf, G4StripsAreCopiedAsOneBitCcittImagesAtThePhysicalSize) {
    TempDir dir;
    // At 200 dpi, 1700 / 200 x 72 gives 612 points and 2200 / 200 x 72 gives 792.
    FixturePage single{.width = 1700, .height = 2200, .seed = 3, .dpi = 200};
    // At 300 dpi this page measures 144 x 72 points, and its 300 rows split into strips of 128,
    // 128 and 44.
    FixturePage strips{.width = 600, .height = 300, .rowsPerStrip = 128, .seed = 4, .dpi = 300};
    // At 72 dpi a pixel is one point, so the page is 90 x 60. Its deflated samples also cover the
    // path that is not CCITT.
    FixturePage gray{.width = 90, .height = 60, .bitsPerSample = 8, .photometric = PHOTOMETRIC_MINISBLACK,
                     .compression = COMPRESSION_ADOBE_DEFLATE, .seed = 5, .dpi = 72};
    writeTiff(dir / "doc.tif", {single, strips, gray});
    auto doc = imaging::TiffDocument::open(dir / "doc.tif");
    PdfWriter pdf;
    TiffPdfPages pages(doc);
    for (int i = 0; i < 3; ++i) pages.addPage(pdf, i);
    pdf.write(dir / "doc.pdf");

    int status = 0;
    const std::string info = pdfInfo(dir / "doc.pdf", "-f 1 -l 3", &status);
    ASSERT_EQ(status, 0) << info;
    EXPECT_TRUE(hasLine(info, "Pages:          3")) << info;
    EXPECT_TRUE(hasLine(info, "Page    1 size: 612 x 792 pts")) << info;  // 8.5 x 11 in
    EXPECT_TRUE(hasLine(info, "Page    2 size: 144 x 72 pts")) << info;
    EXPECT_TRUE(hasLine(info, "Page    3 size: 90 x 60 pts")) << info;

    const auto rows = imageList(dir / "doc.pdf");
    // One image for the single-strip page, three for the strips and one for the gray page, in page
    // order.
    ASSERT_EQ(rows.size(), 1u + 3u + 1u);
    // page num type width height color comp bpc enc ...
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i][8], "ccitt") << i;
        EXPECT_EQ(rows[i][7], "1") << i;
    }
    EXPECT_EQ(rows[1][4], "128");
    // The last strip has the rows left over, 300 - 2 x 128 = 44, and not the full strip height.
    EXPECT_EQ(rows[3][4], "44");
    // "image" is what pdfimages prints for samples without an image codec of their own, as with
    // Flate.
    EXPECT_EQ(rows[4][8], "image");
    EXPECT_EQ(rows[4][5], "gray");
    EXPECT_EQ(rows[4][7], "8");

    // The strips' pixels come out as libtiff decodes them.
    runCommand(std::string(KT_PDFIMAGES) + " -f 2 -l 2 -png " + quoted(dir / "doc.pdf") + " " + quoted(dir / "p"));
    // File numbers start at 000 for the chosen page, so 001 is its second strip, which covers rows
    // 128 to 255 of the decoded page.
    const imaging::Image shown = imaging::Image::readFile(dir / "p-001.png");
    const imaging::Image expected = doc->decode(1).cropped({0, 128, 600, 128});
    // G4 is lossless, so the pixels must be equal, with no tolerance as for JPEG. The conversion
    // brings the PNG to the one-bit form of the decoded page.
    EXPECT_TRUE(imaging::test::samePixels(shown.convertedTo(imaging::PageType::BlackWhite), expected));
}

}  // namespace
}  // namespace kt::printer
