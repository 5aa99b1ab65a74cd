// The toolbar headless.
//
// Contents:
//   layout     - a band built from the scan control's table; the chevron
//   lookup     - Tools by dispatch id and key; errors for missing and taken keys
//   clicks     - by key through input simulation; hidden and disabled tools
//   bands      - drop-down bands opened from their buttons
//   edit tools - the combo's list, selection and arrows; the text box's editing and Enter
//   lifetime   - removed tools, sub-objects that outlive the toolbar; tooltips; icons
#include <gtest/gtest.h>

#include "common/comerror.h"
#include "common/testing/testroot.h"
#include "platform/forms/error.h"
#include "platform/toolbar/dispids.h"
#include "platform/toolbar/icons.h"
#include "support.h"

namespace kt::toolbar::testing {
namespace {

using kt::Variant;

std::vector<std::string> shownKeys(ActiveBar2& bar) {
    std::vector<std::string> keys;
    int lastRight = -1;
    for (const auto& t : bar.mainBand()->tools()) {
        auto item = bar.toolbarView().itemOf(*t);
        if (!item)
            continue;
        EXPECT_GE(item->rect.left, lastRight) << "tools overlap at " << t->key();
        lastRight = item->rect.right();
        keys.push_back(t->kind() == ToolKind::Separator ? "|" : t->key());
    }
    return keys;
}

TEST_F(ToolbarTest, BandBuiltFromTableShowsItsToolsInOrder) {
    EXPECT_EQ(bar->bands().size(), 3u);
    EXPECT_EQ(bar->mainBand()->key(), "KttbrControl");
    // Every keyed tool once, separators beside them, the two tools on no band too.
    kt::Ref<kt::Dispatch> tools(bar->get("Tools").dispatch());
    EXPECT_EQ(tools->get("Count").i4(), 24 + 2 + 3 + 2);
    EXPECT_EQ(tool("txtPageNumber").kind(), ToolKind::TextBox);
    EXPECT_EQ(tool("cboZoom").kind(), ToolKind::ComboBox);
    EXPECT_EQ(tool("btnView").subBand(), "tbrViewChild");
    // The leading separator is not drawn; the others separate groups.
    EXPECT_EQ(shownKeys(*bar),
              (std::vector<std::string>{"btnInstScan", "btnOpen", "btnDelPage", "btnSaveAs", "btnPrint", "btnSelScaner",
                                        "btnTextOCR", "btnResFrm", "|", "btnView", "btnRotateLeft", "btnRotateRight",
                                        "btnReLean", "|", "btnPrevPage", "txtPageNumber", "btnNextPage", "|", "cboZoom",
                                        "btnzoomin", "btnzoomout", "btnPrintCurPage", "btnSaveToWord"}));
    EXPECT_TRUE(view().chevron().isEmpty());
    // The page box is the narrower edit field.
    EXPECT_LT(view().itemOf(tool("txtPageNumber"))->field.width, view().itemOf(tool("cboZoom"))->field.width);
    // Drop-down bands and tools on no band are not on the bar.
    EXPECT_FALSE(view().itemOf(tool("btnPageView")));
    EXPECT_FALSE(view().itemOf(tool("Help")));
}

TEST_F(ToolbarTest, ToolsAreFoundByExactKeyThroughTheToolsCollection) {
    // The Tools collection by its dispatch id, then Item by key, as the scan control does.
    Variant tools = bar->invoke(dispid::kTools, kt::InvokeKind::PropertyGet, {});
    Variant key("btnOpen");
    Variant args[1] = {key};
    Variant open = tools.dispatch()->invoke(dispid::kItem, kt::InvokeKind::PropertyGet, kt::Args(args));
    EXPECT_EQ(open.dispatch()->get("Caption").bstr().utf8(), "打开");
    EXPECT_EQ(open.dispatch()->get("ToolTipText").bstr().utf8(), "打开图片");
    EXPECT_EQ(tools.dispatch()->get("Item", {Variant(0)}).dispatch()->get("ControlType").i2(), kSeparator);

    struct Case {
        const char* key;
        const char* what;
    } cases[] = {{"btnopen", "another case is another key"}, {"btnNothing", "no such tool"}, {"", "the empty key"}};
    for (const auto& c : cases) {
        try {
            tools.dispatch()->get("Item", {Variant(c.key)});
            ADD_FAILURE() << c.what << ": no error";
        } catch (const kt::ComError& e) {
            EXPECT_EQ(e.number(), 9) << c.what;
            EXPECT_NE(e.description.find(std::string("“") + c.key + "”"), std::string::npos) << e.description;
        }
    }
    EXPECT_EQ(kt::test::errorOf([&] { tools.dispatch()->get("Item", {Variant(99)}); }) & 0xFFFF, 9);
    // A key is taken once.
    EXPECT_EQ(kt::test::errorOf([&] { tools.dispatch()->call("Add", {Variant(99), Variant("btnOpen")}); }) & 0xFFFF,
              35602);
    // A band takes the toolbar's tool of a key, once.
    kt::Ref<kt::Dispatch> viewBand(bar->get("Bands").dispatch()->get("Item", {Variant("tbrViewChild")}).dispatch());
    kt::Ref<kt::Dispatch> bandTools(viewBand->get("Tools").dispatch());
    EXPECT_EQ(bandTools->call("Add", {Variant(98), Variant("Help")}).dispatch(), &tool("Help"));
    EXPECT_EQ(kt::test::errorOf([&] { bandTools->call("Add", {Variant(98), Variant("Help")}); }) & 0xFFFF, 35602);
    EXPECT_EQ(bandTools->get("Count").i4(), 4);
}

TEST_F(ToolbarTest, ClickByKeyRaisesClickWithThatTool) {
    const char* keys[] = {"btnOpen", "btnzoomin", "btnSaveToWord", "btnPrevPage", "btnPrintCurPage"};
    std::vector<std::string> expected;
    for (const char* key : keys) {
        clickTool(key);
        expected.push_back(std::string("Click ") + key);
    }
    // A drop-down button's own part is a click of the button itself.
    clickTool("btnView", "main");
    expected.push_back("Click btnView");
    EXPECT_EQ(recorder->log, expected);
}

TEST_F(ToolbarTest, PressOnOneToolAndReleaseOnAnotherClicksNothing) {
    forms::Ui ui(*form);
    ui.mouseDown(sitePath(), pointOf("btnOpen"));
    ui.mouseUp(sitePath(), pointOf("btnPrint"));
    ui.mouseDown(sitePath(), pointOf("btnOpen"), forms::MouseButton::Right);
    ui.mouseUp(sitePath(), pointOf("btnOpen"), forms::MouseButton::Right);
    EXPECT_TRUE(recorder->log.empty());
}

TEST_F(ToolbarTest, HiddenAndDisabledToolsTakeNoClick) {
    tool("btnDelPage").put("Enabled", Variant(false));
    clickTool("btnDelPage");
    EXPECT_TRUE(recorder->log.empty());

    // Hidden tools leave the bar; the next tool takes the place.
    const auto at = pointOf("btnOpen");
    tool("btnOpen").put("Visible", Variant(false));
    tool("btnOpen").put("Enabled", Variant(false));
    EXPECT_FALSE(view().itemOf(tool("btnOpen")));
    forms::Ui ui(*form);
    ui.mouseDown(sitePath(), at);
    ui.mouseUp(sitePath(), at);
    EXPECT_TRUE(recorder->log.empty()) << "the disabled tool that moved under the pointer";
    tool("btnDelPage").put("Enabled", Variant(true));
    ui.mouseDown(sitePath(), at);
    ui.mouseUp(sitePath(), at);
    EXPECT_EQ(recorder->log, std::vector<std::string>{"Click btnDelPage"});

    // Enabling never shows a hidden tool.
    recorder->log.clear();
    tool("btnOpen").put("Enabled", Variant(true));
    EXPECT_FALSE(view().itemOf(tool("btnOpen")));
    EXPECT_FALSE(tool("btnOpen").get("Visible").boolValue());

    // A disabled surface (the container disabled while a command runs) takes nothing.
    bar->userControl()->setEnabled(false);
    clickTool("btnDelPage");
    EXPECT_TRUE(recorder->log.empty());
}

TEST_F(ToolbarTest, DropDownBandOpensFromItsButtonAndClicksTheChosenTool) {
    headless().pushAnswers({std::string("btnIndexView"), 1});
    clickTool("btnView", "arrow");
    clickTool("btnInstScan", "arrow");
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"Click btnIndexView", "Click btnAppScan"}));
    const auto& shown = headless().shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].kind, forms::BoxKind::PopupMenu);
    EXPECT_EQ(shown[0].text, "页面视图\n索引视图\n混合视图");
    EXPECT_EQ(shown[1].text, "扫描\n重新扫描");

    // Dismissed: nothing; a disabled band tool cannot be chosen.
    recorder->log.clear();
    headless().pushAnswer(0);
    clickTool("btnView", "arrow");
    tool("btnPageView").setEnabled(false);
    headless().pushAnswer(std::string("btnPageView"));
    try {
        clickTool("btnView", "arrow");
    } catch (const std::exception&) {
        // The scripted user cannot choose a disabled item either.
    }
    EXPECT_TRUE(recorder->log.empty());
}

TEST_F(ToolbarTest, InputSimulationClicksAToolByKey) {
    forms::Ui ui(*form);
    headless().pushAnswer(std::string("btnReScan"));
    ui.click(sitePath() + ".btnOpen");
    ui.click(sitePath() + ".btnView");
    ui.click(sitePath() + ".btnInstScan:arrow");
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"Click btnOpen", "Click btnView", "Click btnReScan"}));
    // A hidden tool, an unknown key and a button without an arrow are no parts.
    tool("btnPrint").put("Visible", Variant(false));
    for (const char* key : {".btnPrint", ".btnNoSuchTool", ".btnOpen:arrow"})
        EXPECT_THROW(ui.click(sitePath() + key), forms::FormsError) << key;
}

TEST_F(ToolbarTest, ComboDropLetsTheHandlerFillTheListAndSelectionIsReported) {
    // As the scan control does: the list is rebuilt each time it opens.
    recorder->onEvent = [](kt::DispId id, kt::Dispatch* t) {
        if (id != dispid::kEvComboDrop)
            return;
        t->call("Clear");
        for (const char* e : {"25%", "50%", "75%", "100%", "200%", "400%"})
            t->call("AddItem", {Variant(e)});
    };
    headless().pushAnswer(2);
    clickTool("cboZoom", "arrow");
    EXPECT_EQ(recorder->log,
              (std::vector<std::string>{"ToolGotFocus cboZoom", "ComboDrop cboZoom", "ComboSelChange cboZoom 50% #1"}));
    EXPECT_EQ(tool("cboZoom").text(), "50%");
    EXPECT_EQ(tool("cboZoom").get("List", {Variant(3)}).bstr().utf8(), "100%");

    // Arrows move the selection and stop at the ends without an event.
    recorder->log.clear();
    forms::Ui ui(*form);
    ui.pressKey(forms::KeyCode::Down);
    ui.pressKey(forms::KeyCode::Up);
    ui.pressKey(forms::KeyCode::Up);
    ui.pressKey(forms::KeyCode::Up);
    EXPECT_EQ(recorder->log, (std::vector<std::string>{
                                 "ToolKeyDown cboZoom 40 [50%]", "ComboSelChange cboZoom 75% #2",
                                 "ToolKeyDown cboZoom 38 [75%]", "ComboSelChange cboZoom 50% #1",
                                 "ToolKeyDown cboZoom 38 [50%]", "ComboSelChange cboZoom 25% #0",
                                 "ToolKeyDown cboZoom 38 [25%]"}));

    // A handler that swallows the key stops the tool's own handling.
    recorder->log.clear();
    recorder->swallow = forms::KeyCode::Down;
    ui.pressKey(forms::KeyCode::Down);
    EXPECT_EQ(recorder->log, std::vector<std::string>{"ToolKeyDown cboZoom 40 [25%]"});
    EXPECT_EQ(tool("cboZoom").listIndex(), 0);
}

TEST_F(ToolbarTest, TextToolIsEditedAndEnterRaisesItsKeyDown) {
    forms::Ui ui(*form);
    tool("txtPageNumber").setText("3/12");
    clickTool("txtPageNumber", "field");
    EXPECT_EQ(view().focusTool(), &tool("txtPageNumber"));
    // The handler of the got-focus event puts the bare page number in, as the scan control does.
    tool("txtPageNumber").setText("3");
    ui.sendKeys("{BACKSPACE}12.5{LEFT}{LEFT}{DEL}{END}{ENTER}");
    EXPECT_EQ(tool("txtPageNumber").text(), "125");
    ASSERT_FALSE(recorder->log.empty());
    EXPECT_EQ(recorder->log.front(), "ToolGotFocus txtPageNumber");
    EXPECT_EQ(recorder->log.back(), "ToolKeyDown txtPageNumber 13 [125]");

    // Chinese text typed by an input method, then leaving the tool for a button.
    recorder->log.clear();
    ui.keyPress(0x9875);  // 页
    EXPECT_EQ(tool("txtPageNumber").text(), "125页");
    clickTool("btnNextPage");
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"ToolLostFocus txtPageNumber", "Click btnNextPage"}));
    EXPECT_EQ(view().focusTool(), nullptr);
    // Keys without an edit tool do nothing.
    ui.pressKey('7');
    EXPECT_EQ(tool("txtPageNumber").text(), "125页");
}

TEST_F(ToolbarTest, EditMembersBelongToEditTools) {
    struct Case {
        const char* key;
        const char* member;
        bool ok;
    } cases[] = {{"btnOpen", "Text", false},    {"txtPageNumber", "Text", true}, {"cboZoom", "Text", true},
                 {"txtPageNumber", "ListCount", false}, {"cboZoom", "ListCount", true}, {"btnOpen", "ListIndex", false}};
    for (const auto& c : cases) {
        const int hr = kt::test::errorOf([&] { tool(c.key).get(c.member); });
        EXPECT_EQ(hr == 0, c.ok) << c.key << "." << c.member;
        if (!c.ok) {
            EXPECT_EQ(hr & 0xFFFF, 438) << c.key << "." << c.member;
        }
    }
    Tool& zoom = tool("cboZoom");
    EXPECT_EQ(zoom.listIndex(), -1);
    EXPECT_EQ(kt::test::errorOf([&] { zoom.put("ListIndex", Variant(0)); }) & 0xFFFF, 380);
    EXPECT_EQ(kt::test::errorOf([&] { zoom.get("List", {Variant(0)}); }) & 0xFFFF, 381);
    EXPECT_EQ(kt::test::errorOf([&] { tool("btnOpen").put("Icon", Variant("nosuchicon")); }) & 0xFFFF, 380);
    EXPECT_EQ(kt::test::errorOf([&] { tool("btnOpen").put("ControlType", Variant(int16_t(9))); }) & 0xFFFF, 380);
}

TEST_F(ToolbarTest, ToolsThatDoNotFitAreReachedThroughTheChevron) {
    place(3000, 375);  // 200 pixels
    EXPECT_FALSE(view().chevron().isEmpty());
    EXPECT_FALSE(view().itemOf(tool("btnSaveToWord")));
    EXPECT_TRUE(view().itemOf(tool("btnInstScan")));
    headless().pushAnswer(std::string("btnSaveToWord"));
    const forms::Rect c = view().chevron();
    forms::Ui ui(*form);
    const forms::PointF p{(c.left + c.width / 2.0f) * 15, (c.top + c.height / 2.0f) * 15};
    ui.mouseDown(sitePath(), p);
    ui.mouseUp(sitePath(), p);
    EXPECT_EQ(recorder->log, std::vector<std::string>{"Click btnSaveToWord"});
}

TEST_F(ToolbarTest, RemovedToolsAndAGoneToolbarFailCleanly) {
    kt::Ref<kt::Dispatch> tools(bar->get("Tools").dispatch());
    kt::Ref<Tool> kept(&tool("btnOpen"));
    tools->call("Remove", {Variant("btnOpen")});
    EXPECT_EQ(kt::test::errorOf([&] { tools->get("Item", {Variant("btnOpen")}); }) & 0xFFFF, 9);
    EXPECT_FALSE(view().itemOf(*kept));
    kept->put("Caption", Variant("still usable"));

    kt::Ref<kt::Dispatch> band(bar->get("Bands").dispatch()->get("Item", {Variant("KttbrControl")}).dispatch());
    tools = nullptr;
    form.reset();
    bar = nullptr;
    // Sub-objects a caller still holds outlive the toolbar and stop reaching it.
    EXPECT_EQ(band->get("Key").bstr().utf8(), "KttbrControl");
    EXPECT_EQ(kt::test::errorOf([&] { band->get("Tools"); }) & 0xFFFF, 424);
    kept->put("Visible", Variant(false));
}

TEST_F(ToolbarTest, TooltipIsTheToolTipTextOrTheCaption) {
    forms::Ui ui(*form);
    struct Case {
        const char* key;
        const char* tip;
    } cases[] = {{"btnInstScan", "扫描"}, {"btnOpen", "打开图片"}, {"btnReLean", "倾斜校正"}, {"btnSaveToWord", "按钮35"}};
    for (const auto& c : cases) {
        ui.mouseMove(sitePath(), pointOf(c.key));
        EXPECT_EQ(forms::app().toolTip(), c.tip) << c.key;
    }
}

TEST(ToolbarIcons, EveryIconDrawsSomethingAtBothScales) {
    for (auto name : icons::names())
        for (int size : {16, 32}) {
            const forms::Image& img = icons::image(name, size, true);
            ASSERT_EQ(img.width(), size) << name;
            int opaque = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    opaque += (img.pixel(x, y) >> 24) > 0x80;
            EXPECT_GT(opaque, size * size / 12) << name << " at " << size;
            // Disabled icons are grey: red, green and blue stay close.
            const forms::Image& grey = icons::image(name, size, false);
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    const auto p = grey.pixel(x, y);
                    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                    EXPECT_LE(std::max({r, g, b}) - std::min({r, g, b}), 8) << name;
                }
        }
    EXPECT_TRUE(icons::image("nosuchicon", 16, true).isNull());

    // Lines on the grid land on whole pixels at both scales: an icon made of boxes
    // has no half-covered pixels at all.
    for (int size : {16, 32}) {
        const forms::Image& img = icons::image("indexview", size, true);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const auto a = img.pixel(x, y) >> 24;
                EXPECT_TRUE(a == 0 || a == 0xFF) << "indexview at " << size << ": pixel " << x << "," << y;
            }
    }
}

}  // namespace
}  // namespace kt::toolbar::testing
