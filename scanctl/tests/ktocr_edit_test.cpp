// KtOCRCtl changing its document: scanning on the folder feeder and the SANE test
// scanner, opening a file, deleting and rotating pages, the deskew line drawn on the
// page view, save as and printing, all through toolbar clicks and mouse input of the
// headless backend, on the real platform components.
//
// Contents:
//   fixture    - data root with the servers, a 5-page document, pages split for tiffcmp
//   scanning   - new document, scan, append scan, rescan, a failed scan, the log lines
//   editing    - open (with retry), delete, rotate, save as
//   deskew     - the drawn line straightens a skewed page; lines that start nothing
//   printing   - the printer dialog, the shown page, a printer that fails
#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "common/convert.h"
#include "common/server.h"
#include "common/testing/testroot.h"
#include "fixtures.h"
#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/forms/headlessbackend.h"
#include "platform/forms/picturebox.h"
#include "platform/forms/screen.h"
#include "platform/forms/site.h"
#include "platform/forms/ui.h"
#include "platform/forms/usercontrol.h"
#include "scanctl/ktocrctl.h"
#include "scancore/componentids.h"
#include "scanctl/testing/ktocrfixture.h"

namespace kt::scanctl {
namespace {

namespace fs = std::filesystem;
using imaging::test::quoted;
using imaging::test::runCommand;
using imaging::test::tiffinfoPages;
using scancore::getById;

/// Skew of a page in degrees as leptonica's skew finder measures it.
double measuredSkew(const fs::path& file, int page) {
    PIX* pix = pixReadTiff(file.c_str(), page);
    if (!pix) return NAN;
    l_float32 angle = 0, conf = 0;
    const l_int32 rc = pixFindSkew(pix, &angle, &conf);
    pixDestroy(&pix);
    return rc == 0 ? angle : NAN;
}

class KtOcrEditTest : public testing::KtOcrFixture {
protected:
    KtOcrEditTest() : KtOcrFixture({"ktcomdlg.so", "ktscan.so"}) {}
    void beforeControl() override {
        original = root.dir("orig") / "doc.tif";
        imaging::test::writeTiff(original, pages(5, 1));
        fs::copy_file(original, temp / "doc.tif");
        feeder = root.dir("feeder");
        imaging::test::writeTiff(feeder / "sheets.tif", pages(2, 11));
        ::setenv("KT_SCANNER", ("feeder:" + feeder.string()).c_str(), 1);
        ::unsetenv("KT_SANE_OPTIONS");
        printed = root.dir("printed");
        ::setenv("KT_PRINTER", ("pdf:" + printed.string()).c_str(), 1);
    }
    void TearDown() override {
        KtOcrFixture::TearDown();
        ::unsetenv("KT_SCANNER");
        ::unsetenv("KT_SANE_OPTIONS");
        ::unsetenv("KT_PRINTER");
    }
    static std::vector<imaging::test::FixturePage> pages(int n, int seed) {
        std::vector<imaging::test::FixturePage> p(n);
        for (int i = 0; i < n; ++i) {
            p[i].width = 620 + i;
            p[i].height = 877;
            p[i].seed = seed + i;
            p[i].dpi = 75;
        }
        return p;
    }
    fs::path working() { return temp / moduleSettings().ocrFile; }

    void load(const std::string& file = "doc.tif") {
        ctl->put("strTempFolder", Variant(temp.string()));
        ctl->put("strOcrFile", Variant(file));
        ctl->put("right", Variant(std::int16_t(3)));
        ctl->call("InitData");
    }
    void clickAt(int x, int y) {
        const float tpp = forms::app().screen().twipsPerPixelX();
        ui().mouseDown("KtOCRCtl.KttbrControl", {x * tpp, y * tpp});
        ui().mouseUp("KtOCRCtl.KttbrControl", {x * tpp, y * tpp});
    }
    void clickTool(const std::string& key) {
        Dispatch& t = ctl->tool(key);
        ASSERT_GE(CLng(t.get("Left")), 0) << key << " is not on the bar";
        clickAt(CLng(t.get("Left")) + 8, CLng(t.get("Top")) + 10);
    }
    /// A tool of the scan band, through the drop-down arrow of btnInstScan.
    void clickScanBandTool(const std::string& key) {
        headless().pushAnswer(key);
        ui().click("KtOCRCtl.KttbrControl.btnInstScan:arrow");
    }
    void gotoPage(int page) {
        while (ctl->currentPage() < page) clickTool("btnNextPage");
    }
    /// A drag on the page view between two points in display pixels (no scrolling).
    void drawOnView(forms::Point from, forms::Point to) {
        const float tx = forms::app().screen().twipsPerPixelX(), ty = forms::app().screen().twipsPerPixelY();
        ui().mouseDown("KtOCRCtl.KtImgView", {from.x * tx, from.y * ty});
        ui().mouseMove("KtOCRCtl.KtImgView", {to.x * tx, to.y * ty}, 0);
        ui().mouseUp("KtOCRCtl.KtImgView", {to.x * tx, to.y * ty});
    }
    /// Every page of a TIFF file as a file of its own (tiffsplit), in order.
    std::vector<fs::path> split(const fs::path& file, const std::string& tag) {
        const fs::path dir = root.dir("split-" + tag);
        runCommand("cd " + quoted(dir) + " && tiffsplit " + quoted(file) + " p");
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }
    /// tiffcmp finds no difference but the page number, which a rewritten document
    /// renumbers: it names each further directory it compares and says what
    /// differs, and may still exit 0.
    static bool sameTiff(const fs::path& a, const fs::path& b) {
        int status = 0;
        const std::string out = runCommand(
            "tiffcmp " + quoted(a) + " " + quoted(b) + " 2>&1 | grep -v -e '^Directory [0-9]*:$' -e '^PageNumber:'", &status);
        return status != 0 && out.empty();  // grep found no other line
    }
    /// The two pages hold the same pixels (ImageMagick's count of differing pixels is 0):
    /// a scanned sheet may be stored with other tags than the feeder's file.
    static bool samePixels(const fs::path& a, const fs::path& b) {
        int status = 0;
        const std::string out = runCommand("compare -metric AE " + quoted(a) + " " + quoted(b) + " null: 2>&1", &status);
        return status == 0 && out == "0";
    }
    std::string logText() { return test::readFile(root.path() / "drive_c" / "KtOCRLog.log"); }
    std::vector<fs::path> pdfs() {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(printed)) out.push_back(e.path());
        return out;
    }

    fs::path original, feeder, printed;
};

// --- scanning ---------------------------------------------------------------------------------

std::string bracket(const std::string& folder, const std::string& file, int status) {
    const std::string lines = "临时文件存放目录：" + folder + "\r\n临时文件名：" + file + "\r\n";
    return "扫描前： \r\n" + lines + "扫描后：\r\n" + lines + "扫描仪扫描返回代码：" + std::to_string(status) + "\r\n";
}

TEST_F(KtOcrEditTest, ScanWithoutADocumentMakesANewOne) {
    ctl->put("strTempFolder", Variant(temp.string()));
    ctl->put("strOcrFile", Variant(""));
    ctl->put("right", Variant(std::int16_t(3)));
    ctl->call("InitData");
    clickTool("btnInstScan");
    const std::string name = CStr(ctl->get("strOcrFile"));
    ASSERT_EQ(name.rfind("~KT", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".tif");
    EXPECT_EQ(tiffinfoPages(working()), 2);
    const auto scanned = split(working(), "new"), sheets = split(feeder / "sheets.tif", "sheets");
    ASSERT_EQ(scanned.size(), 2u);
    ASSERT_FALSE(samePixels(sheets[0], sheets[1]));  // so the order shows
    for (int i : {0, 1}) EXPECT_TRUE(samePixels(scanned[i], sheets[i])) << "page " << i + 1;
    EXPECT_EQ(ctl->currentPage(), 1);
    EXPECT_EQ(ctl->toolText("txtPageNumber"), "1/2");
    EXPECT_EQ(events->log, std::vector<std::string>{"OnChange"});
    EXPECT_EQ(ctl->pageRecords().size(), 2u);
    EXPECT_TRUE(sameTiff(working(), temp / ctl->backupName()));
    // The file-name lines show the document name, empty while the new one is scanned.
    EXPECT_EQ(logText(), bracket(temp.string(), (temp / "").string(), 0));
    EXPECT_TRUE(boxes().empty());
}

TEST_F(KtOcrEditTest, ScanAndAppendScanPlaceThePagesPageByPage) {
    load();
    gotoPage(3);
    clickTool("btnInstScan");  // after the last page, then the first page added is shown
    EXPECT_EQ(ctl->currentPage(), 6);
    EXPECT_EQ(tiffinfoPages(temp / "doc.tif"), 7);
    const auto before = split(original, "orig"), sheets = split(feeder / "sheets.tif", "sheets");
    auto after = split(temp / "doc.tif", "scan");
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(sameTiff(before[i], after[i])) << "page " << i + 1;
    for (int i : {0, 1}) EXPECT_TRUE(samePixels(sheets[i], after[5 + i])) << "scanned page " << i + 6;
    EXPECT_EQ(ctl->pageRecords().size(), 7u);
    EXPECT_EQ(ctl->toolText("txtPageNumber"), "6/7");

    clickTool("btnPrevPage");
    clickTool("btnPrevPage");
    clickTool("btnPrevPage");
    ASSERT_EQ(ctl->currentPage(), 3);
    clickScanBandTool("btnAppScan");  // in at page 3; the current page stays
    EXPECT_EQ(ctl->currentPage(), 3);
    EXPECT_EQ(tiffinfoPages(temp / "doc.tif"), 9);
    const auto appended = split(temp / "doc.tif", "append");
    for (int i : {0, 1}) EXPECT_TRUE(sameTiff(before[i], appended[i])) << "page " << i + 1;
    for (int i : {2, 3, 4}) EXPECT_TRUE(sameTiff(before[i], appended[i + 2])) << "old page " << i + 1;
    for (int i : {0, 1}) EXPECT_TRUE(samePixels(sheets[i], appended[2 + i])) << "appended page " << i + 3;
    EXPECT_EQ(events->log, (std::vector<std::string>{"OnChange", "OnChange"}));
    EXPECT_TRUE(sameTiff(temp / "doc.tif", temp / ctl->backupName()));
    const std::string file = (temp / "doc.tif").string();
    EXPECT_EQ(logText(), bracket(temp.string(), file, 0) + bracket(temp.string(), file, 0));
}

TEST_F(KtOcrEditTest, RescanOnTheSaneTestScannerReplacesTheCurrentPage) {
    ::setenv("KT_SCANNER", "test:0", 1);
    ::setenv("KT_SANE_OPTIONS", "test-picture=Grid", 1);
    // No document: nothing happens, nothing is logged.
    ctl->put("strTempFolder", Variant(temp.string()));
    ctl->put("right", Variant(std::int16_t(3)));
    ctl->call("InitData");
    clickScanBandTool("btnReScan");
    EXPECT_FALSE(fs::exists(root.path() / "drive_c" / "KtOCRLog.log"));

    load();
    gotoPage(2);
    clickScanBandTool("btnReScan");
    ASSERT_TRUE(boxes().empty()) << boxes()[0].text;
    EXPECT_EQ(ctl->currentPage(), 2);
    EXPECT_EQ(tiffinfoPages(temp / "doc.tif"), 5);
    const auto before = split(original, "orig"), after = split(temp / "doc.tif", "rescan");
    for (int i : {0, 2, 3, 4}) EXPECT_TRUE(sameTiff(before[i], after[i])) << "page " << i + 1;
    EXPECT_FALSE(sameTiff(before[1], after[1]));
    EXPECT_NE(runCommand("tiffinfo " + quoted(after[1])).find("Image Width: 2362"), std::string::npos);
    EXPECT_EQ(events->log, std::vector<std::string>{"OnChange"});
    EXPECT_TRUE(sameTiff(temp / "doc.tif", temp / ctl->backupName()));
}

TEST_F(KtOcrEditTest, FailedScansLeaveDocumentAndBackupAsTheyWere) {
    struct Case {
        const char* scanner;
        const char* options;
    } cases[] = {
        {"test:0", "read-return-value=SANE_STATUS_JAMMED"},
        {"test:0", "read-return-value=SANE_STATUS_IO_ERROR"},
        {"feeder:/nonexistent", ""},
    };
    load();
    const std::string backup = ctl->backupName();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        ::setenv("KT_SCANNER", c.scanner, 1);
        ::setenv("KT_SANE_OPTIONS", c.options, 1);
        fs::remove(root.path() / "drive_c" / "KtOCRLog.log");
        headless().clearShown();
        headless().pushAnswer(forms::MsgBoxResult::Ok);
        clickTool("btnInstScan");
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].text, "扫描失败！");
        EXPECT_EQ(boxes()[0].caption, "扫描");
        EXPECT_EQ(boxes()[0].style, 16);
        const std::string log = logText();
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 7);
        EXPECT_EQ(log.find("扫描仪扫描返回代码：0"), std::string::npos);
        EXPECT_EQ(imaging::test::readBytes(temp / "doc.tif"), imaging::test::readBytes(original));
        EXPECT_EQ(ctl->backupName(), backup);
        EXPECT_EQ(imaging::test::readBytes(temp / backup), imaging::test::readBytes(original));
        EXPECT_TRUE(ctl->picToolBar().enabled());
    }
    EXPECT_TRUE(events->log.empty());
}

// --- editing ----------------------------------------------------------------------------------

TEST_F(KtOcrEditTest, OpenReplacesTheDocumentByACopy) {
    const fs::path other = root.dir("files") / "other.tif";
    imaging::test::writeTiff(other, pages(3, 40));
    imaging::test::writeBytes(root.dir("files") / "bad.tif", std::vector<std::uint8_t>(64, 0x41));
    load();
    // Cancelled: nothing changes.
    headless().pushAnswer(std::string());
    clickTool("btnOpen");
    EXPECT_EQ(CStr(ctl->get("strOcrFile")), "doc.tif");
    EXPECT_EQ(CStr(getById(ctl->imgAdmin(), scancore::admin::kImage)), (temp / "doc.tif").string());
    // Not a TIFF: Retry opens the dialog again; the question's Cancel keeps the document.
    headless().pushAnswers({(root.path() / "files" / "bad.tif").string(), forms::MsgBoxResult::Retry,
                            other.string(), forms::MsgBoxResult::Cancel});
    clickTool("btnOpen");
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[0].text, "打开文件错误！");
    EXPECT_EQ(boxes()[0].caption, "打开");
    EXPECT_EQ(boxes()[0].style, 21);
    EXPECT_EQ(boxes()[1].text, "确定要取代现有的图片吗？");
    EXPECT_EQ(boxes()[1].caption, "询问");
    EXPECT_EQ(boxes()[1].style, 33);
    EXPECT_EQ(CStr(ctl->get("strOcrFile")), "doc.tif");
    EXPECT_TRUE(events->log.empty());
    // OK: a "~Kt" copy becomes the document and the old working file goes.
    headless().pushAnswers({other.string(), forms::MsgBoxResult::Ok});
    clickTool("btnOpen");
    const std::string name = CStr(ctl->get("strOcrFile"));
    EXPECT_EQ(name.rfind("~Kt", 0), 0u) << name;
    EXPECT_EQ(imaging::test::readBytes(working()), imaging::test::readBytes(other));
    EXPECT_FALSE(fs::exists(temp / "doc.tif"));
    EXPECT_EQ(ctl->toolText("txtPageNumber"), "1/3");
    EXPECT_EQ(ctl->pageRecords().size(), 3u);
    EXPECT_EQ(events->log, std::vector<std::string>{"OnChange"});
}

TEST_F(KtOcrEditTest, DeleteThroughTheLastPage) {
    load();
    gotoPage(5);
    clickTool("btnDelPage");
    EXPECT_EQ(ctl->currentPage(), 4);
    EXPECT_EQ(tiffinfoPages(temp / "doc.tif"), 4);
    const auto before = split(original, "orig"), after = split(temp / "doc.tif", "del");
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(sameTiff(before[i], after[i]));
    EXPECT_EQ(ctl->pageRecords().size(), 4u);
    clickTool("btnPrevPage");
    clickTool("btnDelPage");  // page 3 of 4: page 3 is now the old page 4
    EXPECT_EQ(ctl->currentPage(), 3);
    EXPECT_TRUE(sameTiff(split(temp / "doc.tif", "del2")[2], before[3]));
    for (int i = 0; i < 3; ++i) clickTool("btnDelPage");
    EXPECT_EQ(events->log, std::vector<std::string>(4, "OnChange"));  // the last one raises none
    EXPECT_FALSE(fs::exists(temp / "doc.tif"));
    EXPECT_EQ(CStr(ctl->get("strOcrFile")), "");
    EXPECT_EQ(ctl->currentPage(), 0);
    EXPECT_EQ(ctl->backupName(), "");
    EXPECT_FALSE(ctl->toolEnabled("btnDelPage"));
    EXPECT_TRUE(boxes().empty());
}

TEST_F(KtOcrEditTest, RotationIsHeldUntilSavedAndSaveAsWritesIt) {
    load();
    clickTool("btnRotateLeft");
    EXPECT_EQ(events->log, std::vector<std::string>{"OnChange"});
    EXPECT_TRUE(CBool(getById(ctl->imgView(), scancore::view::kImageModified)));
    EXPECT_EQ(imaging::test::readBytes(temp / "doc.tif"), imaging::test::readBytes(original));
    // Cancelled save: nothing is written, no error.
    headless().pushAnswer(std::string());
    clickTool("btnSaveAs");
    const fs::path copy = root.dir("out") / "copy.tif";
    headless().pushAnswer(copy.string());
    clickTool("btnSaveAs");
    ASSERT_TRUE(boxes().empty());
    EXPECT_EQ(tiffinfoPages(copy), 5);
    const std::string info = runCommand("tiffinfo -0 " + quoted(copy));
    EXPECT_NE(info.find("Image Width: 877 Image Length: 620"), std::string::npos) << info;
    EXPECT_EQ(imaging::test::readBytes(temp / "doc.tif"), imaging::test::readBytes(original));
    EXPECT_EQ(CStr(ctl->get("strOcrFile")), "doc.tif");
    EXPECT_EQ(CStr(getById(ctl->imgAdmin(), scancore::admin::kImage)), (temp / "doc.tif").string());
    // A target that cannot be written: the report, nothing lost.
    headless().pushAnswers({(root.path() / "nowhere" / "x.tif").string(), forms::MsgBoxResult::Ok});
    clickTool("btnSaveAs");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text.substr(0, 17), "btnSaveAs_Click\r\n");
    EXPECT_TRUE(ctl->picToolBar().enabled());
    // Deleting another page keeps the held turn: it goes into the file first.
    clickTool("btnNextPage");
    clickTool("btnDelPage");
    const std::string kept = runCommand("tiffinfo -0 " + quoted(temp / "doc.tif"));
    EXPECT_NE(kept.find("Image Width: 877 Image Length: 620"), std::string::npos) << kept;
    // A turn still held when the window closes goes into the file.
    clickTool("btnRotateRight");
    form->unload();
    const std::string closed = runCommand("tiffinfo -1 " + quoted(temp / "doc.tif"));
    EXPECT_NE(closed.find("Image Width: 877 Image Length: 622"), std::string::npos) << closed;  // the old page 3
}

// --- deskew -----------------------------------------------------------------------------------

TEST_F(KtOcrEditTest, DrawnLineStraightensASkewedPage) {
    // A straight sample sheet turned clockwise by the slope of the line drawn below.
    const double slope = std::atan(20.0 / 200.0);
    PIX* sheet = pixReadTiff(KT_BINARY_DIR "/share/scan-sheets/sheet-01.tif", 0);
    ASSERT_NE(sheet, nullptr);
    PIX* skewed = pixRotate(sheet, static_cast<l_float32>(slope), L_ROTATE_SHEAR, L_BRING_IN_WHITE, 0, 0);
    const fs::path doc = temp / "skewed.tif";
    ASSERT_EQ(pixWriteTiff(doc.c_str(), sheet, IFF_TIFF_G4, "w"), 0);
    ASSERT_EQ(pixWriteTiff(doc.c_str(), skewed, IFF_TIFF_G4, "a"), 0);
    const int w = pixGetWidth(skewed), h = pixGetHeight(skewed);
    pixDestroy(&skewed);
    pixDestroy(&sheet);
    const double before = measuredSkew(doc, 1);
    ASSERT_NEAR(std::fabs(before), slope * 180 / M_PI, 0.3);

    load("skewed.tif");
    clickTool("btnNextPage");
    // Lines that start nothing: vertical, horizontal, a click.
    clickTool("btnReLean");
    drawOnView({100, 200}, {100, 260});
    drawOnView({100, 200}, {180, 200});
    drawOnView({100, 200}, {100, 200});
    EXPECT_EQ(CStr(ctl->get("strOcrFile")), "skewed.tif");
    EXPECT_EQ(ctl->mouseMode(), 1);
    EXPECT_TRUE(events->log.empty());

    drawOnView({100, 200}, {300, 220});
    ASSERT_TRUE(boxes().empty()) << boxes()[0].text;
    EXPECT_EQ(ctl->mouseMode(), 0);
    EXPECT_EQ(CLng(getById(ctl->imgView(), scancore::view::kAnnotationType)), 0);
    const std::string name = CStr(ctl->get("strOcrFile"));
    EXPECT_EQ(name.rfind("~KT", 0), 0u) << name;
    EXPECT_FALSE(fs::exists(doc));
    EXPECT_EQ(events->log, std::vector<std::string>{"OnChange"});
    EXPECT_EQ(ctl->currentPage(), 2);
    EXPECT_EQ(ctl->pageRecords()[1].lTime, 1);
    EXPECT_NEAR(ctl->pageRecords()[1].lAngel, 354.29, 0.01);
    // Straight, the same size, page 1 untouched.
    EXPECT_LT(std::fabs(measuredSkew(working(), 1)), 0.2) << "before: " << before;
    const std::string info = runCommand("tiffinfo -1 " + quoted(working()));
    EXPECT_NE(info.find("Image Width: " + std::to_string(w) + " Image Length: " + std::to_string(h)), std::string::npos)
        << info;
    EXPECT_TRUE(sameTiff(split(working(), "deskew")[0], split(temp / ctl->backupName(), "backup")[0]));
    EXPECT_TRUE(ctl->picToolBar().enabled());
}

TEST_F(KtOcrEditTest, SuggestedLineIsTakenWithEnter) {
    // A sample sheet turned clockwise by 2°: the deskew tool draws a line of that
    // slope, and Enter on the page view straightens the page along it.
    PIX* sheet = pixReadTiff(KT_BINARY_DIR "/share/scan-sheets/sheet-02.tif", 0);
    ASSERT_NE(sheet, nullptr);
    PIX* skewed = pixRotate(sheet, static_cast<l_float32>(2 * M_PI / 180), L_ROTATE_SHEAR, L_BRING_IN_WHITE, 0, 0);
    ASSERT_EQ(pixWriteTiff((temp / "skewed.tif").c_str(), skewed, IFF_TIFF_G4, "w"), 0);
    pixDestroy(&skewed);
    pixDestroy(&sheet);
    load("skewed.tif");
    clickTool("btnReLean");
    ASSERT_TRUE(ctl->suggestedLine());
    const auto l = *ctl->suggestedLine();
    EXPECT_NEAR(std::atan2(l.y2 - l.y1, l.x2 - l.x1) * 180 / M_PI, 2.0, 0.25);
    EXPECT_TRUE(events->log.empty());
    // Another key does nothing; a tool click drops the suggestion, and Enter then too.
    ui().setFocus("KtOCRCtl.KtImgView");
    ui().pressKey(forms::KeyCode::Down);
    EXPECT_TRUE(events->log.empty());
    clickTool("btnReLean");
    ASSERT_TRUE(ctl->suggestedLine());
    ui().setFocus("KtOCRCtl.KtImgView");
    ui().pressKey(forms::KeyCode::Return);
    ASSERT_TRUE(boxes().empty()) << boxes()[0].text;
    EXPECT_EQ(events->log, std::vector<std::string>{"OnChange"});
    EXPECT_FALSE(ctl->suggestedLine());
    EXPECT_LT(std::fabs(measuredSkew(working(), 0)), 0.2);
    // A straight page gets no suggestion, only the tool.
    clickTool("btnReLean");
    EXPECT_FALSE(ctl->suggestedLine());
    EXPECT_EQ(ctl->mouseMode(), 1);
    clickTool("btnzoomout");  // a tool click ends the deskew
    EXPECT_EQ(ctl->mouseMode(), 0);
}

/// Files of this process cannot grow beyond `bytes` while it lives (writes fail as
/// on a full disk).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_old{};
    void (*m_handler)(int) = nullptr;
};

TEST_F(KtOcrEditTest, AFullDiskLeavesDocumentAndBackupAsTheyWere) {
    load();
    gotoPage(2);
    const std::string backup = ctl->backupName();
    const auto before = imaging::test::readBytes(original);
    {
        FileSizeLimit full(1024);
        headless().pushAnswers({forms::MsgBoxResult::Ok, forms::MsgBoxResult::Ok});
        clickTool("btnDelPage");
        clickTool("btnReLean");
        drawOnView({100, 200}, {300, 220});
    }
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[0].text.substr(0, 9), "DelPage\r\n");
    EXPECT_EQ(boxes()[1].text.substr(0, 12), "RotatePage\r\n");
    EXPECT_EQ(CStr(ctl->get("strOcrFile")), "doc.tif");
    EXPECT_EQ(imaging::test::readBytes(temp / "doc.tif"), before);
    EXPECT_EQ(imaging::test::readBytes(temp / backup), before);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(temp)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"doc.tif", backup}));  // no half-written file
    // The failed deletion leaves the control as it was: the page is still there.
    EXPECT_EQ(ctl->toolText("txtPageNumber"), "2/5");
    EXPECT_EQ(ctl->backupName(), backup);
    EXPECT_TRUE(events->log.empty());
}

TEST_F(KtOcrEditTest, AToolClickCancelsTheDeskew) {
    load();
    clickTool("btnReLean");
    clickTool("btnNextPage");
    drawOnView({100, 200}, {300, 220});
    EXPECT_EQ(CStr(ctl->get("strOcrFile")), "doc.tif");
    EXPECT_TRUE(events->log.empty());
    EXPECT_EQ(imaging::test::readBytes(temp / "doc.tif"), imaging::test::readBytes(original));
}

// --- printing -----------------------------------------------------------------------------------

TEST_F(KtOcrEditTest, PrintingThroughTheDialogAndTheShownPage) {
    load();
    // Cancelled: nothing printed.
    headless().pushAnswer(0);
    clickTool("btnPrint");
    EXPECT_TRUE(pdfs().empty());
    headless().pushAnswer(forms::PrintAnswer{1, 2, 4, {}});
    clickTool("btnPrint");
    ASSERT_TRUE(boxes().empty()) << boxes()[0].text;
    ASSERT_EQ(pdfs().size(), 1u);
    EXPECT_NE(runCommand(std::string(KT_PDFINFO) + " " + quoted(pdfs()[0])).find("Pages:           3"), std::string::npos);
    const std::string images = runCommand(std::string(KT_PDFIMAGES) + " -list " + quoted(pdfs()[0]));
    EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2 + 3) << images;
    fs::remove(pdfs()[0]);

    clickTool("btnNextPage");
    clickTool("btnPrintCurPage");
    ASSERT_EQ(pdfs().size(), 1u);
    EXPECT_NE(runCommand(std::string(KT_PDFINFO) + " " + quoted(pdfs()[0])).find("Pages:           1"), std::string::npos);
    const std::string one = runCommand(std::string(KT_PDFIMAGES) + " -list " + quoted(pdfs()[0]));
    EXPECT_NE(one.find(" 621   877 "), std::string::npos) << one;
    EXPECT_EQ(runCommand("pdftotext " + quoted(pdfs()[0]) + " -").find("error"), std::string::npos);
    EXPECT_TRUE(events->log.empty());
}

TEST_F(KtOcrEditTest, APrinterThatFailsIsReported) {
    load();
    imaging::test::writeBytes(root.path() / "file", {1});
    ::setenv("KT_PRINTER", ("pdf:" + (root.path() / "file" / "sub").string()).c_str(), 1);
    headless().pushAnswers({1, forms::MsgBoxResult::Ok});
    clickTool("btnPrint");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "打印出错");
    EXPECT_EQ(boxes()[0].caption, "错误");
    headless().pushAnswer(forms::MsgBoxResult::Ok);
    clickTool("btnPrintCurPage");
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_NE(boxes()[1].text.find(" Code = "), std::string::npos) << boxes()[1].text;
    EXPECT_EQ(boxes()[1].caption, "KtOCR");
    EXPECT_TRUE(ctl->picToolBar().enabled());
}

}  // namespace
}  // namespace kt::scanctl
