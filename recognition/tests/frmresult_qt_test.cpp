// The result window with the Qt backend (off-screen), as a clerk sees it: the field
// tab with a recognised value and a date that failed its check in red, the cell
// editor open, and the body-text tab on two pages of a run. The recognition runs
// first under the headless backend (its boxes answered); then Qt takes over the
// same forms. Screenshots land in build/screenshots/frmresult-*.png.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include <filesystem>

#include "common/convert.h"
#include "common/server.h"
#include "common/testing/testroot.h"
#include "fixtures.h"
#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/forms/headlessbackend.h"
#include "platform/forms/input.h"
#include "platform/forms/screen.h"
#include "platform/forms/textbox.h"
#include "platform/forms/ui.h"
#include "platform/forms/usercontrol.h"
#include "platform/qt/qtbackend.h"
#include "recognition/frmresult.h"
#include "recognition/resultids.h"
#include "scanctl/ktocrctl.h"
#include "scanctl/testing/ktocrfixture.h"
#include "samplepages.h"

namespace kt::recognition {
namespace {

namespace fs = std::filesystem;
using scancore::getById;
using scancore::putById;

// Takes one control from field definitions to a finished run, then checks grabbed images of its
// result window against what the grid reports about its cells. These definitions fill the grid in
// order, one row each below the header, which is why the date is row 3 later on. Grid and form
// measures are in twips and image measures in pixels, converted at 15 twips to the pixel.
// Everything that shows a message box happens before Qt takes over, while answers can still be
// queued.
constexpr const char* kFields =
    "<props>"
    "<prop><id>1</id><name>文件标题</name><type>1</type><len>30</len><value/></prop>"
    "<prop><id>2</id><name>文号</name><type>1</type><len>20</len><value>京财发[2005]12号</value></prop>"
    "<prop><id>3</id><name>发文日期</name><type>3</type><len>10</len><value>2005-3-7</value></prop>"
    "<prop><id>4</id><name>金额</name><type>2</type><len>12</len><value>12500.00</value></prop>"
    "<prop><id>5</id><name>份数</name><type>2</type><len>4</len><value>3</value></prop>"
    "<prop><id>6</id><name>密级</name><type>4</type><len>4</len><value>秘密</value></prop>"
    "</props>";

TEST(FrmResultQt, TheWindowOnEachTab) {
    test::TempRoot root;
    ASSERT_NO_FATAL_FAILURE(scancore::test::registerServers(scanctl::testing::ktOcrServers({"ktmsxml.dll"})));
    const fs::path temp = root.dir("temp");
    ASSERT_NO_FATAL_FAILURE(writeSamplePages(temp / "doc.tif"));

    forms::app().setBackend(std::make_unique<forms::HeadlessBackend>());
    // The settings live outside the control, so they are emptied here and again at the end;
    // otherwise values could pass between this test and others in the same process.
    scanctl::moduleSettings() = {};
    auto host = forms::Form::create("frmHost");
    host->move(0, 0, 12300, 9300);
    Ref<scanctl::KtOCRCtl> ctl(new scanctl::KtOCRCtl);
    host->adopt(ctl->userControl());
    ctl->userControl()->move(0, 0, 12000, 9000);
    host->show();
    Ref<Dispatch> dom = createObject("MSXML2.DOMDocument");
    ASSERT_TRUE(CBool(dom->call("loadXML", {Variant(kFields)})));
    Variant v(dom);
    // The definitions are assigned as an object reference under dispatch id 4. Args is built on
    // the address of v, so v must be a named variable that lives through the call.
    ctl->invoke(4, InvokeKind::PropertyPutRef, Args(&v, 1));
    ctl->put("strTempFolder", Variant(temp.string()));
    ctl->put("strOcrFile", Variant("doc.tif"));
    // Level 3 shows both tabs; at level 2 the body-text tab used further down would be hidden.
    ctl->put("right", Variant(std::int16_t(3)));
    ctl->call("InitData");
    // The box that ends the run appears inside the click, so its answer has to be queued first.
    forms::app().headless()->pushAnswer(forms::MsgBoxResult::Ok);
    ctl->KttbrControl_Click(ctl->tool("btnTextOCR"));
    ASSERT_EQ(forms::app().headless()->messages().size(), 1u);

    FrmResult& w = *ctl->frmResult();
    w.SetDataIntomsfField("文件标题", "关于扫描件归档的通知");
    w.SetDataIntomsfField("发文日期", "2005/3/7");  // fails the date check: red
    w.SetDataIntomsfField("金额", "12,500.50");

    kt::qt::QtBackend& qt = kt::qt::QtBackend::install();
    const fs::path dir = fs::path(KT_BINARY_DIR) / "screenshots";
    fs::create_directories(dir);
    auto shot = [&](const std::string& name) {
        // Painting is queued work and one event can post another, so several rounds run before the
        // picture is taken.
        for (int i = 0; i < 20; ++i) qt.processEvents();
        const std::string file = (dir / name).string();
        qt.screenshot(w.form(), file);
        // The image is read back from disk; a file that is missing or unreadable gives a null
        // image, which the callers test for.
        return QImage(QString::fromStdString(file));
    };
    w.form().show();
    // The field tab, the date's cell red where the grid says the cell is.
    putById(w.tabs(), tab::kTab, Variant(std::int16_t(0)));
    QImage fields = shot("frmresult-fields.png");
    ASSERT_FALSE(fields.isNull());
    // The form is 11790 twips wide, which makes 786 pixels.
    EXPECT_EQ(fields.width(), 11790 / 15);
    Dispatch& g = w.grid();
    // The cell position and size properties describe the current cell, so row and column must be
    // set before they are read.
    putById(g, grid::kRow, Variant(3));
    putById(g, grid::kCol, Variant(5));
    const forms::Control& site = w.tabSurface().control("msfField");
    const forms::Point origin = site.toScreen({0, 0});
    const forms::Point formOrigin = w.form().toScreen({0, 0});
    // The grid's offset within the form, plus 2 pixels of border, plus the cell's offset in
    // pixels. With the grid 10 pixels in and a cell at 7500 twips, cx is 10 + 2 + 500 = 512.
    const int cx = origin.x - formOrigin.x + 2 + CLng(getById(g, grid::kCellLeft)) / 15;
    const int cy = origin.y - formOrigin.y + 2 + CLng(getById(g, grid::kCellTop)) / 15;
    const int cw = CLng(getById(g, grid::kCellWidth)) / 15, ch = CLng(getById(g, grid::kCellHeight)) / 15;
    int red = 0;
    for (int y = cy; y < cy + ch; ++y)
        for (int x = cx; x < cx + cw; ++x) {
            const QRgb p = fields.pixel(x, y);
            // Pure red passes, while a pale edge pixel such as 255, 128, 128 does not, so the
            // count rests on the solid strokes of the text.
            if (qRed(p) > 180 && qGreen(p) < 80 && qBlue(p) < 80) ++red;
        }
    EXPECT_GT(red, 20) << "no red text in the date's cell";

    // The editor open over the date's cell, as a double click opens it.
    putById(g, grid::kRow, Variant(3));
    putById(g, grid::kCol, Variant(5));
    // Input points are in twips of the grid's site, so the 2-pixel border is 30 here. A cell at
    // 7000 with a width of 3460 is hit at 7000 + 30 + 1730 = 8760.
    const forms::PointF centre{CSng(getById(g, grid::kCellLeft)) + 30 + CSng(getById(g, grid::kCellWidth)) / 2,
                               CSng(getById(g, grid::kCellTop)) + 30 + CSng(getById(g, grid::kCellHeight)) / 2};
    auto& gridFrame = w.tabSurface().controlAs<forms::Container>("msfField");
    // The control named msfField is only a frame: its first child holds the site that receives the
    // mouse. The reference cast throws if that child is no container.
    forms::Control& gridSite = dynamic_cast<forms::Container&>(*gridFrame.controls().front()).control("Grid");
    forms::input::mouseDown(gridSite, forms::MouseButton::Left, 0, centre);
    forms::input::mouseUp(gridSite, forms::MouseButton::Left, 0, centre);
    forms::input::doubleClick(gridSite, forms::MouseButton::Left, 0, centre);
    forms::input::mouseUp(gridSite, forms::MouseButton::Left, 0, centre);
    forms::Ui ui(w.tabSurface());
    ASSERT_TRUE(w.tabSurface().control("txtEditValue").visible());
    // End puts the caret behind the text, so the dash is appended and the editor shows 2005/3/7-
    // in the picture. Escape then discards it, leaving the cell as it was.
    ui.pressKey(forms::KeyCode::End);
    ui.typeText("txtEditValue", "-");
    EXPECT_FALSE(shot("frmresult-editing.png").isNull());
    ui.pressKey(forms::KeyCode::Escape);

    // The body-text tab: the page with its lines marked beside its text.
    putById(w.tabs(), tab::kTab, Variant(std::int16_t(1)));
    QImage page1 = shot("frmresult-text-page1.png");
    ASSERT_FALSE(page1.isNull());
    ui.click("cmdNext");
    QImage page2 = shot("frmresult-text-page2.png");
    EXPECT_EQ(w.tabSurface().controlAs<forms::TextBox>("txtPage").text(), "2/3");
    EXPECT_NE(page1, page2);

    // The window goes before the control that owns it; w refers into that control and must not be
    // used once ctl is released.
    w.form().hide();
    w.unload();
    ctl = nullptr;
    host.reset();
    scanctl::moduleSettings() = {};
    // No event loop runs here, so widgets marked for deferred deletion would stay alive; this
    // delivers those deletions for every receiver before the test ends.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace kt::recognition
