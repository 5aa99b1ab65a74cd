// KtOCRCtl with the Qt backend (off-screen): the control in each view mode, after a
// scan, with the deskew line it suggests, while a deskew line is drawn, after the
// deskew and during whole-page recognition, as a user sees it, written as
// screenshots into the build tree (screenshots/ktocr-*.png).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "common/convert.h"
#include "common/server.h"
#include "common/testing/testroot.h"
#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/forms/picturebox.h"
#include "platform/forms/screen.h"
#include "platform/forms/ui.h"
#include "platform/forms/usercontrol.h"
#include "platform/qt/qtbackend.h"
#include "recognition/textrecog.h"
#include "scanctl/ktocrctl.h"
#include "scancore/componentids.h"
#include "scancore/testing/viewerqt.h"
#include "scanctl/testing/ktocrfixture.h"

namespace kt::scanctl {
namespace {

namespace fs = std::filesystem;

class KtOcrQtTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(scancore::test::registerServers(testing::ktOcrServers({"ktscan.so"})));
        backend = &qt::QtBackend::install();
        temp = root.dir("temp");
        fs::copy_file(testing::sampleScan(), temp / "scan.tif");
        form = forms::Form::create("frmHost");
        form->setCaption("KtOCR");
        form->move(0, 0, 14400, 9600);
        ctl = Ref<KtOCRCtl>(new KtOCRCtl);
        form->adopt(ctl->userControl());
        ctl->userControl()->move(0, 0, 14400, 9600);
        form->show();
        moduleSettings() = {};
        ctl->put("strTempFolder", Variant(temp.string()));
        ctl->put("strOcrFile", Variant("scan.tif"));
        ctl->put("right", Variant(std::int16_t(3)));
        ctl->call("InitData");
        settle();
    }
    void TearDown() override {
        form->unload();
        ctl = nullptr;
        form.reset();
        moduleSettings() = {};
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void settle() { scancore::test::settle(*backend, {ctl.get()}); }
    void clickTool(const std::string& key) {
        scancore::test::clickTool(*form, *ctl, key);
        settle();
    }
    QImage screenshot(const std::string& name) { return scancore::test::screenshot(*backend, *ctl->userControl(), name); }
    static double ink(const QImage& img, QRect r) { return scancore::test::ink(img, r); }

    test::TempRoot root;
    fs::path temp;
    qt::QtBackend* backend = nullptr;
    std::shared_ptr<forms::Form> form;
    Ref<KtOCRCtl> ctl;
};

TEST_F(KtOcrQtTest, EachViewModeAsTheUserSeesIt) {
    // Mixed view: strip on the left fifth, the page beside it.
    const QImage mixed = screenshot("ktocr-mixed-view.png");
    ASSERT_FALSE(mixed.isNull());
    EXPECT_EQ(mixed.width(), 960);
    EXPECT_EQ(mixed.height(), 640);
    for (int i = 0; i < 4; ++i) clickTool("btnNextPage");
    screenshot("ktocr-mixed-view-page5.png");
    clickTool("btnPrevPage");
    clickTool("btnPrevPage");
    clickTool("btnPrevPage");
    clickTool("btnView");  // mixed -> page view
    EXPECT_EQ(ctl->viewMode(), 1);
    const QImage page = screenshot("ktocr-page-view.png");
    clickTool("btnView");  // page -> index view
    EXPECT_EQ(ctl->viewMode(), 2);
    const QImage index = screenshot("ktocr-index-view.png");
    EXPECT_NE(mixed, page);
    EXPECT_NE(page, index);
    // Below the toolbar, the right half shows the page in page view and thumbnails in
    // index view: the panes really changed.
    const QRect right(600, 120, 300, 400);
    EXPECT_NE(ink(page, right), ink(index, right));
}

TEST_F(KtOcrQtTest, DeskewLineAndScanAsTheUserSeesThem) {
    // The sample's pages are straight: a page turned by 3° is appended by the feeder.
    const fs::path sheets = root.dir("sheets");
    const QImage straight(QString::fromStdString((fs::path(KT_BINARY_DIR) / "share/scan-sheets/sheet-01.tif").string()));
    ASSERT_FALSE(straight.isNull());
    QImage skewed(straight.size(), QImage::Format_Grayscale8);
    skewed.fill(255);
    {
        QPainter p(&skewed);
        p.translate(skewed.width() / 2.0, skewed.height() / 2.0);
        p.rotate(3);
        p.translate(-skewed.width() / 2.0, -skewed.height() / 2.0);
        p.drawImage(0, 0, straight);
    }
    ASSERT_TRUE(skewed.convertToFormat(QImage::Format_Mono).save(QString::fromStdString((sheets / "sheet.png").string())));
    ::setenv("KT_SCANNER", ("feeder:" + sheets.string()).c_str(), 1);
    clickTool("btnInstScan");
    ::unsetenv("KT_SCANNER");
    ASSERT_EQ(ctl->currentPage(), 7);
    const QImage scanned = screenshot("ktocr-after-scan.png");
    EXPECT_EQ(ctl->toolText("txtPageNumber"), "7/7");

    // The line is drawn along the turned text, then released.
    clickTool("btnzoomout");
    clickTool("btnzoomout");
    clickTool("btnReLean");
    // The skew finder's suggestion is drawn at once; the user draws one of their own.
    EXPECT_TRUE(ctl->suggestedLine());
    const QImage suggested = screenshot("ktocr-deskew-suggested.png");
    forms::Ui ui(*form);
    const float tpp = forms::app().screen().twipsPerPixelX();
    const int x1 = 60, y1 = 120, x2 = 440, y2 = y1 + static_cast<int>(std::lround((x2 - x1) * std::tan(3 * M_PI / 180)));
    ui.mouseDown("KtOCRCtl.KtImgView", {x1 * tpp, y1 * tpp});
    ui.mouseMove("KtOCRCtl.KtImgView", {x2 * tpp, y2 * tpp});
    settle();
    const QImage line = screenshot("ktocr-deskew-line.png");
    ui.mouseUp("KtOCRCtl.KtImgView", {x2 * tpp, y2 * tpp});
    settle();
    const QImage deskewed = screenshot("ktocr-after-deskew.png");
    EXPECT_EQ(CStr(ctl->get("strOcrFile")).rfind("~KT", 0), 0u);
    // The red line shows while it is drawn, and is gone with the straightened page.
    auto red = [](const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb c = img.pixel(x, y);
                if (qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80) ++n;
            }
        return n;
    };
    EXPECT_GT(red(suggested), 200);
    EXPECT_GT(red(line), 200);
    EXPECT_LT(red(deskewed), 20);
    EXPECT_NE(scanned, deskewed);
}

TEST_F(KtOcrQtTest, TheProgressStripDuringARun) {
    // What the user sees with two pages of three read: the strip in place of the
    // working surface, the bar at two thirds.
    ctl->call("WaitingReg");
    ctl->textRecognition().strip().advance(2, 3);
    settle();
    const QImage shot = screenshot("ktocr-progress.png");
    ASSERT_FALSE(shot.isNull());
    auto& track = ctl->userControl()->controlAs<forms::PictureBox>("picProgress");
    const forms::Rect r = track.screenRect();
    const forms::Rect base = ctl->userControl()->screenRect();
    const int left = r.left - base.left, top = r.top - base.top, width = r.width, mid = top + r.height / 2;
    // The bar: coloured up to two thirds of the track, white after.
    const QRgb done = shot.pixel(left + width / 3, mid), rest = shot.pixel(left + width * 5 / 6, mid);
    EXPECT_NE(done, rest);
    EXPECT_EQ(qRed(rest), 255);
    EXPECT_LT(qRed(done), 64) << "the bar's colour (0xC08000 as BGR: blue)";
    // Nothing of the toolbar or the page view shows.
    EXPECT_FALSE(ctl->picToolBar().isShown());
}

}  // namespace
}  // namespace kt::scanctl
