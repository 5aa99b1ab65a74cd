// Geometry and units, naming and lookup, hit testing, pointers, tooltips, sites and
// the lifetime rules of controls.
#include <gmock/gmock-matchers.h>

#include "fixture.h"
#include "platform/forms/commandbutton.h"
#include "platform/forms/error.h"
#include "platform/forms/form.h"
#include "platform/forms/label.h"
#include "platform/forms/picturebox.h"
#include "platform/forms/site.h"
#include "platform/forms/textbox.h"
#include "platform/forms/tooltip.h"
#include "platform/forms/ui.h"
#include "platform/forms/usercontrol.h"

namespace kt::forms::testing {
namespace {

using ::testing::HasSubstr;

using ControlsTest = FormsTest;

// Fixes the scale the other geometry checks in this file rely on: 15 twips to a pixel on both
// axes, which is 1440 twips per inch at 96 pixels per inch.
TEST_F(ControlsTest, TwipsAndPixelsConvertThroughTheScreen) {
    EXPECT_EQ(app().screen().twipsPerPixelX(), 15.0f);
    EXPECT_EQ(app().screen().twipsPerPixelY(), 15.0f);
    EXPECT_EQ(app().screen().bitsPerPixel(), 32);

    auto page = Form::create("page");
    page->setScaleMode(ScaleMode::Pixels);
    auto surface = UserControl::create("Ostrel", ScaleMode::Pixels);
    page->adopt(surface);
    surface->move(10, 20, 400, 100);  // the page's units: pixels
    // Bounds are compared in twips whatever units the container uses: 10, 20, 400 and 100 pixels
    // times 15 give 150, 300, 6000 and 1500.
    EXPECT_EQ(surface->boundsTwips(), (RectF{150, 300, 6000, 1500}));
    EXPECT_EQ(surface->scaleWidth(), 400.0f);
    EXPECT_EQ(surface->sizePixels(), (Size{400, 100}));

    auto& lbl = surface->add<Label>("lblName");
    lbl.move(5, 6, 30, 12);  // the user control's units: pixels
    EXPECT_EQ(lbl.boundsTwips(), (RectF{75, 90, 450, 180}));
    page->move(1500, 3000);  // a form is placed in twips of the screen
    // The screen position adds up the whole chain of containers: the form's 1500 and 3000 twips
    // become 100 and 200 pixels, then the user control's offset and the label's own are added. No
    // caption bar or border takes part in the sum.
    EXPECT_EQ(lbl.screenRect(), (Rect{100 + 10 + 5, 200 + 20 + 6, 30, 12}));

    // Twips kept as single precision round to whole pixels only at the edge.
    auto frm = Form::create("frmT");
    auto& pic = frm->add<PictureBox>("picInner");
    // The width comes to 246.75 twips, or 16.45 pixels. The fraction must survive in width(),
    // while boundsPixels() yields 16.
    pic.move(0, 0, 4935.0f * 0.05f, 1215);
    EXPECT_FLOAT_EQ(pic.width(), 246.75f);
    EXPECT_EQ(pic.boundsPixels().width, 16);
}

// The first move changes the size and counts once, the second changes only the position and adds
// nothing, and setWidth brings the count to 2. A negative height must throw an error naming the
// control and leave the old height of 1215 in place.
TEST_F(ControlsTest, ResizeIsRaisedOnceForEverySizeChangeOnly) {
    auto frm = Form::create("frmT");
    auto& pic = frm->add<PictureBox>("picContain");
    int resizes = 0;
    pic.onResize.connect([&] { ++resizes; });
    pic.move(210, 4590, 4935, 1215);
    pic.move(300, 4590);
    EXPECT_EQ(resizes, 1);
    pic.setWidth(5000);
    EXPECT_EQ(resizes, 2);
    EXPECT_THAT(errorOf([&] { pic.setHeight(-1); }), HasSubstr("picContain"));
    EXPECT_EQ(pic.height(), 1215.0f);
}

TEST_F(ControlsTest, NamesAreUniquePerScopeAndFoundByPath) {
    auto frm = Form::create("frmDemo");
    auto& bar = frm->add<PictureBox>("picToolBar");
    bar.add<PictureBox>("cmdbar");
    // Two controls may share a name in one scope when each has its own index. The bare name is
    // then ambiguous, so looking up "cmd" further down is an error, while "cmd(1)" finds the
    // second.
    bar.add<CommandButton>("cmd", 0);
    bar.add<CommandButton>("cmd", 1);
    auto uc = UserControl::create("KtOCRCtl");
    uc->add<Label>("lblLoading");
    frm->adopt(uc);

    // Comparing addresses proves that both lookups reach the same object: names ignore case, and a
    // control nested in a picture box is found from the form with or without its container's name.
    EXPECT_EQ(&frm->control("CMDBAR"), &frm->control("picToolBar.cmdbar"));
    EXPECT_EQ(frm->control("cmd(1)").index(), 1);
    EXPECT_EQ(frm->control("KtOCRCtl.lblLoading").path(), "frmDemo.KtOCRCtl.lblLoading");
    // The user control's children are its own: the form's scope does not reach them.
    EXPECT_EQ(frm->findControl("lblLoading"), nullptr);

    // The new label's name differs from the existing "cmdbar" only in case, and its type differs
    // too, yet it still counts as a duplicate.
    EXPECT_THAT(errorOf([&] { bar.add<Label>("cmdBar"); }), HasSubstr("already has a control named \"cmdBar\""));
    EXPECT_THAT(errorOf([&] { frm->control("cmdNope"); }),
                AllOf(HasSubstr("no control named \"cmdNope\" in \"frmDemo\""), HasSubstr("picToolBar")));
    EXPECT_THAT(errorOf([&] { frm->control("cmd"); }), HasSubstr("control array"));
    EXPECT_THAT(errorOf([&] { frm->control("KtOCRCtl.lblNope"); }), HasSubstr("in \"frmDemo.KtOCRCtl\""));
    // The name exists but belongs to a PictureBox, so asking for it as a TextBox must throw rather
    // than return a wrongly typed reference.
    EXPECT_THAT(errorOf([&] { frm->controlAs<TextBox>("cmdbar"); }), HasSubstr("cmdbar"));
}

// The label covers x from 100 to 2100 and the button x from 1000 to 3000 over the same height, so
// they share the strip from 1000 to 2100. The later sibling starts on top.
TEST_F(ControlsTest, PointingHitsTheTopmostShownEnabledControl) {
    auto frm = Form::create("frmDemo");
    frm->move(0, 0, 6000, 4000);
    auto& bar = frm->add<PictureBox>("picToolBar");
    bar.move(0, 0, 6000, 4000);
    auto& under = bar.add<Label>("lblUnder");
    under.move(100, 100, 2000, 1000);
    auto& over = bar.add<CommandButton>("cmdOver");
    over.move(1000, 100, 2000, 1000);
    frm->show();
    Ui ui(*frm);

    // The overlapping part belongs to the sibling on top.
    EXPECT_EQ(ui.mouseDown("lblUnder", {1500, 500}).get(), &over);
    ui.mouseUp("lblUnder", {1500, 500});
    EXPECT_EQ(ui.click("lblUnder").get(), &over);  // its centre is under the button too
    // With the button at the back, the same click at the label's centre (1100, 600 in the picture
    // box) reaches the label.
    over.zOrder(ZOrderPosition::Back);
    EXPECT_EQ(ui.click("lblUnder").get(), &under);

    // A disabled control lets the press through to what lies below it: the sibling
    // under it, else its container; nothing reaches the disabled control itself.
    int clicks = 0;
    under.onClick.connect([&] { ++clicks; });
    under.setEnabled(false);
    EXPECT_EQ(ui.click("lblUnder").get(), &over);
    over.setVisible(false);
    EXPECT_EQ(ui.click("lblUnder").get(), &bar);
    EXPECT_EQ(clicks, 0);

    under.setVisible(false);
    // A hidden target is an error, unlike a disabled one, which lets the click fall through.
    EXPECT_THAT(errorOf([&] { ui.click("lblUnder"); }), HasSubstr("is not shown"));
}

// A screen pointer other than Default wins over the controls' own pointers without overwriting
// them, so the picture box shows its hourglass again once the screen returns to Default.
TEST_F(ControlsTest, ScreenPointerOverridesEveryControl) {
    auto frm = Form::create("frmT");
    auto& pic = frm->add<PictureBox>("picContain");
    pic.setMousePointer(MousePointer::Hourglass);
    auto& lbl = frm->add<Label>("lbl");
    EXPECT_EQ(lbl.effectiveMousePointer(), MousePointer::Default);
    app().screen().setMousePointer(MousePointer::Hourglass);
    EXPECT_EQ(lbl.effectiveMousePointer(), MousePointer::Hourglass);
    app().screen().setMousePointer(MousePointer::Default);
    EXPECT_EQ(pic.effectiveMousePointer(), MousePointer::Hourglass);
    pic.setMousePointer(MousePointer::Default);
    EXPECT_EQ(pic.effectiveMousePointer(), MousePointer::Default);
}

TEST_F(ControlsTest, TooltipsFollowThePointer) {
    auto frm = Form::create("frmResult");
    auto& cell = frm->add<Label>("lblCell");
    cell.move(0, 0, 3000, 600);
    auto& plain = frm->add<Label>("lblPlain");
    plain.move(0, 1000, 3000, 600);
    cell.setToolTipText("2005-03-07");
    frm->show();
    Ui ui(*frm);
    ui.mouseMove("lblCell", {100, 100});
    EXPECT_EQ(app().toolTip(), "2005-03-07");
    // Moving onto a control without a tooltip has to clear the text left by the previous one.
    ui.mouseMove("lblPlain", {100, 100});
    EXPECT_EQ(app().toolTip(), "");

    // A tooltip window with one tool over a rectangle of a pixel surface.
    auto page = Form::create("page");
    auto surface = UserControl::create("Ostrel", ScaleMode::Pixels);
    page->adopt(surface);
    // The page still measures in twips, so this makes a surface of 400 by 100 pixels, while its
    // mouse events report pixels.
    surface->move(0, 0, 6000, 1500);
    page->show();
    ToolTip tip(*surface);
    // The tool is set before the move is relayed, so the relay already sees a rectangle around the
    // pointer: at 50, 20 it starts at 48, 18 and is 4 pixels wide and high. At 100, 20 no tool is
    // set, the pointer lies outside the old rectangle and the text goes away.
    surface->onMouseMove.connect([&](const MouseEvent& e) {
        const Point p{static_cast<int>(e.x), static_cast<int>(e.y)};
        if (p.x >= 40 && p.x < 60)
            tip.setTool(1, {p.x - 2, p.y - 2, 4, 4}, "签名用户:张三  签名时间:2024-01-02");
        tip.relayMouseMove(p);
    });
    Ui pageUi(*page);
    pageUi.mouseMove("Ostrel", {50, 20});
    EXPECT_EQ(tip.shownText(), "签名用户:张三  签名时间:2024-01-02");
    EXPECT_EQ(app().toolTip(), tip.shownText());
    pageUi.mouseMove("Ostrel", {100, 20});
    EXPECT_EQ(tip.shownText(), "");
    EXPECT_EQ(app().toolTip(), "");
}

// Writes what the view receives into the same list the site's handlers use, so one comparison
// checks the order between them. The list is held by reference and must outlive the view.
class RecordingView : public SiteView {
public:
    explicit RecordingView(std::vector<std::string>& log) : m_log(log) {}
    void paint(Painter& p) override {
        m_log.push_back("paint " + std::to_string(p.width()) + "x" + std::to_string(p.height()));
    }
    void mouseDown(const MouseEvent& e) override { m_log.push_back("view down " + std::to_string(int(e.x))); }
    void focusChanged(bool gained) override { m_log.push_back(gained ? "view focus" : "view blur"); }
    void resized() override { m_log.push_back("view resized"); }

private:
    std::vector<std::string>& m_log;
};

TEST_F(ControlsTest, SitesPassInputToTheirViewAfterTheirOwnEvents) {
    auto frm = Form::create("frmDemo");
    auto& site = frm->add<Site>("KtImgView");
    site.move(2160, 480, 6135, 7320);
    auto view = std::make_unique<RecordingView>(log);
    // Attached after the first move, so that move's resize does not appear in the log.
    site.setView(view.get());
    site.onMouseDown.connect([&](const MouseEvent& e) { log.push_back("site down " + std::to_string(int(e.x))); });
    site.onGotFocus.connect([&] { log.push_back("site GotFocus"); });
    frm->show();  // the only control that takes the focus gets it

    Ui ui(*frm);
    ui.mouseDown("KtImgView", {300, 300});
    ui.mouseUp("KtImgView", {300, 300});
    // 6000 by 7320 twips are 400 by 488 pixels, the size the paint entry must show.
    site.setWidth(6000);
    site.refresh();
    EXPECT_EQ(log, (std::vector<std::string>{"site GotFocus", "view focus", "site down 300", "view down 300",
                                             "view resized", "paint 400x488"}));

    // Either side may go first without leaving the other dangling.
    view.reset();
    EXPECT_EQ(site.view(), nullptr);
    // Painting a site whose view has gone must still work.
    site.refresh();
    auto second = std::make_unique<RecordingView>(log);
    {
        // The form ends with this block and takes its site along while the view lives on, so the
        // view's pointer to the site has to be cleared.
        auto other = Form::create("frmOther");
        auto& s2 = other->add<Site>("KtImgIndex");
        s2.setView(second.get());
    }
    EXPECT_EQ(second->site(), nullptr);
}

TEST_F(ControlsTest, DestroyedControlsFailCleanly) {
    auto frm = Form::create("frmDemo");
    auto& b = frm->add<CommandButton>("cmdClose");
    b.move(0, 0, 1000, 400);
    frm->show();
    Ui ui(*frm);
    // The click handler drops the last reference to the form the click runs in.
    std::weak_ptr<Form> weak = frm;
    b.onClick.connect([&] { frm.reset(); });
    ui.click("cmdClose");
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(app().focused(), nullptr);
    EXPECT_THAT(errorOf([&] { ui.click("cmdClose"); }), HasSubstr("has been destroyed"));
}

TEST_F(ControlsTest, ExplicitRedrawRunsThePaintHandlers) {
    auto frm = Form::create("frmDemo");
    auto& inner = frm->add<PictureBox>("picInner");
    inner.move(0, 0, 1500, 300);
    int paints = 0;
    Size painted;
    inner.onPaint.connect([&](Painter& p) {
        ++paints;
        painted = {p.width(), p.height()};
    });
    inner.refresh();  // not shown yet: nothing to draw
    EXPECT_EQ(paints, 0);
    frm->show();
    // Show and refresh together must give exactly one Paint, on a painter of 1500/15 by 300/15
    // pixels.
    inner.refresh();
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(painted, (Size{100, 20}));
}

}  // namespace
}  // namespace kt::forms::testing
