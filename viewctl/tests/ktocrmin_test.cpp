// KtOCRMinCtl on the real platform components and the real KtFileAccess (created by
// class id from the servers of this tree) with the headless backend, driven by the
// framework's input simulation.
//
// Contents:
//   fixture        - a data root with the servers registered, a 3-page document, a host form
//   interface      - member order, earlier ids, events, settings of its own, do-nothing members
//   toolbar        - the tools at creation and after InitData for each level and document
//   layout         - mixed view without a splitter, ShowViewMode from the host
//   zoom           - the zoom tools with the box in step, their limits, CurrZoom, the zoom list
//   view state     - save and restore, in this process and in another, bad files, no library
//   commands       - rotation, drags on the page view, DisplayError without a log
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/comerror.h"
#include "common/convert.h"
#include "common/server.h"
#include "common/testing/automation.h"
#include "common/testing/testroot.h"
#include "fixtures.h"
#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/forms/headlessbackend.h"
#include "platform/forms/label.h"
#include "platform/forms/menu.h"
#include "platform/forms/picturebox.h"
#include "platform/forms/screen.h"
#include "platform/forms/site.h"
#include "platform/forms/ui.h"
#include "platform/forms/usercontrol.h"
#include "scanctl/ktocrctl.h"
#include "scancore/componentids.h"
#include "scancore/testing/servers.h"
#include "viewctl/guids.h"
#include "viewctl/ktocrminctl.h"
#include "viewctl/textfiles.h"

namespace kt::viewctl {
namespace {

namespace fs = std::filesystem;
namespace MsgBoxResult = forms::MsgBoxResult;
using scancore::getById;

using kt::test::EventLog;

// Each test starts with a freshly placed control that has not loaded anything. Tests call load()
// to run InitData, then act through host members, simulated clicks or direct handlers, and check
// the view, the toolbar, the message boxes and the event log. A test that needs the state file
// read calls place() again after writing it.
class KtOcrMinTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The control creates its parts from registered servers, so registration precedes
        // everything else. A fatal failure in SetUp keeps googletest from running the test body.
        ASSERT_NO_FATAL_FAILURE(scancore::test::registerServers(
            scancore::test::viewerServersAnd({"ktscrrun.dll", "KtFileAccess.dll", "ktcomdlg.so"})));
        forms::app().setBackend(std::make_unique<forms::HeadlessBackend>());
        temp = root.dir("temp");
        std::vector<imaging::test::FixturePage> p(3);
        // The pages are portrait, so a quarter turn shows as swapped width and height; the seeds 1
        // to 3 differ from page to page.
        for (int i = 0; i < 3; ++i) p[i] = {.width = 1240, .height = 1754, .seed = i + 1, .dpi = 150};
        imaging::test::writeTiff(temp / "doc.tif", p);
        // All controls of the module share these settings, so values left by an earlier test would
        // otherwise reach this one.
        moduleSettings() = {};
        form = forms::Form::create("frmHost");
        form->move(0, 0, 12300, 9300);
        form->show();
        place();
    }
    void TearDown() override {
        ctl = nullptr;
        form.reset();
        moduleSettings() = {};
    }
    /// A new control in the host form, 12000 x 9000 twips.
    void place() {
        // Takes the previous control off the form first, so the form never holds two controls that
        // answer to the same name in simulated input.
        if (ctl) form->remove(*ctl->userControl());
        ctl = Ref<KtOCRMinCtl>(new KtOCRMinCtl);
        form->adopt(ctl->userControl());
        ctl->userControl()->move(0, 0, 12000, 9000);
        // The log is attached after the control is placed, so it records only events raised from
        // then on. It takes the event list from the class's own type information.
        log = Ref<EventLog>(new EventLog(KtOCRMinCtl::info()));
        ctl->advise(log);
    }
    // InitData must follow the three properties, since it opens the document they name. Calling
    // load() again on the same control replaces the document.
    void load(std::int16_t right, const std::string& file = "doc.tif") {
        ctl->put("strTempFolder", Variant(temp.string()));
        ctl->put("strOcrFile", Variant(file));
        ctl->put("Right", Variant(right));
        ctl->call("InitData");
    }
    forms::HeadlessBackend& headless() { return *forms::app().headless(); }
    forms::Ui ui() { return forms::Ui(*form); }
    std::vector<forms::ShownBox> boxes() { return headless().messages(); }
    // Reads the page view itself and not CurrZoom, whose getter reads the zoom box. Comparing the
    // two shows whether box and view agree.
    float zoom() { return CSng(getById(ctl->imgView(), scancore::view::kZoom)); }
    void setViewZoom(float z) { ctl->imgView().put("Zoom", Variant(z)); }
    // The file the control knows as C:\OCRParm.p: the test root maps drive C to its drive_c
    // folder.
    fs::path stateFile() { return root.path() / "drive_c" / "OCRParm.p"; }

    /// A press and release on a tool of the bar, through the toolbar's site.
    void clickTool(const std::string& key) {
        // A tool that is on no band has a negative Left and cannot be clicked. The assertion
        // leaves only this helper; the test goes on with a recorded failure.
        Dispatch& t = ctl->tool(key);
        ASSERT_GE(CLng(t.get("Left")), 0) << key << " is not on the bar";
        const float tpp = forms::app().screen().twipsPerPixelX();
        // Tool positions are in pixels and input is in twips. The offsets of 8 and 10 pixels put
        // the point inside the button: with Left 100 and 15 twips to the pixel, x is 108 * 15 =
        // 1620.
        const forms::PointF p{(CLng(t.get("Left")) + 8) * tpp, (CLng(t.get("Top")) + 10) * tpp};
        ui().mouseDown("KtOCRMinCtl.KttbrControl", p);
        ui().mouseUp("KtOCRMinCtl.KttbrControl", p);
    }

    // Declared first and therefore destroyed last, after the form and the control that may still
    // use files below it.
    test::TempRoot root;
    fs::path temp;
    std::shared_ptr<forms::Form> form;
    Ref<KtOCRMinCtl> ctl;
    Ref<EventLog> log;
};

// --- interface -------------------------------------------------------------------------------------

TEST_F(KtOcrMinTest, InterfaceInItsPublishedOrder) {
    // Hosts bind to members by dispatch id, so a changed id breaks them even where the name
    // survives. The listing order and the ids are checked together because they differ: printTiff,
    // id 16, stands between ids 4 and 5.
    const TypeInfo& t = KtOCRMinCtl::info();
    // The type library's order, and the dispatch ids of the interface's own table.
    std::vector<std::pair<std::string, DispId>> listed;
    // A property can take several neighbouring entries with one name, and these fold into one.
    // Only neighbours fold, so a name that turned up again further down would be listed twice and
    // fail the comparison.
    for (const MemberInfo& m : t.members)
        if (listed.empty() || listed.back().first != m.name) listed.emplace_back(m.name, m.id);
    const std::vector<std::pair<std::string, DispId>> want = {
        {"strOcrFile", 1},     {"strTempFolder", 2},    {"Right", 3},          {"xmlEditOnlyField", 4},
        {"printTiff", 16},     {"ShowViewMode", 17},    {"InitData", 5},       {"SendEvent", 6},
        {"WaitingReg", 7},     {"CompleteReg", 8},      {"MsgboxRegErr", 9},   {"SendHideEvent", 10},
        {"onfrmResultHide", 11}, {"onCompleteReo", 12}, {"HaveResult", 13},    {"ShowResult", 14},
        {"DisplayError", 15},  {"CurrZoom", 18},        {"SaveStateToFile", 19}, {"GetStateFromFile", 20}};
    EXPECT_EQ(listed, want);
    // These names must not resolve at all; a lookup that finds none of them returns null.
    for (const char* absent : {"FormOpen", "SaveToWord", "SaveToCSV", "SaveToHtm", "SaveToTxt", "SaveToFile"})
        EXPECT_EQ(t.findByName(absent), nullptr) << absent;
    std::vector<std::string> events;
    for (const EventInfo& e : t.events) events.push_back(e.name + ":" + std::to_string(e.id));
    EXPECT_EQ(events, (std::vector<std::string>{"OnSendResult:1", "MsgboxEvent:2", "ShowResultWindow:3",
                                                "HideResultWindow:4"}));
    // The current and three earlier interface ids, none of KtOCR's.
    for (const Guid& iid : {kIidKtOCRMinCtl, kIidKtOCRMinCtlV1, kIidKtOCRMinCtlV2, kIidKtOCRMinCtlV3})
        EXPECT_EQ(ctl->queryInterface(iid), static_cast<Object*>(ctl.get())) << iid.toString();
    EXPECT_EQ(ctl->queryInterface(scanctl::KtOCRCtl::info().iid), nullptr);
}

// Settings are shared within a module and separate between modules: a second viewer sees what the
// first was given, while the scan control's settings stay untouched, and the reverse.
TEST_F(KtOcrMinTest, SettingsAreNotSharedWithKtOcr) {
    Ref<KtOCRMinCtl> second(new KtOCRMinCtl);
    ctl->put("strOcrFile", Variant("a.tif"));
    ctl->put("Right", Variant(std::int16_t(1)));
    EXPECT_EQ(CStr(second->get("strOcrFile")), "a.tif");
    EXPECT_EQ(scanctl::moduleSettings().ocrFile, "");
    EXPECT_EQ(scanctl::moduleSettings().right, 0);
    scanctl::moduleSettings().ocrFile = "b.tif";
    EXPECT_EQ(CStr(ctl->get("strOcrFile")), "a.tif");
    // TearDown resets only the viewer's settings, so the change made to the other module is undone
    // here.
    scanctl::moduleSettings() = {};
}

// The members stay callable for hosts written against them but raise no event and show no box.
// MsgboxRegErr is the exception and does report its text.
TEST_F(KtOcrMinTest, RecognitionMembersDoNothing) {
    load(3);
    Variant xml, text(std::string("t"));
    // Both arguments go by reference, one of them an empty variant, so the member has to accept a
    // value that was never set.
    ctl->call("SendEvent", {Variant::byRef(&xml), Variant::byRef(&text)});
    for (const char* m : {"WaitingReg", "CompleteReg", "SendHideEvent", "onfrmResultHide", "onCompleteReo", "ShowResult"})
        ctl->call(m);
    EXPECT_FALSE(CBool(ctl->get("HaveResult")));
    EXPECT_TRUE(log->log.empty());
    EXPECT_TRUE(boxes().empty());
    // The field menu keeps its placeholder; the hidden image edit control is there.
    EXPECT_EQ(ctl->userControl()->menu("mnuPopUP.mnuPropName(0)").caption(), "表头属性");
    EXPECT_FALSE(ctl->userControl()->control("picToolBar.KtImgTempEdit").visible());
    // Looking up a control that does not exist throws, which proves that this one was left out and
    // not merely hidden.
    EXPECT_THROW(ctl->userControl()->control("picToolBar.cmdbar"), std::exception);

    // The headless backend takes answers from a queue, so the answer has to be there before the
    // call that opens the box.
    headless().pushAnswers({MsgBoxResult::Ok});
    Variant err(std::string("识别引擎未就绪"));
    ctl->call("MsgboxRegErr", {Variant::byRef(&err)});
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "识别引擎未就绪");
    EXPECT_EQ(boxes()[0].caption, "识别");
    EXPECT_EQ(boxes()[0].style, 16);
}

TEST_F(KtOcrMinTest, DisplayErrorShowsTheBoxAndWritesNoLog) {
    load(3);
    headless().pushAnswers({MsgBoxResult::Ok});
    // The surface is disabled first so that the later check proves DisplayError enables it again.
    ctl->picToolBar().setEnabled(false);
    Variant label(std::string("btnSaveAs_Click"));
    ctl->call("DisplayError", {Variant::byRef(&label)});
    ASSERT_EQ(boxes().size(), 1u);
    // The label comes first, then a line break, then the error's text, which is empty here because
    // no error is pending.
    EXPECT_EQ(boxes()[0].text, "btnSaveAs_Click\r\n");
    EXPECT_EQ(boxes()[0].caption, "错误");
    EXPECT_TRUE(ctl->picToolBar().enabled());
    EXPECT_FALSE(fs::exists(root.path() / "drive_c" / "KtOCRLog.log"));
    // A document that cannot be shown ends InitData in the same report.
    headless().pushAnswers({MsgBoxResult::Ok});
    // The file exists and has a plausible size, but 2048 equal bytes hold no TIFF header, so it
    // fails on being opened and not on being looked up.
    imaging::test::writeBytes(temp / "garbage.tif", std::vector<std::uint8_t>(2048, 0x41));
    load(3, "garbage.tif");
    // Shown boxes accumulate until cleared, so the second report is at index 1.
    ASSERT_EQ(boxes().size(), 2u);
    // A reverse search limited to position 0 matches only at the start. The error text that
    // follows the first line is left open.
    EXPECT_EQ(boxes()[1].text.rfind("InitData\r\n", 0), 0u) << boxes()[1].text;
    EXPECT_FALSE(fs::exists(root.path() / "drive_c" / "KtOCRLog.log"));
}

// --- toolbar -------------------------------------------------------------------------------------------

const std::vector<std::string> kMainBand = {
    "btnInstScan", "btnOpen",   "btnDelPage",    "btnSaveAs",   "btnPrint",  "btnSelScaner",   "btnView",
    "btnRotateLeft", "btnRotateRight", "btnReLean", "btnPrevPage", "txtPageNumber", "btnNextPage", "cboZoom",
    "btnzoomin",   "btnzoomout", "btnPrintCurPage", "btnSaveState"};

// Checks each tool of the main band before InitData. The hidden tools are disabled as well;
// cboZoom is the one that is visible yet disabled, since it needs a page to act on.
TEST_F(KtOcrMinTest, ToolsAtCreation) {
    const std::vector<std::string> hidden = {"btnInstScan", "btnOpen", "btnDelPage", "btnSelScaner", "btnReLean"};
    for (const std::string& k : kMainBand) {
        const bool isHidden = std::find(hidden.begin(), hidden.end(), k) != hidden.end();
        EXPECT_EQ(ctl->toolVisible(k), !isHidden) << k;
        EXPECT_EQ(ctl->toolEnabled(k), !isHidden && k != "cboZoom") << k;
    }
    EXPECT_EQ(CStr(ctl->tool("btnSaveState").get("Caption")), "保存状态");
    EXPECT_EQ(CStr(ctl->tool("btnInstScan").get("Caption")), "扫描");
    EXPECT_EQ(CStr(ctl->tool("btnAppScan").get("Caption")), "追加扫描");
    // Defined on no band; the toolbar stays hidden until InitData.
    for (const char* k : {"Help", "btnTextOCR", "btnResFrm"}) EXPECT_LT(CLng(ctl->tool(k).get("Left")), 0) << k;
    EXPECT_THROW(ctl->tool("btnSaveToWord"), std::exception);
    EXPECT_FALSE(ctl->toolbarSite().visible());
    EXPECT_EQ(ctl->lblLoading().caption(), "正在载入扫描件……");
}

// Two things decide the outcome. Without a document, levels up to 1 (also negative ones) get only
// the label, while levels 2 and 3 get the toolbar with its page tools off. With a document, the
// tools come out the same at each level tested, apart from the visibility of btnTextOCR.
TEST_F(KtOcrMinTest, ToolsAfterInitDataByLevelAndDocument) {
    const std::vector<std::string> pageTools = {"btnView",       "btnSaveAs",   "btnPrint",
                                                "btnRotateLeft", "btnRotateRight", "btnPrevPage",
                                                "txtPageNumber", "btnNextPage", "cboZoom"};
    struct Case {
        std::int16_t right;
        const char* file;
        bool toolbar;     // false: only the label "无扫描件原件！"
        bool pageShown;
    } cases[] = {
        {0, "", false, false}, {1, "", false, false}, {-3, "", false, false}, {2, "", true, false},
        {3, "", true, false},  {0, "doc.tif", true, true}, {1, "doc.tif", true, true}, {2, "doc.tif", true, true},
        {3, "doc.tif", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("Right " + std::to_string(c.right) + " document \"" + c.file + "\"");
        // A new control for each case, so that no tool state or visibility carries over from the
        // case before.
        place();
        load(c.right, c.file);
        EXPECT_TRUE(boxes().empty());
        EXPECT_EQ(ctl->toolbarSite().visible(), c.toolbar);
        EXPECT_EQ(ctl->lblLoading().visible(), !c.toolbar);
        if (!c.toolbar) {
            EXPECT_EQ(ctl->lblLoading().caption(), "无扫描件原件！");
            EXPECT_FALSE(ctl->indexSite().visible());
            EXPECT_FALSE(ctl->viewSite().visible());
            // Without the toolbar there is no page or tool state to compare, so the remaining
            // checks are skipped.
            continue;
        }
        // Page numbers start at 1; 0 means that no page is shown.
        EXPECT_EQ(ctl->currentPage(), c.pageShown ? 1 : 0);
        for (const std::string& k : pageTools) {
            // On page 1 of 3 the previous tool is off.
            EXPECT_EQ(ctl->toolEnabled(k), c.pageShown && k != "btnPrevPage") << k;
        }
        // Enabled from creation on, with or without a document.
        for (const char* k : {"btnzoomin", "btnzoomout", "btnPrintCurPage", "btnSaveState"})
            EXPECT_TRUE(ctl->toolEnabled(k) && ctl->toolVisible(k)) << k;
        for (const char* k : {"btnInstScan", "btnOpen", "btnDelPage", "btnSelScaner", "btnReLean"})
            EXPECT_FALSE(ctl->toolVisible(k)) << k;
        // Level 1 and below hide the recognition tool too; showing a page enables it,
        // hidden or not.
        EXPECT_EQ(ctl->toolVisible("btnTextOCR"), c.right > 1);
        // Visibility follows the level and enabling follows the page, so at level 0 with a
        // document the tool is enabled although hidden.
        EXPECT_EQ(ctl->toolEnabled("btnTextOCR"), c.pageShown);
        if (c.pageShown) {
            // The text is the current page and the page count of the fixture document.
            EXPECT_EQ(ctl->toolText("txtPageNumber"), "1/3");
        }
        // The level never chooses the view mode.
        EXPECT_EQ(ctl->viewMode(), 3);
    }
}

// --- layout ------------------------------------------------------------------------------------------------

TEST_F(KtOcrMinTest, MixedViewHasNoSplitterAndItsOwnMargins) {
    // With a width of 12000 the strip is 12000 / 5 = 2400. The page view starts at 2400 + 100 =
    // 2500 and is 12000 - 2500 - 200 = 9300 wide, which leaves 200 twips free on the right.
    load(2);
    const float w = 12000;
    const float strip = w / 5;
    EXPECT_FLOAT_EQ(ctl->indexSite().left(), 0);
    EXPECT_FLOAT_EQ(ctl->indexSite().top(), 360);
    EXPECT_FLOAT_EQ(ctl->indexSite().width(), strip);
    EXPECT_FLOAT_EQ(ctl->viewSite().top(), 360);
    EXPECT_FLOAT_EQ(ctl->viewSite().left(), strip + 100);
    EXPECT_FLOAT_EQ(ctl->viewSite().width(), w - (strip + 100) - 200);
    EXPECT_FLOAT_EQ(ctl->picToolBar().top(), 30);
    EXPECT_FLOAT_EQ(ctl->toolbarSite().top(), -30);
    EXPECT_FLOAT_EQ(ctl->toolbarSite().width(), w);
    // The panes fill what the toolbar leaves, less 400 twips.
    EXPECT_FLOAT_EQ(ctl->viewSite().height(), 9000 - ctl->toolbarSite().height() - 400);
    EXPECT_FLOAT_EQ(ctl->indexSite().height(), ctl->viewSite().height());
    EXPECT_EQ(ctl->splitter(), nullptr);

    // The host's ShowViewMode lays the panes out without storing the mode.
    std::int16_t mode = 1;
    // Mode 1 is the page view alone: the strip disappears and the page view takes the full width
    // without margins.
    Variant m(mode);
    ctl->call("ShowViewMode", {Variant::byRef(&m)});
    EXPECT_EQ(m.i2(), 1);
    EXPECT_TRUE(ctl->viewSite().visible());
    EXPECT_FALSE(ctl->indexSite().visible());
    EXPECT_FLOAT_EQ(ctl->viewSite().width(), w);
    EXPECT_EQ(ctl->viewMode(), 3);
    // A resize lays the panes out again from the stored mode, still 3, so the strip comes back:
    // 10000 / 5 = 2000, the page view at 2100 and 7700 wide.
    ctl->userControl()->move(0, 0, 10000, 9000);
    EXPECT_TRUE(ctl->indexSite().visible());
    EXPECT_FLOAT_EQ(ctl->indexSite().width(), 2000);
    EXPECT_FLOAT_EQ(ctl->viewSite().left(), 2100);
    EXPECT_FLOAT_EQ(ctl->viewSite().width(), 10000 - 2100 - 200);
    Variant file(std::string("C:\\OCRParm.p"));
    // Mode 1 is put on display again just before saving. The file must still say 3, since the
    // stored mode is what gets saved, not the layout on screen.
    ctl->call("ShowViewMode", {Variant::byRef(&m)});
    ctl->call("SaveStateToFile", {Variant::byRef(&file)});
    EXPECT_EQ(test::readFile(stateFile()), "3,100\r\n");

    // The view tools cycle from the stored mode.
    clickTool("btnView");
    // The cycle starts from the stored 3 and wraps to 1, then goes on to 2, the index view.
    EXPECT_EQ(ctl->viewMode(), 1);
    clickTool("btnView");
    EXPECT_EQ(ctl->viewMode(), 2);
    EXPECT_FALSE(ctl->viewSite().visible());
    // In index view the zoom box is off while the zoom buttons stay on.
    EXPECT_FALSE(ctl->toolEnabled("cboZoom"));
    EXPECT_TRUE(ctl->toolEnabled("btnzoomin"));
    EXPECT_TRUE(boxes().empty());
}

// --- zoom -----------------------------------------------------------------------------------------------------

TEST_F(KtOcrMinTest, ZoomToolsKeepTheBoxInStepWithinTheirLimits) {
    // A step doubles or halves the zoom, and the result is a whole number: 25 gives 12.5 and then
    // 12. The limits apply to the result: 3276 doubles to 6552 and passes, 3277 would give 6554
    // and is refused; 3 would give 1.5 and is refused, not rounded up to 2.
    load(2);
    EXPECT_EQ(ctl->toolText("cboZoom"), "100%");
    struct Step {
        float from;
        const char* tool;
        float to;           // 0: refused with a box
        const char* text;   // the box's text when refused
    } steps[] = {
        {100, "btnzoomin", 200, ""},
        {25, "btnzoomout", 12, ""},
        {5, "btnzoomout", 2, ""},
        {3, "btnzoomout", 0, "超出最低范围，不能再缩小！"},
        {3276, "btnzoomin", 6552, ""},
        {3277, "btnzoomin", 0, "超出最高范围，不能再放大！"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.tool) + " from " + std::to_string(s.from));
        // One control runs through all the steps, so the boxes of the previous step are cleared
        // before counting.
        headless().clearShown();
        ctl->put("CurrZoom", Variant(s.from));
        ASSERT_FLOAT_EQ(zoom(), s.from);
        // An answer is queued only where a box is expected; a leftover one would be taken by a
        // later box.
        if (!s.to) headless().pushAnswers({MsgBoxResult::Ok});
        clickTool(s.tool);
        if (s.to) {
            EXPECT_TRUE(boxes().empty());
            EXPECT_FLOAT_EQ(zoom(), s.to);
            EXPECT_EQ(ctl->toolText("cboZoom"), CStr(Variant(s.to)) + "%");
            EXPECT_EQ(CInt(ctl->get("CurrZoom")), s.to);
        } else {
            ASSERT_EQ(boxes().size(), 1u);
            EXPECT_EQ(boxes()[0].text, s.text);
            EXPECT_EQ(boxes()[0].caption, "KtOCRMin");
            // A refused step must leave both the view and the box at the old value.
            EXPECT_FLOAT_EQ(zoom(), s.from);
            EXPECT_EQ(ctl->toolText("cboZoom"), CStr(Variant(s.from)) + "%");
        }
        // The surface is not disabled around a command.
        EXPECT_TRUE(ctl->picToolBar().enabled());
    }
}

TEST_F(KtOcrMinTest, CurrZoomSetsViewAndBoxAndReadsTheBox) {
    // The cases build on each other: the last three are rejected and expect the 75 left by the
    // case before them. Halves round to the even neighbour, so 12.5 becomes 12 and 13.5 becomes
    // 14, and 40000 fails because a 16-bit integer ends at 32767.
    load(2);
    struct Case {
        Variant value;
        float zoom;       // expected zoom afterwards
        const char* box;  // expected box text
    } cases[] = {
        {Variant(150), 150, "150%"},
        {Variant(12.5), 12, "12%"},
        {Variant(13.5), 14, "14%"},
        {Variant("  75 "), 75, "75%"},
        {Variant("abc"), 75, "75%"},      // no number: zoom and box stay
        {Variant(40000), 75, "75%"},      // no 16-bit integer
        {Variant(0), 75, "75%"},          // a zoom the page view refuses
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CStr(c.value));
        ctl->put("CurrZoom", c.value);
        EXPECT_FLOAT_EQ(zoom(), c.zoom);
        EXPECT_EQ(ctl->toolText("cboZoom"), c.box);
        const Variant got = ctl->get("CurrZoom");
        // The getter returns a 16-bit integer whatever type was put in, be it text or a fraction.
        EXPECT_EQ(got.type(), VT_I2);
        EXPECT_EQ(CInt(got), static_cast<std::int16_t>(c.zoom));
    }
    // The box's own text, read as the getter reads it.
    for (auto [text, want] : std::vector<std::pair<const char*, int>>{{" 50 % ", 50}, {"12.5%", 12}, {"%%300", 300}}) {
        // This changes only the box, not the view's zoom, so the getter's result can come from
        // nowhere but the text.
        ctl->setToolText("cboZoom", text);
        // Percent signs are dropped wherever they stand, even in front, and blanks are ignored.
        // The number is then rounded as in the setter: 12.5 gives 12.
        EXPECT_EQ(CInt(ctl->get("CurrZoom")), want) << text;
    }
    for (const char* text : {"", "abc%", "99999%"}) {
        ctl->setToolText("cboZoom", text);
        // Text without a usable 16-bit number gives an empty variant, so a caller must not count
        // on getting a number back.
        EXPECT_EQ(ctl->get("CurrZoom").type(), VT_EMPTY) << text;
    }
    EXPECT_TRUE(boxes().empty());
}

TEST_F(KtOcrMinTest, ZoomListChangeWithoutEntryDoesNothing) {
    load(2);
    Dispatch& combo = ctl->tool("cboZoom");
    ctl->KttbrControl_ComboDrop(combo);
    // A list index of -1 means that no entry is selected. The handler must leave the zoom alone
    // then and not look for an entry; index 1 below is a real entry and sets 50.
    combo.put("ListIndex", Variant(std::int32_t(-1)));
    ctl->KttbrControl_ComboSelChange(combo);
    EXPECT_TRUE(boxes().empty());
    EXPECT_FLOAT_EQ(zoom(), 100);
    combo.put("ListIndex", Variant(std::int32_t(1)));
    ctl->KttbrControl_ComboSelChange(combo);
    EXPECT_FLOAT_EQ(zoom(), 50);
}

// --- view state ----------------------------------------------------------------------------------------------

TEST_F(KtOcrMinTest, StateSavedByTheToolIsRestoredByANewControl) {
    // Without a state file: mixed view at the page view's own zoom.
    EXPECT_FALSE(fs::exists(stateFile()));
    // Mode 3 and zoom 100 are the defaults that each failed or missing restore falls back to.
    EXPECT_EQ(ctl->viewMode(), 3);
    load(2);
    EXPECT_FLOAT_EQ(zoom(), 100);
    clickTool("btnView");  // 3 -> 1
    clickTool("btnView");  // 1 -> 2: index view
    // The zoom can be set in index view too, where the page view is hidden, and it is saved along
    // with the mode.
    ctl->put("CurrZoom", Variant(50));
    clickTool("btnSaveState");
    EXPECT_EQ(test::readFile(stateFile()), "2,50\r\n");

    place();
    // Mode and zoom are already there before load(), because placing the control reads the state
    // file; InitData must then keep them.
    EXPECT_EQ(ctl->viewMode(), 2);
    EXPECT_FLOAT_EQ(zoom(), 50);
    EXPECT_EQ(ctl->toolText("cboZoom"), "50%");
    load(2);
    EXPECT_FALSE(ctl->viewSite().visible());
    EXPECT_TRUE(ctl->indexSite().visible());
    EXPECT_FLOAT_EQ(zoom(), 50);
    EXPECT_EQ(CInt(ctl->get("CurrZoom")), 50);
    // InitData again shows page 1 of the document named now, in the same mode and zoom.
    clickTool("btnNextPage");
    imaging::test::writeTiff(temp / "other.tif", std::vector<imaging::test::FixturePage>(2));
    load(2, "other.tif");
    EXPECT_EQ(ctl->currentPage(), 1);
    EXPECT_EQ(ctl->toolText("txtPageNumber"), "1/2");
    EXPECT_EQ(ctl->viewMode(), 2);
    EXPECT_FLOAT_EQ(zoom(), 50);
    EXPECT_EQ(ctl->toolText("cboZoom"), "50%");
    EXPECT_TRUE(boxes().empty());
}

TEST_F(KtOcrMinTest, StateIsRestoredInAnotherProcess) {
    // The other process creates the control from its server file, which this fixture does not
    // register because its own tests construct the class directly.
    ASSERT_EQ(test::registerServerFile(test::serverFile("KtOCRMin.ocx")), S_OK);
    load(2);
    clickTool("btnView");  // page view
    ctl->put("CurrZoom", Variant(200));
    clickTool("btnSaveState");
    ASSERT_EQ(test::readFile(stateFile()), "1,200\r\n");
    const fs::path page = fs::path(KT_SOURCE_DIR) / "viewctl/tests/restore_page.js";
    // Starts at a failing value, so a command that never ran cannot pass as success. Error output
    // is merged into the text, which is printed when a check fails.
    int status = -1;
    const std::string out = imaging::test::runCommand(
        imaging::test::quoted(fs::path(KT_BINARY_DIR) / "bin/kthost") + " --headless " + imaging::test::quoted(page) +
            " " + imaging::test::quoted(temp) + " doc.tif 2>&1",
        &status);
    EXPECT_EQ(status, 0) << out;
    // Mode 1 shows the page without the strip, and the zoom is the 200 saved above.
    EXPECT_NE(out.find("zoom=200 page=true strip=false boxes=0"), std::string::npos) << out;
}

// The line is split at commas into mode and zoom, and each field counts on its own: a bad one
// leaves its default while the other is taken. Without a comma neither is taken. The mode has no
// range check, whereas the zoom must fit 16 bits and be accepted by the page view; 25.5 rounds to
// the even 26.
TEST_F(KtOcrMinTest, StateFilesOfEveryShape) {
    struct Case {
        std::string bytes;
        std::int16_t mode;  // view mode after reading
        float zoom;         // page-view zoom after reading
    } cases[] = {
        {"2,50\r\n", 2, 50},
        {"1,abc\r\n", 1, 100},        // the zoom stays, the mode is taken
        {"abc,200\r\n", 3, 200},      // the mode stays, the zoom is taken
        {"3", 3, 100},                // no comma: nothing changes
        {"2 50", 3, 100},
        {"7,100\r\n", 7, 100},        // any mode is stored
        {"3,100,9\r\n", 3, 100},      // after a second comma nothing counts
        {" 1 , 25.5 \r\n", 1, 26},    // blanks around the fields, the zoom rounded to even
        {"-2,0", -2, 100},            // a zoom the page view refuses
        {"1,99999", 1, 100},          // no 16-bit zoom
        {"", 3, 100},
        {std::string("\xff\xfe\x00,\x01\x80,\r\n\x00", 10), 3, 100},  // no text at all
        {std::string(300000, ','), 3, 100},                          // a foreign file
    };
    for (const Case& c : cases) {
        // Only the first 20 bytes go into the trace; the largest case has 300000.
        SCOPED_TRACE(testing::PrintToString(c.bytes.substr(0, 20)));
        // The file has to be written before place(), which is when it is read.
        test::writeFile(stateFile(), c.bytes);
        place();
        EXPECT_EQ(ctl->viewMode(), c.mode);
        EXPECT_FLOAT_EQ(zoom(), c.zoom);
        EXPECT_TRUE(boxes().empty());
    }
    // Mode 7 matches no layout; the view tool goes on to page view.
    test::writeFile(stateFile(), "7,100\r\n");
    place();
    load(2);
    EXPECT_EQ(ctl->viewMode(), 7);
    clickTool("btnView");
    EXPECT_EQ(ctl->viewMode(), 1);
    EXPECT_FALSE(ctl->indexSite().visible());

    // A file that does not exist changes nothing.
    Variant missing((root.path() / "nowhere" / "state.p").string());
    // A zoom other than the default of 100, so that a reset by the failed read would be noticed.
    ctl->put("CurrZoom", Variant(80));
    ctl->call("GetStateFromFile", {Variant::byRef(&missing)});
    EXPECT_EQ(ctl->viewMode(), 1);
    EXPECT_FLOAT_EQ(zoom(), 80);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(KtOcrMinTest, WithoutKtFileAccessNothingIsSavedOrRestored) {
    load(2);
    // The second argument removes the registration. The control is already loaded at this point,
    // so saving must cope with a library that disappears while the control lives.
    ASSERT_EQ(test::registerServerFile(test::serverFile("KtFileAccess.dll"), true), S_OK);
    ctl->put("CurrZoom", Variant(50));
    clickTool("btnSaveState");
    Variant other((temp / "state.p").string());
    ctl->call("SaveStateToFile", {Variant::byRef(&other)});
    EXPECT_FALSE(fs::exists(stateFile()));
    EXPECT_FALSE(fs::exists(temp / "state.p"));
    // A readable state file now exists, so the defaults below can only come from the missing
    // library.
    test::writeFile(stateFile(), "2,75\r\n");
    place();
    EXPECT_EQ(ctl->viewMode(), 3);
    EXPECT_FLOAT_EQ(zoom(), 100);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(KtOcrMinTest, UnwritableStateFileIsNoError) {
    load(2);
    // A folder of that name makes the write fail whatever rights the test runs with. The click
    // must end without a box and leave the surface enabled.
    fs::create_directories(stateFile());  // a folder where the file should be
    clickTool("btnSaveState");
    EXPECT_TRUE(fs::is_directory(stateFile()));
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(ctl->picToolBar().enabled());
}

// TextFiles calls the library by fixed member numbers, so these must match the ids the library
// itself reports; if they drifted apart, a call would reach the wrong member.
TEST_F(KtOcrMinTest, TextFilesBindsByTheLibrarysMemberPositions) {
    Ref<Dispatch> fsys = createObject("KtFileAccess.KtFileSys");
    EXPECT_EQ(fsys->getIdOfName("WriteTxtFile"), TextFiles::kWriteTxtFile);
    EXPECT_EQ(fsys->getIdOfName("ReadTxtFile"), TextFiles::kReadTxtFile);
    TextFiles files;
    const std::string name = (temp / "t.p").string();
    EXPECT_EQ(files.write(name, "3,100"), "");
    // Writing adds the line end, and reading hands it back unstripped, so whoever parses the state
    // has to accept a trailing line break.
    EXPECT_EQ(test::readFile(temp / "t.p"), "3,100\r\n");
    std::string text;
    EXPECT_EQ(files.read(name, text), "");
    EXPECT_EQ(text, "3,100\r\n");
}

// --- commands ------------------------------------------------------------------------------------------------

TEST_F(KtOcrMinTest, RotationIsHeldByThePageViewWithoutEvent) {
    load(2);
    // Kept to show later that three turns leave the file on disk untouched.
    const auto before = imaging::test::readBytes(temp / "doc.tif");
    const std::int32_t w = CLng(ctl->imgView().get("ImageWidth"));
    const std::int32_t h = CLng(ctl->imgView().get("ImageHeight"));
    clickTool("btnRotateLeft");
    // A quarter turn swaps the sides: 1240 x 1754 becomes 1754 x 1240.
    EXPECT_EQ(CLng(ctl->imgView().get("ImageWidth")), h);
    EXPECT_EQ(CLng(ctl->imgView().get("ImageHeight")), w);
    EXPECT_TRUE(CBool(ctl->imgView().get("ImageModified")));
    // The first turn to the right undoes the one to the left, the second goes a quarter further,
    // so the sides end up swapped again.
    clickTool("btnRotateRight");
    clickTool("btnRotateRight");
    EXPECT_EQ(CLng(ctl->imgView().get("ImageWidth")), h);
    EXPECT_EQ(imaging::test::readBytes(temp / "doc.tif"), before);
    EXPECT_TRUE(log->log.empty());
    EXPECT_TRUE(boxes().empty());
    // No backup copy in the temporary folder.
    int files = 0;
    // Adds 1 for each regular file; the expected total of 1 is the document itself.
    for (auto& e : fs::directory_iterator(temp)) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(KtOcrMinTest, HeldTurnReachesTheDocumentWhenThePageCloses) {
    load(2);
    clickTool("btnRotateLeft");
    // Read after the click: the turn is still held in memory, so these are the original bytes, and
    // the difference found after the unload comes from closing the page.
    const auto before = imaging::test::readBytes(temp / "doc.tif");
    form->unload();
    EXPECT_NE(imaging::test::readBytes(temp / "doc.tif"), before);
    // Writing the turned page back must keep the other two pages.
    EXPECT_EQ(imaging::test::tiffinfoPages(temp / "doc.tif"), 3);
    int status = -1;
    const std::string info =
        imaging::test::runCommand("tiffinfo -0 " + imaging::test::quoted(temp / "doc.tif") + " 2>&1", &status);
    EXPECT_NE(info.find("Image Width: 1754 Image Length: 1240"), std::string::npos) << info;
    EXPECT_TRUE(log->log.empty());
    EXPECT_TRUE(boxes().empty());
}

TEST_F(KtOcrMinTest, DragOnThePageViewRecordsItsPointsAndLeavesNoSelection) {
    load(2);
    const float tpp = forms::app().screen().twipsPerPixelX();
    // The view may limit the scroll position, so the value it really took is read back and used in
    // the expected points.
    ctl->imgView().put("ScrollPositionY", Variant(std::int32_t(40)));
    const std::int32_t scrollY = CLng(ctl->imgView().get("ScrollPositionY"));
    // Input is in twips and the recorded points are in image-area pixels, with the vertical scroll
    // added: at a scroll of 40 the drag runs from y = 60 to y = 120. There is no horizontal
    // scroll, so x stays as it was.
    ui().drag("KtOCRMinCtl.KtImgView", {10 * tpp, 20 * tpp}, {110 * tpp, 80 * tpp});
    const scancore::ViewerCore::DragLine& d = ctl->dragLine();
    EXPECT_EQ(d.x1, 10);
    EXPECT_EQ(d.y1, 20 + scrollY);
    EXPECT_EQ(d.x2, 110);
    EXPECT_EQ(d.y2, 80 + scrollY);
    // Mode 0 after the release means that no drag is still in progress.
    EXPECT_EQ(ctl->mouseMode(), 0);
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(log->log.empty());
}

/// The pages of a PDF file, as pdfinfo reads them (-1 when it cannot).
int pdfPages(const fs::path& pdf) {
    int status = -1;
    const std::string info = imaging::test::runCommand("pdfinfo " + imaging::test::quoted(pdf) + " 2>&1", &status);
    const auto at = info.find("Pages:");
    // A failed run and output without the label both count as unreadable. Otherwise the number is
    // read after the six characters of the label, and atoi skips the blanks in between.
    if (status != 0 || at == std::string::npos) return -1;
    return std::atoi(info.c_str() + at + 6);
}

// A folder that does not exist gives an empty list. The order of a directory listing is
// unspecified, so callers should index the result only when it holds a single file.
std::vector<fs::path> pdfsIn(const fs::path& dir) {
    std::vector<fs::path> found;
    if (fs::exists(dir))
        for (auto& e : fs::directory_iterator(dir))
            if (e.path().extension() == ".pdf") found.push_back(e.path());
    return found;
}

TEST_F(KtOcrMinTest, PrintsTheCurrentPageAndThroughThePrinterDialog) {
    const fs::path out = root.dir("printed");
    // Sends print output to PDF files in this folder, where pages can be counted without a
    // printer.
    setenv("KT_PRINTER", ("pdf:" + out.string()).c_str(), 1);
    load(2);
    clickTool("btnNextPage");
    clickTool("btnPrintCurPage");
    std::vector<fs::path> pdfs = pdfsIn(out);
    ASSERT_EQ(pdfs.size(), 1u);
    EXPECT_EQ(pdfPages(pdfs[0]), 1);
    // Removed so that the next count of one can only be the file of the next print job.
    fs::remove(pdfs[0]);
    // printTiff: the printer dialog chooses the pages; cancelling prints nothing.
    headless().pushAnswer(forms::PrintAnswer{1, 2, 3, ""});
    ctl->call("printTiff");
    pdfs = pdfsIn(out);
    ASSERT_EQ(pdfs.size(), 1u);
    EXPECT_EQ(pdfPages(pdfs[0]), 2);
    fs::remove(pdfs[0]);
    // The answer 0 cancels the dialog.
    headless().pushAnswer(0);
    ctl->call("printTiff");
    EXPECT_TRUE(pdfsIn(out).empty());
    // Environment variables belong to the whole process and would carry over into later tests.
    unsetenv("KT_PRINTER");
    // Both printer dialogs took their answers; no message box.
    EXPECT_EQ(headless().pendingAnswers(), 0u);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(KtOcrMinTest, SaveAsWritesACopyWithTheHeldTurn) {
    load(2);
    clickTool("btnRotateRight");
    const fs::path copy = temp / "copy.tif";
    // Queued before the click, this is the file name that the save dialog returns.
    headless().pushAnswer(copy.string());
    clickTool("btnSaveAs");
    ASSERT_TRUE(fs::exists(copy));
    // All three pages are copied, not just the one on screen.
    EXPECT_EQ(imaging::test::tiffinfoPages(copy), 3);
    // The copy has the turned page; the document itself is unchanged.
    int status = -1;
    const std::string info = imaging::test::runCommand("tiffinfo -0 " + imaging::test::quoted(copy) + " 2>&1", &status);
    EXPECT_NE(info.find("Image Width: 1754 Image Length: 1240"), std::string::npos) << info;
    // Saving a copy must not switch the control to it: the original stays the current document.
    EXPECT_EQ(CStr(ctl->get("strOcrFile")), "doc.tif");
    EXPECT_TRUE(log->log.empty());
}

}  // namespace
}  // namespace kt::viewctl
