// KtOCRMinCtl with the Qt backend (off-screen): the compact viewer beside the
// scan-and-recognise control on one host form, both showing the same document, as
// screenshots in the build tree (screenshots/ktocrmin-*.png).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include <filesystem>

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
#include "scancore/testing/viewerqt.h"
#include "scanctl/testing/ktocrfixture.h"
#include "viewctl/ktocrminctl.h"

namespace kt::viewctl {
namespace {

namespace fs = std::filesystem;

// At 15 twips to the pixel, 14400 / 15 = 960 and 9600 / 15 = 640, which is the image size asserted
// below; with another screen scale those assertions would not hold.
constexpr float kW = 14400, kH = 9600;  // 960 x 640 pixels each

// Both controls get the same temporary folder and file name, so each screenshot of the form shows
// one document twice. SetUp leaves them loaded and settled, and a test only has to click and
// capture.
class KtOcrMinQtTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The scan control beside the viewer places the result window's servers too.
        ASSERT_NO_FATAL_FAILURE(
            scancore::test::registerServers(scanctl::testing::ktOcrServers({"ktscrrun.dll", "KtFileAccess.dll"})));
        backend = &qt::QtBackend::install();
        temp = root.dir("temp");
        fs::copy_file(scanctl::testing::sampleScan(), temp / "scan.tif");
        // The settings are module-wide and outlive a control, so both modules are cleared here and
        // again in TearDown.
        moduleSettings() = {};
        scanctl::moduleSettings() = {};
        form = forms::Form::create("frmHost");
        form->setCaption("KtOCRMin");
        form->move(0, 0, 2 * kW, kH);
        ocr = Ref<scanctl::KtOCRCtl>(new scanctl::KtOCRCtl);
        min = Ref<KtOCRMinCtl>(new KtOCRMinCtl);
        form->adopt(ocr->userControl());
        form->adopt(min->userControl());
        ocr->userControl()->move(0, 0, kW, kH);
        min->userControl()->move(kW, 0, kW, kH);
        form->show();
        // The classes differ, so the loop drives them by member name through Dispatch. InitData
        // comes last because it works on the values put before it.
        for (Dispatch* c : {static_cast<Dispatch*>(ocr.get()), static_cast<Dispatch*>(min.get())}) {
            c->put("strTempFolder", Variant(temp.string()));
            c->put("strOcrFile", Variant("scan.tif"));
            c->put("right", Variant(std::int16_t(2)));
            c->call("InitData");
        }
        settle();
    }
    void TearDown() override {
        // The form unloads while both controls are still referenced; then the references go, and
        // the form last.
        form->unload();
        ocr = nullptr;
        min = nullptr;
        form.reset();
        moduleSettings() = {};
        scanctl::moduleSettings() = {};
        // Qt destroys objects passed to deleteLater only when their DeferredDelete events are
        // delivered. No event loop runs at this point, so they are delivered by hand before the
        // next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void settle() { scancore::test::settle(*backend, {ocr.get(), min.get()}); }
    // Settles after the click, so that a screenshot taken next shows the finished result.
    void clickTool(const std::string& key) {
        scancore::test::clickTool(*form, *min, key);
        settle();
    }
    QImage screenshot(const forms::Control& c, const std::string& name) {
        return scancore::test::screenshot(*backend, c, name);
    }
    static double ink(const QImage& img, QRect r) { return scancore::test::ink(img, r); }

    test::TempRoot root;
    fs::path temp;
    qt::QtBackend* backend = nullptr;
    std::shared_ptr<forms::Form> form;
    Ref<scanctl::KtOCRCtl> ocr;
    Ref<KtOCRMinCtl> min;
};

TEST_F(KtOcrMinQtTest, ViewerBesideTheScanControl) {
    const QImage both = screenshot(*form, "ktocrmin-beside-ktocr.png");
    ASSERT_FALSE(both.isNull());
    const QImage viewer = screenshot(*min->userControl(), "ktocrmin-mixed-view.png");
    ASSERT_EQ(viewer.width(), 960);
    ASSERT_EQ(viewer.height(), 640);
    // The page shows in the right part, the thumbnails on the left fifth.
    EXPECT_GT(ink(viewer, QRect(300, 150, 500, 400)), 0.002);
    // The strip is 960 / 5 = 192 pixels wide, and this rectangle ends at x = 180, so page ink
    // cannot satisfy the check.
    EXPECT_GT(ink(viewer, QRect(10, 60, 170, 500)), 0.002);
    clickTool("btnzoomout");
    // One step out halves the starting zoom of 100.
    EXPECT_EQ(CInt(min->get("CurrZoom")), 50);
    const QImage smaller = screenshot(*min->userControl(), "ktocrmin-zoomed-out.png");
    EXPECT_NE(viewer, smaller);
    clickTool("btnRotateLeft");
    const QImage turned = screenshot(*min->userControl(), "ktocrmin-rotated.png");
    // Compares with the zoomed-out image, not the first one, so only the rotation can account for
    // the difference.
    EXPECT_NE(smaller, turned);
}

}  // namespace
}  // namespace kt::viewctl
