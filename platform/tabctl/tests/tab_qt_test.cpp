// The tab control with the Qt backend, off-screen: a press on a tab through the Qt
// face, the selected page's children shown by Qt and the others not, and screenshots
// of the two tabs of a result window with a grid and a note on the first one (in
// build/screenshots).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include <filesystem>

#include "common/convert.h"
#include "platform/forms/application.h"
#include "platform/forms/commandbutton.h"
#include "platform/forms/form.h"
#include "platform/forms/label.h"
#include "platform/forms/picturebox.h"
#include "platform/forms/screen.h"
#include "platform/forms/ui.h"
#include "platform/forms/usercontrol.h"
#include "platform/grid/msflexgrid.h"
#include "platform/qt/qtbackend.h"
#include "platform/tabctl/sstab.h"

namespace kt::tabctl {
namespace {

// Puts the tab control on a real form with the Qt backend and asks Qt which children are on show.
// SetUp places a grid on the first page and a button on the second, pressTab clicks in the middle
// of a tab, and qtShows reads the widget's state. The test is one sequence of press, hide and
// screenshot, in which each step starts from the selection the last one left.
std::filesystem::path shotDir() {
    std::filesystem::path dir = std::filesystem::path(KT_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    return dir;
}

// Goes by member name through invoke, as an automation client would. The indexes come first and
// the new value last.
void putIndexed(Dispatch& d, const char* name, std::vector<Variant> indexAndValue) {
    d.invoke(d.getIdOfName(name), InvokeKind::PropertyPut, Args(indexAndValue));
}

class TabQtTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend = &kt::qt::QtBackend::install();
        form = forms::Form::create("frmResult");
        form->setCaption("识别结果");
        tab = Ref<SSTab>(new SSTab);
        form->adopt(tab->userControl());
        // At 15 twips per pixel, 11700 twips are the 780 pixels checked at the end of the test.
        tab->userControl()->move(60, 45, 11700, 5190);
        // The constructor makes three tabs, so this also runs the removal of the last page.
        tab->put("Tabs", Variant(std::int16_t(2)));
        putIndexed(*tab, "TabCaption", {Variant(std::int16_t(0)), Variant("表头属性")});
        putIndexed(*tab, "TabCaption", {Variant(std::int16_t(1)), Variant("正文")});

        grid = Ref<grid::MSFlexGrid>(new grid::MSFlexGrid);
        tab->page(0).adopt(grid->userControl());
        grid->userControl()->move(90, 360, 11535, 4470);
        grid->put("Cols", Variant(6));
        grid->put("Rows", Variant(4));
        const char* headers[] = {"", "名称", "类型", "长度", "原值", "OCR结果"};
        const double shares[] = {0, 0.2, 0.1, 0.1, 0.3, 0.3};
        for (int c = 0; c < 6; ++c) {
            putIndexed(*grid, "TextMatrix", {Variant(0), Variant(c), Variant(headers[c])});
            // Column 0 gets no width. The last column gives up 330 twips: 11535 * 0.3 is cut to
            // 3460, leaving 3130.
            putIndexed(*grid, "ColWidth", {Variant(c), Variant(static_cast<std::int32_t>(11535 * shares[c]) - (c == 5 ? 330 : 0))});
        }
        const char* rows[][4] = {{"文号", "字符型", "20", "京财发[2005]12号"}, {"金额", "数值型", "12", "12500.00"},
                                 {"发文日期", "日期型", "10", "2005-3-7"}};
        // Each row has four texts for five columns, so column 5 repeats the text of column 4
        // (index 3).
        for (int r = 1; r < 4; ++r)
            for (int c = 1; c < 6; ++c) putIndexed(*grid, "TextMatrix", {Variant(r), Variant(c), Variant(rows[r - 1][c == 5 ? 3 : c - 1])});
        auto& tip = tab->page(0).add<forms::Label>("lblTip");
        tip.move(90, 4860, 6540, 375);
        tip.setCaption("注：日期型的属性值只能表示为“年－月－日”的形式");
        next = &tab->page(1).add<forms::CommandButton>("cmdNext");
        next->move(1530, 4860, 690, 330);
        next->setCaption("下一页");
        auto& send = form->add<forms::CommandButton>("cmdSend");
        send.move(8640, 5430, 1680, 375);
        send.setCaption("提交识别结果(&H)");
        form->move(0, 0, 11790 + 120, 5910 + 500);
        form->show();
        // Lets Qt handle the pending events of show before a test looks at the widgets.
        backend->processEvents();
    }
    void TearDown() override {
        form.reset();
        grid = nullptr;
        tab = nullptr;
        // Deferred deletions normally wait for the event loop; sending them now removes those
        // widgets before the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void pressTab(int index) {
        const forms::Rect r = tab->strip().tabRect(index);
        // tabRect gives pixels and the press is sent in twips. Unselected tab 1 spans 260 to 520
        // pixels, so its middle is 390 * 15 = 5850 twips.
        const float tpp = forms::app().screen().twipsPerPixelX();
        forms::Ui ui(*form);
        const forms::PointF p{(r.left + r.width / 2.0f) * tpp, (r.top + r.height / 2.0f) * tpp};
        ui.mouseDown(tab->userControl()->name() + ".Tabs", p);
        ui.mouseUp(tab->userControl()->name() + ".Tabs", p);
    }
    bool qtShows(const forms::Control& c) {
        QWidget* w = backend->widgetOf(c);
        // Qt reports a widget as visible only if its parents are too, so hiding a page shows up in
        // its children. A control without a widget counts as not shown.
        return w && w->isVisible();
    }

    kt::qt::QtBackend* backend = nullptr;
    std::shared_ptr<forms::Form> form;
    Ref<SSTab> tab;
    Ref<grid::MSFlexGrid> grid;
    forms::CommandButton* next = nullptr;
};

TEST_F(TabQtTest, PressingATabShowsItsPageAndHidesTheOther) {
    EXPECT_TRUE(qtShows(grid->site()));
    EXPECT_FALSE(qtShows(*next));
    EXPECT_TRUE(qtShows(form->control("cmdSend")));
    backend->screenshot(*form, (shotDir() / "tab_fields.png").string());
    pressTab(1);
    EXPECT_EQ(tab->tab(), 1);
    EXPECT_FALSE(qtShows(grid->site()));
    EXPECT_TRUE(qtShows(*next));
    backend->screenshot(*form, (shotDir() / "tab_body.png").string());
    // Tab 1 is selected and has no tab after it, so the selection falls back to tab 0 and the grid
    // returns.
    putIndexed(*tab, "TabVisible", {Variant(std::int16_t(1)), Variant(false)});
    EXPECT_TRUE(qtShows(grid->site()));
    EXPECT_FALSE(qtShows(*next));
    const std::string file = (shotDir() / "tab_one.png").string();
    // Captures the control's own surface rather than the form, so the image width is the control's
    // width.
    backend->screenshot(*tab->userControl(), file);
    const QImage img(QString::fromStdString(file));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.width(), 780);
}

}  // namespace
}  // namespace kt::tabctl
