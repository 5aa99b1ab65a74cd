// The tab control headless: captions, visibility, selection by code, pointer and
// keys with the Click event, children shown only on their tab, and bad indexes.
#include <gtest/gtest.h>

#include <functional>

#include "common/comerror.h"
#include "common/convert.h"
#include "common/testing/automation.h"
#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/forms/headlessbackend.h"
#include "platform/forms/picturebox.h"
#include "platform/forms/screen.h"
#include "platform/forms/softwarepainter.h"
#include "platform/forms/textbox.h"
#include "platform/forms/ui.h"
#include "platform/forms/usercontrol.h"
#include "platform/tabctl/sstab.h"

namespace kt::tabctl {
namespace {

using kt::test::getProp;
using kt::test::putProp;

/// The result window's tab control: two tabs "表头属性" and "正文", a text box on each.
class TabTest : public ::testing::Test {
protected:
    // Builds the two-tab control on a headless form. The backend is set before the form is
    // created, and the tab count before the captions, so that tabs 0 and 1 exist when they are
    // named. The event log is attached only once the tabs and their children are in place, so it
    // holds nothing from that part of the setup.
    void SetUp() override {
        forms::app().setBackend(std::make_unique<forms::HeadlessBackend>());
        form = forms::Form::create("frmHost");
        tab = Ref<SSTab>(new SSTab);
        form->adopt(tab->userControl());
        tab->userControl()->move(60, 45, 11700, 5190);
        putProp(*tab, "Tabs", {Variant(std::int16_t(2))});
        putProp(*tab, "TabCaption", {Variant(std::int16_t(0)), Variant("表头属性")});
        putProp(*tab, "TabCaption", {Variant(std::int16_t(1)), Variant("正文")});
        field = &tab->page(0).add<forms::TextBox>("txtField");
        field->move(90, 4860, 6540, 375);
        EXPECT_EQ(&tab->childContainer(), &tab->page(0));  // tab 0 is selected
        body = &tab->page(1).add<forms::TextBox>("txtPage");
        body->move(855, 4860, 600, 330);
        recorder = Ref<kt::test::EventLog>(new kt::test::EventLog(SSTab::info()));
        // Click's argument is converted to a 32-bit integer and added to the log entry. Other
        // events get an empty detail without their arguments being read, so gaining the focus is
        // logged as plain "GotFocus".
        recorder->detail = [](DispId id, Args args) {
            return id == SSTab::kEvClick ? std::to_string(changeType(args[0], VT_I4).i4()) : std::string();
        };
        tab->advise(recorder);
        form->move(0, 0, 12000, 6000);
        form->show();
    }
    // Drops the form, which adopted the control's surface, while the fixture still holds the
    // control itself.
    void TearDown() override {
        form.reset();
        tab = nullptr;
    }
    std::string stripPath() const { return tab->userControl()->name() + ".Tabs"; }
    // Presses and releases the pointer at the centre of a tab. tabRect is in pixels while the
    // simulated pointer takes twips, so the centre is scaled: at 15 twips per pixel, a tab
    // reaching from 0 to 100 is pressed at x = 750. The tab must be visible, as a hidden one has
    // an empty rectangle.
    void clickTab(int index) {
        const forms::Rect r = tab->strip().tabRect(index);
        const float tpp = forms::app().screen().twipsPerPixelX();
        forms::Ui(*form).click(stripPath());  // somewhere on the strip first: the focus
        forms::Ui ui(*form);
        const forms::PointF p{(r.left + r.width / 2.0f) * tpp, (r.top + r.height / 2.0f) * tpp};
        ui.mouseDown(stripPath(), p);
        ui.mouseUp(stripPath(), p);
    }
    // Paints the strip into an off-screen image and returns the texts in drawing order, so a test
    // can check which captions appear and also which one lies on top.
    std::vector<std::string> captionsPainted() {
        const forms::Size s = tab->stripSite().sizePixels();
        forms::Image image(s.width, s.height);
        forms::SoftwarePainter p(image);
        tab->stripSite().paintContent(p);
        std::vector<std::string> out;
        for (const auto& t : p.texts()) out.push_back(t.text);
        return out;
    }

    std::shared_ptr<forms::Form> form;
    Ref<SSTab> tab;
    Ref<kt::test::EventLog> recorder;
    // Borrowed pointers to the boxes added to pages 0 and 1; the fixture never deletes them.
    forms::TextBox* field = nullptr;
    forms::TextBox* body = nullptr;
};

TEST_F(TabTest, CaptionsAndChildrenShownOnlyOnTheirTab) {
    EXPECT_EQ(getProp(*tab, "TabCaption", {Variant(std::int16_t(1))}).bstr().utf8(), "正文");
    EXPECT_EQ(captionsPainted(), (std::vector<std::string>{"正文", "表头属性"}));  // the selected tab last, on top
    EXPECT_EQ(changeType(getProp(*tab, "Tab"), VT_I4).i4(), 0);
    EXPECT_TRUE(field->isShown());
    EXPECT_FALSE(body->isShown());
    putProp(*tab, "Tab", {Variant(std::int16_t(1))});
    EXPECT_FALSE(field->isShown());
    EXPECT_TRUE(body->isShown());
    EXPECT_EQ(&tab->childContainer(), &tab->page(1));
    // Click carries the tab that was left, not the one now selected: going from 0 to 1 logs 0.
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"Click 0"}));
    // Children sit in the control's coordinates: the page covers the whole control.
    EXPECT_EQ(body->boundsTwips().top, 4860);
    // 5190 is the height SetUp gave the whole control, with nothing taken off for the strip.
    EXPECT_EQ(tab->page(1).boundsTwips().height, 5190);
    // The same tab again raises nothing.
    putProp(*tab, "Tab", {Variant(std::int16_t(1))});
    EXPECT_EQ(recorder->log.size(), 1u);
}

TEST_F(TabTest, PressingATabOrAnArrowKeySelectsIt) {
    clickTab(1);
    EXPECT_EQ(tab->tab(), 1);
    EXPECT_TRUE(body->isShown());
    forms::Ui ui(*form);
    // The first Left goes from tab 1 to tab 0. The second finds no tab before it, and the
    // selection must stay there instead of wrapping round to tab 1.
    ui.pressKey(forms::KeyCode::Left);
    EXPECT_EQ(tab->tab(), 0);
    ui.pressKey(forms::KeyCode::Left);
    EXPECT_EQ(tab->tab(), 0);
    // GotFocus comes from the extra click in clickTab, Click 0 from leaving tab 0 and Click 1 from
    // the first Left. The second Left adds no entry because the selection did not change.
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"GotFocus", "Click 0", "Click 1"}));
}

TEST_F(TabTest, TabVisibleHidesATabAndMovesTheSelection) {
    putProp(*tab, "Tab", {Variant(std::int16_t(1))});
    // Hiding the selected tab has to move the selection to a visible one, here from 1 to 0, and
    // the text boxes shown must follow it.
    putProp(*tab, "TabVisible", {Variant(std::int16_t(1)), Variant(false)});
    EXPECT_FALSE(getProp(*tab, "TabVisible", {Variant(std::int16_t(1))}).boolValue());
    EXPECT_EQ(tab->tab(), 0);
    EXPECT_TRUE(field->isShown());
    EXPECT_FALSE(body->isShown());
    EXPECT_EQ(captionsPainted(), (std::vector<std::string>{"表头属性"}));
    EXPECT_TRUE(tab->strip().tabRect(1).isEmpty());
    putProp(*tab, "TabVisible", {Variant(std::int16_t(1)), Variant(true)});
    EXPECT_EQ(captionsPainted().size(), 2u);
    EXPECT_FALSE(body->isShown());  // shown again, not selected
    // Hiding the first tab while the second is selected leaves the selection.
    putProp(*tab, "Tab", {Variant(std::int16_t(1))});
    putProp(*tab, "TabVisible", {Variant(std::int16_t(0)), Variant(false)});
    EXPECT_EQ(tab->tab(), 1);
    // With tab 0 hidden, tab 1 starts at the left edge: a hidden tab leaves no gap in the strip.
    EXPECT_EQ(tab->strip().tabRect(1).left, 0);
}

TEST_F(TabTest, BadIndexesAreAutomationErrors) {
    // Prepares the "a hidden tab" case below. Tab 0 is selected, so hiding tab 1 moves no
    // selection and the log stays empty.
    putProp(*tab, "TabVisible", {Variant(std::int16_t(1)), Variant(false)});
    struct Case { const char* what; std::function<void()> call; int number; const char* desc; };
    // The calls are kept as lambdas so that each error is raised inside failureOf. With two tabs
    // the valid indexes are 0 and 1, so 2, -1 and 5 give 381. An index that exists but is hidden,
    // or a count of 0 tabs, is a bad value instead and gives 380.
    const Case cases[] = {
        {"Tab 2", [&] { putProp(*tab, "Tab", {Variant(std::int16_t(2))}); }, 381, "无效的选项卡索引"},
        {"Tab -1", [&] { putProp(*tab, "Tab", {Variant(std::int16_t(-1))}); }, 381, "无效的选项卡索引"},
        {"TabVisible(5)", [&] { putProp(*tab, "TabVisible", {Variant(std::int16_t(5)), Variant(true)}); }, 381, "无效的选项卡索引"},
        {"TabCaption(2)", [&] { getProp(*tab, "TabCaption", {Variant(std::int16_t(2))}); }, 381, "无效的选项卡索引"},
        {"a hidden tab", [&] { putProp(*tab, "Tab", {Variant(std::int16_t(1))}); }, 380, "无效属性值"},
        {"Tabs 0", [&] { putProp(*tab, "Tabs", {Variant(std::int16_t(0))}); }, 380, "无效属性值"},
    };
    for (const Case& c : cases) {
        const kt::test::Failure f = kt::test::failureOf(c.call);
        EXPECT_EQ(f.number, c.number) << c.what;
        EXPECT_EQ(f.description, c.desc) << c.what;
    }
    // The cases share one control, so this shows that no refused call changed the selection or the
    // tab count, or raised an event on its way to failing.
    EXPECT_EQ(tab->tab(), 0);
    EXPECT_EQ(tab->tabs(), 2);
    EXPECT_TRUE(recorder->log.empty());
}

}  // namespace
}  // namespace kt::tabctl
