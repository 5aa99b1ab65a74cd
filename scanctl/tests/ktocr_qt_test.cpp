// KtOCRCtl with the Qt backend (off-screen): the control in each view mode as a user
// sees it, written as screenshots into the build tree (screenshots/ktocr-*.png).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include <chrono>
#include <filesystem>
#include <thread>

#include "common/convert.h"
#include "common/server.h"
#include "common/testing/testroot.h"
#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/forms/screen.h"
#include "platform/forms/ui.h"
#include "platform/forms/usercontrol.h"
#include "platform/qt/qtbackend.h"
#include "scanctl/ktocrctl.h"
#include "scancore/componentids.h"

namespace kt::scanctl {
namespace {

namespace fs = std::filesystem;

class KtOcrQtTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* f : {"ktimgedit.so", "kttoolbar.so", "ktimaging.so", "ktthumbnail.so", "ktgrid.so", "kttabctl.so",
                             "ktjocr.so"})
            ASSERT_EQ(test::registerServerFile(test::serverFile(f)), S_OK) << f;
        backend = &qt::QtBackend::install();
        temp = root.dir("temp");
        fs::copy_file(fs::path(KT_SOURCE_DIR) / "examples/scanctl/sample.tif", temp / "scan.tif");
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
    /// Lets the thumbnails arrive and the faces repaint.
    void settle() {
        Dispatch& strip = ctl->imgIndex();
        for (int i = 0; i < 5000 && CLng(strip.get("ThumbsDone")) < CLng(strip.get("ThumbCount")); ++i) {
            backend->processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (int i = 0; i < 20; ++i) backend->processEvents();
    }
    void clickTool(const std::string& key) {
        Dispatch& t = ctl->tool(key);
        const float tpp = forms::app().screen().twipsPerPixelX();
        const forms::PointF p{(CLng(t.get("Left")) + 8) * tpp, (CLng(t.get("Top")) + 10) * tpp};
        forms::Ui ui(*form);
        ui.mouseDown("KtOCRCtl.KttbrControl", p);
        ui.mouseUp("KtOCRCtl.KttbrControl", p);
        settle();
    }
    QImage screenshot(const std::string& name) {
        const fs::path dir = fs::path(KT_BINARY_DIR) / "screenshots";
        fs::create_directories(dir);
        const fs::path p = dir / name;
        backend->screenshot(*ctl->userControl(), p.string());
        return QImage(QString::fromStdString(p.string()));
    }
    /// Share of dark pixels in a rectangle of the screenshot.
    static double ink(const QImage& img, QRect r) {
        int dark = 0, all = 0;
        for (int y = r.top(); y <= r.bottom(); y += 2)
            for (int x = r.left(); x <= r.right(); x += 2, ++all)
                if (qGray(img.pixel(x, y)) < 128) ++dark;
        return all ? double(dark) / all : 0;
    }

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

}  // namespace
}  // namespace kt::scanctl
