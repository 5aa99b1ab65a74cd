// KtOCRCtl on the real platform components (created by ProgID from the servers of
// this tree) with the headless backend, driven by the framework's input simulation.
//
// Contents:
//   fixture        - a data root with the servers registered, a 5-page document, a host form
//   loading        - permission levels, no document, bad input, the backup copy, page records
//   navigation     - toolbar, page box, strip click, wheel and scroll rule
//   view modes     - the three layouts in twips, resize, narrow control, splitter drag
//   zoom           - list, box, tools and their limits
//   shell          - DisplayError and its log, SendEvent, shared settings, the click dispatch
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/codepage.h"
#include "common/comerror.h"
#include "common/convert.h"
#include "common/server.h"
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
#include "scanctl/testing/ktocrfixture.h"

namespace kt::scanctl {
namespace {

namespace fs = std::filesystem;
namespace MsgBoxResult = forms::MsgBoxResult;
using scancore::getById;

// The tools that go together: the permission table below hides all eight when the level is under 2
// or the form is open. Level 2 with the form closed hides btnTextOCR alone, and level 3 with it
// closed hides none.
const std::vector<std::string> kEight = {"btnInstScan", "btnOpen",       "btnDelPage",     "btnSelScaner",
                                         "btnTextOCR",  "btnRotateLeft", "btnRotateRight", "btnReLean"};

// SetUp leaves the control without a document, so a test can look at the state before InitData or
// choose its own level and file. Most tests start with load(3), which gives the full toolbar and
// the mixed view on page 1 of 5.
class KtOcrTest : public testing::KtOcrFixture {
protected:
    KtOcrTest() : KtOcrFixture({"ktmsxml.dll", "ktcomdlg.so"}) {}
    void SetUp() override {
        KtOcrFixture::SetUp();
        // Puts the arguments of an event into the log in brackets.
        // SendEventAndTheResultWindowEvents compares that form, where a null argument reads as [].
        events->detail = kt::test::bracketedArguments;
    }
    // This is the file load() names by default. Its five pages are behind the "/5" in the page box
    // and the upper limit of the page numbers accepted there.
    void beforeControl() override { imaging::test::writeTiff(temp / "doc.tif", pages(5)); }
    // Each page is 1240 by 1754 pixels at 150 dpi, about 8.27 by 11.69 inches, which is A4. The
    // seed runs from 1 to n, so each page gets a different one.
    static std::vector<imaging::test::FixturePage> pages(int n) {
        std::vector<imaging::test::FixturePage> p(n);
        for (int i = 0; i < n; ++i) {
            p[i].width = 1240;
            p[i].height = 1754;
            p[i].seed = i + 1;
            p[i].dpi = 150;
        }
        return p;
    }
    scancore::ModuleSettings& settings() { return moduleSettings(); }

    // The four properties have to be set before InitData, which works from them. They are
    // module-wide and not per control, so a value put here stays in force for later loads and for
    // other instances until it is put again.
    void load(std::int16_t right, const std::string& file = "doc.tif", bool formOpen = false) {
        ctl->put("strTempFolder", Variant(temp.string()));
        ctl->put("strOcrFile", Variant(file));
        ctl->put("right", Variant(right));
        ctl->put("FormOpen", Variant(formOpen));
        ctl->call("InitData");
    }
    // The old control leaves the form before the new one is adopted, and the new one gets the
    // 12000 by 9000 twips the layout tests count with. The event sink must be connected again,
    // since it was connected to the old control and would log nothing from the new one.
    void replaceControl(Ref<KtOCRCtl> next) {
        form->remove(*ctl->userControl());
        ctl = next;
        form->adopt(ctl->userControl());
        ctl->userControl()->move(0, 0, 12000, 9000);
        ctl->advise(events);
    }
    // Asks the view itself and not the control, so a test can tell whether the page on display
    // follows currentPage().
    std::int32_t viewPage() { return CLng(getById(ctl->imgView(), scancore::view::kPage)); }
    float zoom() { return CSng(getById(ctl->imgView(), scancore::view::kZoom)); }

    /// A press and release on a tool of the bar, through the toolbar's site.
    void clickTool(const std::string& key, int dx = 8) {
        // Tool positions are in pixels while simulated input takes twips, hence the factor. With
        // Left 100, dx 8 and 15 twips to the pixel, the press lands at x = 108 * 15 = 1620.
        Dispatch& t = ctl->tool(key);
        const float tpp = forms::app().screen().twipsPerPixelX();
        const forms::PointF p{(CLng(t.get("Left")) + dx) * tpp, (CLng(t.get("Top")) + 10) * tpp};
        // A failed ASSERT returns from this helper only: the press is not sent, but the calling
        // test runs on, so a later check there may fail as a consequence.
        ASSERT_GE(CLng(t.get("Left")), 0) << key << " is not on the bar";
        ui().mouseDown("KtOCRCtl.KttbrControl", p);
        ui().mouseUp("KtOCRCtl.KttbrControl", p);
    }
    /// Types into an edit tool of the bar: its field is the right part of the tool,
    /// just before the tool `next`.
    void typeInto(const std::string& next, const std::string& text) {
        // The edit field has no position of its own here, so the press goes 12 pixels left of the
        // following tool, which lies inside the field.
        Dispatch& t = ctl->tool(next);
        const float tpp = forms::app().screen().twipsPerPixelX();
        const forms::PointF p{(CLng(t.get("Left")) - 12) * tpp, (CLng(t.get("Top")) + 10) * tpp};
        ui().mouseDown("KtOCRCtl.KttbrControl", p);
        ui().mouseUp("KtOCRCtl.KttbrControl", p);
        ui().pressKey(forms::KeyCode::End);
        // End puts the caret behind the last character and eight Backspaces empty the field. That
        // is enough for the texts used here, the longest having five characters; one of more than
        // eight would keep its beginning and mix with the new text.
        for (int i = 0; i < 8; ++i) ui().pressKey(forms::KeyCode::Back);
        ui().typeText("KtOCRCtl.KttbrControl", text);
    }
};

// --- loading ------------------------------------------------------------------------------------

TEST_F(KtOcrTest, PermissionLevelsShowTheirTools) {
    // A level above 3 acts like 3 and a negative one like 0. Below level 2 the control opens in
    // index view (2), from level 2 on in mixed view (3). The hidden tabs add up: one for a level
    // below 3 and one for a closed form, so level 2 gives 2 when closed and 1 when open.
    struct Case {
        std::int16_t right;
        bool formOpen;
        std::vector<std::string> hidden;
        int viewMode;
        int hiddenTabs;
    } cases[] = {
        {0, false, kEight, 2, 2},
        {1, false, kEight, 2, 2},
        {2, false, {"btnTextOCR"}, 3, 2},
        {2, true, kEight, 3, 1},
        {3, false, {}, 3, 1},
        {3, true, kEight, 3, 0},
        {30000, false, {}, 3, 1},
        {-7, false, kEight, 2, 2},
    };
    for (const Case& c : cases) {
        // The loop below declares a bool of the same name, which hides this lambda inside the loop
        // body. After the loop the name means the lambda again, as the btnInstScan check needs.
        auto hide = [&](const char* k) { return std::find(c.hidden.begin(), c.hidden.end(), k) != c.hidden.end(); };
        SCOPED_TRACE("right " + std::to_string(c.right) + (c.formOpen ? " form open" : ""));
        // Each row gets a fresh control, so tools or tabs hidden by the row before cannot account
        // for this row's result.
        replaceControl(Ref<KtOCRCtl>(new KtOCRCtl));
        load(c.right, "doc.tif", c.formOpen);
        EXPECT_TRUE(boxes().empty());
        for (const char* k : {"btnInstScan", "btnOpen", "btnDelPage", "btnSelScaner", "btnTextOCR", "btnRotateLeft",
                              "btnRotateRight", "btnReLean", "btnSaveAs", "btnPrint", "btnView", "btnPrevPage",
                              "btnNextPage", "cboZoom", "btnzoomin", "btnResFrm"}) {
            const bool hide = std::find(c.hidden.begin(), c.hidden.end(), k) != c.hidden.end();
            // Showing the page enables page tools again, hidden or not; they stay hidden.
            EXPECT_EQ(ctl->toolVisible(k), !hide) << k;
        }
        EXPECT_EQ(ctl->viewMode(), c.viewMode);
        EXPECT_EQ(ctl->hiddenTabCount(), c.hiddenTabs);
        // The tool that opens the result window is shown at every level but is off after a load.
        EXPECT_FALSE(ctl->toolEnabled("btnResFrm"));
        EXPECT_EQ(ctl->currentPage(), 1);
        EXPECT_EQ(ctl->toolText("txtPageNumber"), "1/5");
        EXPECT_FALSE(ctl->toolEnabled("btnPrevPage"));
        EXPECT_TRUE(ctl->toolEnabled("btnNextPage"));
        // Index view keeps the page tools of the view off.
        EXPECT_EQ(ctl->toolEnabled("cboZoom"), c.viewMode != 2);
        EXPECT_EQ(ctl->toolEnabled("btnInstScan"), !hide("btnInstScan"));
        EXPECT_EQ(ctl->pageRecords().size(), 5u);
    }
}

TEST_F(KtOcrTest, FieldDefinitionsDecideTheFieldTab) {
    // At level 3 one tab depends on the definitions. It shows when the root is props and holds at
    // least one prop, or when the form is open; in the other rows it is the one hidden tab.
    struct Case {
        const char* xml;  // nullptr: none set
        bool formOpen;
        int hiddenTabs;
    } cases[] = {
        {nullptr, false, 1},
        {"<props/>", false, 1},                                   // no field at all
        {"<form><prop><name>a</name></prop></form>", false, 1},   // another root
        {"<props><prop><name>a</name></prop></props>", false, 0}, // a field, elements missing
        {"<props/>", true, 0},                                    // form-open mode keeps the tab
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml ? c.xml : "none");
        // The definitions are kept in the module settings, so without this reset those of one row
        // would still be there in the next.
        settings().fieldDefinitions = nullptr;
        headless().clearShown();
        if (c.xml) {
            Ref<Dispatch> dom = createObject("MSXML2.DOMDocument");
            ASSERT_TRUE(CBool(dom->call("loadXML", {Variant(c.xml)})));
            Variant v(dom);
            // PropertyPutRef assigns an object reference, as Set does in Visual Basic, where a
            // plain put would be a value assignment. The property is addressed by its dispatch id,
            // 4, and not by name.
            ctl->invoke(4, InvokeKind::PropertyPutRef, Args(&v, 1));
        }
        // A field without its five elements cannot fill the result grid: the window
        // says so, and the control goes on.
        const bool incomplete = c.hiddenTabs == 0 && !c.formOpen;
        // The box opens inside load(), so its answer has to be queued beforehand.
        if (incomplete) headless().pushAnswer(MsgBoxResult::Ok);
        load(3, "doc.tif", c.formOpen);
        if (incomplete) {
            ASSERT_EQ(boxes().size(), 1u);
            // A report is the label of the failing routine, a line break and the error's
            // description, here the Visual Basic runtime's "object variable or With block variable
            // not set". The owner frmResult shows that the report comes from the result window and
            // not from the control.
            EXPECT_EQ(boxes()[0].text, "InitDataTomsfField\r\n对象变量或 With 块变量未设置");
            EXPECT_EQ(boxes()[0].owner, "frmResult");
        } else {
            EXPECT_TRUE(boxes().empty());
        }
        EXPECT_EQ(ctl->hiddenTabCount(), c.hiddenTabs);
        EXPECT_EQ(ctl->currentPage(), 1);
    }
}

TEST_F(KtOcrTest, NoDocumentBelowLevelTwoShowsTheLabelOnly) {
    // Before InitData the label says that the scan is being loaded and the working surface is
    // hidden. A load that finds no document changes the text to "no original scan" and leaves the
    // rest hidden.
    EXPECT_EQ(ctl->lblLoading().caption(), "正在载入扫描件……");
    EXPECT_EQ(ctl->userControl()->menu("mnuPopUP.mnuPropName(0)").caption(), "表头属性");
    EXPECT_FALSE(ctl->userControl()->control("picContain").visible());
    load(0, "");
    EXPECT_EQ(ctl->lblLoading().caption(), "无扫描件原件！");
    EXPECT_TRUE(ctl->lblLoading().visible());
    EXPECT_FALSE(ctl->toolbarSite().visible());
    EXPECT_FALSE(ctl->indexSite().visible());
    EXPECT_TRUE(boxes().empty());
}

// Unlike the lower levels, level 2 keeps the toolbar, because its user can still bring in a
// document: scanning, opening and choosing a scanner stay enabled while the tools that need a page
// are off.
TEST_F(KtOcrTest, NoDocumentAtLevelTwoDisablesThePageTools) {
    load(2, "");
    EXPECT_TRUE(ctl->toolbarSite().visible());
    EXPECT_FALSE(ctl->lblLoading().visible());
    EXPECT_FALSE(ctl->toolVisible("btnTextOCR"));
    for (const char* k : {"btnView", "btnDelPage", "btnSaveAs", "btnPrint", "btnPrevPage", "txtPageNumber",
                          "btnNextPage", "cboZoom", "btnzoomin", "btnzoomout", "btnPrintCurPage", "btnResFrm"})
        EXPECT_FALSE(ctl->toolEnabled(k)) << k;
    for (const char* k : {"btnInstScan", "btnOpen", "btnSelScaner"}) EXPECT_TRUE(ctl->toolEnabled(k)) << k;
    // Pages count from 1, so 0 means that no page is shown. No backup is made either, as there is
    // nothing to copy.
    EXPECT_EQ(ctl->currentPage(), 0);
    EXPECT_TRUE(ctl->backupName().empty());
}

TEST_F(KtOcrTest, BadInputEndsInTheReportAndWritesNothing) {
    imaging::test::writeBytes(temp / "garbage.tif", std::vector<std::uint8_t>(4096, 0x41));
    {
        std::vector<imaging::test::FixturePage> p = pages(2);
        imaging::test::writeTiff(temp / "cut.tif", p);
        const auto bytes = imaging::test::readBytes(temp / "cut.tif");
        // The first 64 bytes keep the 8-byte TIFF header, so this file begins like a real TIFF and
        // fails later than garbage.tif, which has no TIFF signature.
        imaging::test::writeBytes(temp / "cut.tif", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 64));
    }
    struct Case {
        std::string folder, file;
    } cases[] = {
        {(root.path() / "nowhere").string(), "doc.tif"},  // a folder that does not exist
        {temp.string(), "missing.tif"},                   // a name that is not there
        {temp.string(), "garbage.tif"},                   // no TIFF
        {temp.string(), "cut.tif"},                       // a TIFF cut inside its first page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " in " + c.folder);
        std::vector<std::string> filesBefore;
        for (auto& e : fs::directory_iterator(temp)) filesBefore.push_back(e.path().filename());
        headless().clearShown();
        // The number of boxes may differ from row to row, so three answers are queued and only the
        // first box is checked. Those left over are cleared at the end of the row, or they would
        // answer boxes of the next one.
        headless().pushAnswers({MsgBoxResult::Ok, MsgBoxResult::Ok, MsgBoxResult::Ok});
        ctl->put("strTempFolder", Variant(c.folder));
        ctl->put("strOcrFile", Variant(c.file));
        ctl->put("right", Variant(std::int16_t(3)));
        EXPECT_NO_THROW(ctl->call("InitData"));
        ASSERT_FALSE(boxes().empty());
        EXPECT_EQ(boxes()[0].caption, "错误");
        EXPECT_EQ(boxes()[0].style, 16);
        // rfind with position 0 can match only at the start, so this is a "begins with" test. The
        // next check makes sure that a description follows the label.
        EXPECT_EQ(boxes()[0].text.rfind("InitData\r\n", 0), 0u) << boxes()[0].text;
        EXPECT_GT(boxes()[0].text.size(), std::string("InitData\r\n").size());
        // The surface must come back after a failed load too, or the user could not open another
        // file.
        EXPECT_TRUE(ctl->picToolBar().enabled());
        std::vector<std::string> filesAfter;
        for (auto& e : fs::directory_iterator(temp)) filesAfter.push_back(e.path().filename());
        // A directory iterator returns names in no fixed order, so both lists are sorted before
        // they are compared. Only names are compared, which shows that no backup or temporary file
        // stays behind.
        std::sort(filesBefore.begin(), filesBefore.end());
        std::sort(filesAfter.begin(), filesAfter.end());
        EXPECT_EQ(filesAfter, filesBefore);
        headless().clearAnswers();
    }
}

TEST_F(KtOcrTest, CorruptDocumentIsLoggedInTheAnsiCodePage) {
    // KT_ACP names the ANSI code page. It has to be set while load() writes the log and again
    // while fromAcp decodes it; it is unset in between and afterwards because the environment
    // belongs to the whole process.
    setenv("KT_ACP", "GBK", 1);
    imaging::test::writeBytes(temp / "坏.tif", std::vector<std::uint8_t>(100, 0x42));
    headless().pushAnswers({MsgBoxResult::Ok});
    load(3, "坏.tif");
    unsetenv("KT_ACP");
    ASSERT_EQ(boxes().size(), 1u);
    const std::string description = boxes()[0].text.substr(std::string("InitData\r\n").size());
    const std::string logged = test::readFile(root.path() / "drive_c" / "KtOCRLog.log");
    setenv("KT_ACP", "GBK", 1);
    const std::string text = fromAcp(logged);
    unsetenv("KT_ACP");
    // Date, time and label on the first line, the description on the second.
    const auto cr = text.find("\r\n");
    ASSERT_NE(cr, std::string::npos);
    const std::string first = text.substr(0, cr);
    // The date and time in front change with each run, so only the end of the line is compared.
    EXPECT_EQ(first.substr(first.size() - std::string(" InitData").size()), " InitData");
    EXPECT_EQ(text.substr(cr + 2), description + "\r\n");
    EXPECT_NE(logged, text) << "the description is Chinese, so GBK bytes differ from UTF-8";
}

// The comparison is byte for byte, so a copy that was decoded and saved again would fail. The
// second load deletes the first copy and makes one under a new name: the old name is gone while
// the current one exists.
TEST_F(KtOcrTest, BackupCopyIsARawCopyRemadeByEveryLoad) {
    load(3);
    const std::string first = ctl->backupName();
    ASSERT_EQ(first.rfind("~Kt", 0), 0u);
    EXPECT_EQ(test::readFile(temp / first), test::readFile(temp / "doc.tif"));
    load(3);
    EXPECT_FALSE(fs::exists(temp / first));
    EXPECT_TRUE(fs::exists(temp / ctl->backupName()));
    EXPECT_EQ(ctl->currentPage(), 1);
}

TEST_F(KtOcrTest, FourthDeskewStartsFromTheBackup) {
    load(3);
    // Three calls in a row return the working file, the fourth returns the backup and the fifth
    // the working file again.
    const std::string expected[] = {"doc.tif", "doc.tif", "doc.tif", ctl->backupName(), "doc.tif"};
    for (const std::string& e : expected) EXPECT_EQ(ctl->getCurrentFile(1.5), e);
    // The fourth call ended the round, so after five calls the count is 1 and the angle is a
    // single step of 1.5, not the sum of 7.5. The counters belong to the current page; page 2
    // keeps its zero.
    EXPECT_EQ(ctl->pageRecords()[0].lTime, 1);
    EXPECT_DOUBLE_EQ(ctl->pageRecords()[0].lAngel, 1.5);
    EXPECT_EQ(ctl->pageRecords()[1].lTime, 0);
}

// --- navigation ---------------------------------------------------------------------------------

TEST_F(KtOcrTest, ToolbarPagesForwardAndBack) {
    load(3);
    for (int p = 2; p <= 5; ++p) {
        clickTool("btnNextPage");
        EXPECT_EQ(ctl->currentPage(), p);
        EXPECT_EQ(viewPage(), p);
        EXPECT_EQ(ctl->toolText("txtPageNumber"), std::to_string(p) + "/5");
        // The strip's selection has to follow the page turned to from the toolbar, and the page
        // left must lose it, as checked for page 5 below.
        EXPECT_TRUE(CBool(ctl->imgIndex().get("ThumbSelected", {Variant(p)})));
    }
    EXPECT_FALSE(ctl->toolEnabled("btnNextPage"));
    EXPECT_TRUE(ctl->toolEnabled("btnPrevPage"));
    clickTool("btnPrevPage");
    EXPECT_EQ(ctl->currentPage(), 4);
    EXPECT_FALSE(CBool(ctl->imgIndex().get("ThumbSelected", {Variant(5)})));
    EXPECT_TRUE(ctl->picToolBar().enabled());
    EXPECT_TRUE(boxes().empty());
}

TEST_F(KtOcrTest, PageBoxTakesValidNumbersOnly) {
    load(3);
    // A half is rounded to the even neighbour, so 2.5 goes to page 2 but 3.5 to page 4. Blanks
    // around the number are accepted. The range is 1 to 5, so 0, 6 and 12345 are rejected in the
    // same way as text.
    struct Case {
        const char* typed;
        int page;  // 0: rejected
    } cases[] = {{"3", 3}, {"2.5", 2}, {"3.5", 4}, {" 5 ", 5}, {"0", 0}, {"6", 0}, {"12345", 0}, {"abc", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        headless().clearShown();
        if (!c.page) headless().pushAnswers({MsgBoxResult::Ok});
        const int before = ctl->currentPage();
        typeInto("btnNextPage", c.typed);
        EXPECT_EQ(ctl->toolText("txtPageNumber"), c.typed);
        ui().pressKey(forms::KeyCode::Return);
        if (c.page) {
            EXPECT_TRUE(boxes().empty());
            EXPECT_EQ(ctl->currentPage(), c.page);
            EXPECT_EQ(viewPage(), c.page);
        } else {
            ASSERT_EQ(boxes().size(), 1u);
            EXPECT_EQ(boxes()[0].text, "输入值无效！");
            EXPECT_EQ(boxes()[0].caption, "提示");
            EXPECT_EQ(ctl->currentPage(), before);
            // After a rejection the box holds the bare page number, without the "/5". The full
            // form returns when the focus leaves the box.
            EXPECT_EQ(ctl->toolText("txtPageNumber"), std::to_string(before));
        }
    }
    // Leaving the box writes current/count back.
    ui().setFocus("KtOCRCtl.KtImgView");
    EXPECT_EQ(ctl->toolText("txtPageNumber"), std::to_string(ctl->currentPage()) + "/5");
}

TEST_F(KtOcrTest, StripClickShowsThatPage) {
    load(3);
    // The third cell of the strip, found by clicking down the strip until the page changes.
    const forms::Site& strip = ctl->indexSite();
    int shown = 1;
    // The step must stay smaller than a cell of the strip: a click that went from the second cell
    // straight to the fourth would end the loop on page 4 and fail the check below. The strip's
    // height bounds the search if page 3 is never reached.
    for (float y = 100; y < strip.height() && shown < 3; y += 150) {
        ui().click("KtOCRCtl.KtImgIndex");
        ui().mouseDown("KtOCRCtl.KtImgIndex", {strip.width() / 2, y});
        ui().mouseUp("KtOCRCtl.KtImgIndex", {strip.width() / 2, y});
        shown = std::max(shown, int(ctl->currentPage()));
    }
    EXPECT_EQ(ctl->currentPage(), 3);
    EXPECT_EQ(viewPage(), 3);
    EXPECT_EQ(ctl->toolText("txtPageNumber"), "3/5");
}

TEST_F(KtOcrTest, WheelTurnsPagesAtTheEndsOfAPage) {
    load(3);
    ui().setFocus("KtOCRCtl.KtImgView");
    EXPECT_TRUE(ctl->wheelHookInstalled());
    // How many notches it takes to reach the bottom depends on the zoom and the pane's height, so
    // the loop turns until the page changes. The limit of 200 makes a wheel that turns no page
    // fail the next check instead of hanging the test.
    for (int i = 0; i < 200 && ctl->currentPage() == 1; ++i) ui().wheel(-1);
    EXPECT_EQ(ctl->currentPage(), 2);
    // At the top of page 2, a notch away from the user goes back.
    ui().wheel(1);
    EXPECT_EQ(ctl->currentPage(), 1);
    // With Ctrl held the hook sends no keystroke; the view still scrolls.
    ui().setFocus("KtOCRCtl.KtImgView");
    ui().wheel(-1, forms::ShiftState::Ctrl);
    EXPECT_EQ(ctl->currentPage(), 1);
    ui().setFocus("KtOCRCtl.KtImgIndex");
    // The hook is there only while the view has the focus; moving to the strip must remove it.
    EXPECT_FALSE(ctl->wheelHookInstalled());
}

// --- view modes ---------------------------------------------------------------------------------

TEST_F(KtOcrTest, ViewModesLayTheirPanesOut) {
    load(3);
    const float w = 12000, h = 9000;
    const forms::Site& strip = ctl->indexSite();
    const forms::Site& view = ctl->viewSite();
    // Mixed view after loading: a fifth of the width for the strip.
    EXPECT_FLOAT_EQ(strip.width(), w / 5);
    // In numbers: the strip takes 12000 / 5 = 2400 twips, the splitter starts at 2410 and the view
    // at 2420. The view is then 12000 - 2420 - 10 = 9570 wide, which leaves a margin of 10 on the
    // right.
    EXPECT_FLOAT_EQ(ctl->splitter()->left(), w / 5 + 10);
    EXPECT_FLOAT_EQ(view.left(), w / 5 + 20);
    EXPECT_FLOAT_EQ(view.width(), w - (w / 5 + 20) - 10);
    EXPECT_FLOAT_EQ(view.height(), h - ctl->toolbarSite().height() - 400);
    EXPECT_FLOAT_EQ(strip.top(), 480);

    // Level 3 starts in mixed view (3), and btnView goes round from there: page view (1), index
    // view (2), mixed view again. The splitter stays visible on this route, whereas
    // btnPageView_Click below hides it.
    struct Step {
        const char* tool;  // via the view band's drop-down or btnView
        int mode;
        bool strip, view, splitter;
    } steps[] = {{"btnView", 1, false, true, true}, {"btnView", 2, true, false, true}, {"btnView", 3, true, true, true}};
    for (const Step& s : steps) {
        clickTool(s.tool);
        EXPECT_EQ(ctl->viewMode(), s.mode);
        EXPECT_EQ(strip.visible(), s.strip);
        EXPECT_EQ(view.visible(), s.view);
        EXPECT_EQ(ctl->splitter()->visible(), s.splitter);
    }
    ctl->btnPageView_Click();
    EXPECT_FLOAT_EQ(view.left(), 0);
    EXPECT_FLOAT_EQ(view.width(), w);
    EXPECT_FALSE(ctl->splitter()->visible());
    EXPECT_TRUE(ctl->toolEnabled("cboZoom"));
    // A resize leaves the pane 200 twips narrower.
    ctl->userControl()->move(0, 0, 10000, 8000);
    EXPECT_FLOAT_EQ(view.width(), 9800);
    ctl->btnIndexView_Click();
    // Index view takes the full 10000 twips, without the 200 that a resize takes off the pane in
    // page view.
    EXPECT_FLOAT_EQ(strip.width(), 10000);
    EXPECT_FALSE(ctl->toolEnabled("cboZoom"));
    EXPECT_FALSE(ctl->toolEnabled("btnRotateLeft"));
    // A double click on a thumbnail in index view switches to page view.
    // (on a strip narrow enough for one column, so that its centre is on a thumbnail)
    ctl->userControl()->move(0, 0, 2600, 8000);
    ui().dblClick("KtOCRCtl.KtImgIndex");
    ctl->userControl()->move(0, 0, 10000, 8000);
    EXPECT_EQ(ctl->viewMode(), 1);
    ctl->btnMixView_Click();
    EXPECT_TRUE(ctl->splitter()->visible());
    EXPECT_FLOAT_EQ(strip.width(), 2000);
    // Narrower than 400 twips: nothing changes.
    ctl->userControl()->move(0, 0, 300, 8000);
    // Neither the resize to 300 nor this click lays the panes out, so the strip still has the 2000
    // twips it got when the control was 10000 wide.
    ctl->btnIndexView_Click();
    EXPECT_FLOAT_EQ(strip.width(), 2000);
    EXPECT_TRUE(view.visible());
}

TEST_F(KtOcrTest, SplitterDragMovesTheBoundary) {
    load(3);
    const forms::Site& strip = ctl->indexSite();
    const float left = strip.left();
    // The points are relative to the splitter. The grab point is not subtracted: pressing at 20
    // and releasing at 620 widens the strip by 620 twips, not by 600.
    ui().drag("KtOCRCtl.cmdbar", {20, 1000}, {620, 1000});
    EXPECT_FALSE(ctl->splitterDragging());
    // The release is 620 twips right of the splitter's left edge.
    EXPECT_FLOAT_EQ(strip.width(), 2400 + 620);
    EXPECT_FLOAT_EQ(ctl->splitter()->left(), 3020 + left);
    EXPECT_FLOAT_EQ(ctl->viewSite().left(), 3020 + left + 40);
    // The view starts 40 twips right of the splitter's left edge and keeps 45 at the right, so its
    // width is 12000 - 3020 - 45 - 40 = 8895.
    EXPECT_FLOAT_EQ(ctl->viewSite().width(), 12000 - 3020 - 45 - 40);
    // 500 twips left of a 300-twip strip: the strip keeps 80.
    ui().drag("KtOCRCtl.cmdbar", {0, 1000}, {-2700, 1000});
    ui().drag("KtOCRCtl.cmdbar", {0, 1000}, {-500, 1000});
    EXPECT_FLOAT_EQ(strip.width(), 80);
    // The right button drags nothing.
    ui().drag("KtOCRCtl.cmdbar", {0, 1000}, {900, 1000}, forms::MouseButton::Right);
    EXPECT_FLOAT_EQ(strip.width(), 80);
    // The next resize in mixed view lays the fifth out again.
    ctl->userControl()->move(0, 0, 10000, 9000);
    EXPECT_FLOAT_EQ(strip.width(), 2000);
}

// --- zoom ---------------------------------------------------------------------------------------

TEST_F(KtOcrTest, ZoomListBoxAndTools) {
    load(3);
    EXPECT_EQ(ctl->toolText("cboZoom"), "100%");
    // The list is filled as it drops down; a choice zooms.
    ctl->KttbrControl_ComboDrop(ctl->tool("cboZoom"));
    Dispatch& combo = ctl->tool("cboZoom");
    ASSERT_EQ(CLng(combo.get("ListCount")), 6);
    EXPECT_EQ(CStr(combo.get("List", {Variant(4)})), "200%");
    // List indexes count from 0: index 4 above is the fifth entry, 200%, and index 1 is the
    // second, 50%.
    combo.put("ListIndex", Variant(1));
    ctl->KttbrControl_ComboSelChange(combo);
    EXPECT_FLOAT_EQ(zoom(), 50);

    // 6500 is the highest zoom accepted and 6501 is refused; a percent sign after a blank is
    // allowed. The rows run in order on one control, and the last has to be accepted, because the
    // zoom-out check after the loop starts from its 33.
    struct Typed {
        const char* text;
        float zoom;  // 0: rejected
    } typed[] = {{"6500", 6500}, {"50 %", 50}, {"6501", 0}, {"1", 0}, {"abc", 0}, {"12345", 0}, {"33", 33}};
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.text);
        headless().clearShown();
        const float before = zoom();
        if (!t.zoom) headless().pushAnswers({MsgBoxResult::Ok});
        ctl->setToolText("cboZoom", t.text);
        Variant key(std::int16_t(13)), shift(std::int16_t(0));
        // Key 13 is Return, which confirms the text in the box.
        ctl->KttbrControl_ToolKeyDown(combo, key, shift);
        if (t.zoom) {
            EXPECT_FLOAT_EQ(zoom(), t.zoom);
            EXPECT_TRUE(boxes().empty());
        } else {
            ASSERT_EQ(boxes().size(), 1u);
            EXPECT_EQ(boxes()[0].text, "输入错误！");
            EXPECT_FLOAT_EQ(zoom(), before);
            // A refused entry is replaced by the zoom still in force: after "6501" the box goes
            // back to "50%".
            EXPECT_EQ(ctl->toolText("cboZoom"), scancore::zoomText(before) + "%");
        }
    }
    // The tools double and halve inside their limits.
    clickTool("btnzoomout");
    // Half of 33 is 16.5, so neither the zoom nor its text is rounded to a whole percent.
    EXPECT_FLOAT_EQ(zoom(), 16.5f);
    EXPECT_EQ(ctl->toolText("cboZoom"), "16.5%");
    // Half of 3 would be 1.5, which is below the lower limit, so the tool reports it. At the upper
    // end 3000 doubles to 6000, but 3300 would give 6600, above 6500. The zoom then stays at 3300
    // and is not cut to the limit.
    ctl->imgView().put("Zoom", Variant(3.0f));
    headless().clearShown();
    headless().pushAnswers({MsgBoxResult::Ok});
    clickTool("btnzoomout");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "超出最低范围，不能再缩小！");
    EXPECT_EQ(boxes()[0].caption, "KtOCR");
    ctl->imgView().put("Zoom", Variant(3000.0f));
    clickTool("btnzoomin");
    EXPECT_FLOAT_EQ(zoom(), 6000);
    ctl->imgView().put("Zoom", Variant(3300.0f));
    headless().clearShown();
    headless().pushAnswers({MsgBoxResult::Ok});
    clickTool("btnzoomin");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "超出最高范围，不能再放大！");
    EXPECT_FLOAT_EQ(zoom(), 3300);
}

// --- shell --------------------------------------------------------------------------------------

TEST_F(KtOcrTest, DisplayErrorFromTheHostShowsTheLabelAlone) {
    headless().pushAnswers({MsgBoxResult::Ok});
    // The surface is switched off first, so that the check below proves DisplayError switches it
    // on again.
    ctl->picToolBar().setEnabled(false);
    Variant label("btnOpen_Click");
    ctl->call("DisplayError", {Variant::byRef(&label)});
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "btnOpen_Click\r\n");
    EXPECT_EQ(boxes()[0].owner, ctl->userControl()->path());
    EXPECT_TRUE(ctl->picToolBar().enabled());
    const std::string logged = test::readFile(root.path() / "drive_c" / "KtOCRLog.log");
    // Called from the host there is no error description, so the log entry has an empty second
    // line: the label's line break is followed directly by another.
    EXPECT_NE(logged.find(" btnOpen_Click\r\n\r\n"), std::string::npos) << logged;
}

TEST_F(KtOcrTest, SendEventAndTheResultWindowEvents) {
    Variant none(nullptr), text("正文");
    ctl->call("SendEvent", {Variant::byRef(&none), Variant::byRef(&text)});
    ctl->call("SendHideEvent");
    EXPECT_EQ(events->log, (std::vector<std::string>{"OnSendResult [] [正文]", "HideResultWindow"}));
    EXPECT_FALSE(CBool(ctl->get("HaveResult")));
    EXPECT_FALSE(CBool(ctl->get("FormOpen")));
    // Before InitData there is no result window to show.
    headless().pushAnswer(MsgBoxResult::Ok);
    // The failure is shown in a box and not passed to the caller, so the host sees S_OK even
    // though no window opened.
    EXPECT_EQ(test::errorOf([&] { ctl->call("ShowResult"); }), S_OK);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "ShowResult\r\n对象变量或 With 块变量未设置");
    EXPECT_TRUE(ctl->picToolBar().enabled());
}

TEST_F(KtOcrTest, InstancesShareTheirSettings) {
    Ref<KtOCRCtl> other(new KtOCRCtl);
    // Both controls write to the same settings, so the last value put wins whichever instance is
    // asked. Further down the folder, file and level are put through the other control, and this
    // one still loads the document from them.
    ctl->put("strOcrFile", Variant("a.tif"));
    other->put("strOcrFile", Variant("b.tif"));
    EXPECT_EQ(CStr(ctl->get("strOcrFile")), "b.tif");
    other->put("strTempFolder", Variant(temp.string()));
    other->put("strOcrFile", Variant("doc.tif"));
    other->put("right", Variant(std::int16_t(3)));
    ctl->call("InitData");
    EXPECT_EQ(ctl->currentPage(), 1);
    EXPECT_EQ(CLng(getById(ctl->imgView(), scancore::view::kPageCount)), 5);
}

/// The control with a look at the surface while a tool's command runs.
class ProbeCtl : public KtOCRCtl {
public:
    std::vector<std::pair<std::string, bool>> seen;

protected:
    // The state is recorded before the base class runs the command, so it is what the click
    // dispatch set up and not something the command itself changed.
    void runCommand(const std::string& key) override {
        seen.emplace_back(key, picToolBar().enabled());
        KtOCRCtl::runCommand(key);
    }
};

TEST_F(KtOcrTest, ClickDispatchDisablesTheSurfaceWhileACommandRuns) {
    Ref<ProbeCtl> probe(new ProbeCtl);
    replaceControl(probe);
    load(3);
    headless().pushAnswer(std::string());  // the open dialog, cancelled
    for (const char* k : {"btnSaveToWord", "btnOpen", "btnRotateLeft"}) clickTool(k);
    // The result window opens modally; the user closes it.
    headless().queueModal("frmResult", [](forms::Form& f) { forms::Ui(f).click("cmdClose"); });
    // Goes to the handler directly and not through the bar, where this tool is disabled after a
    // load.
    ctl->KttbrControl_Click(ctl->tool("btnResFrm"));
    EXPECT_EQ(probe->seen, (std::vector<std::pair<std::string, bool>>{
                               {"btnSaveToWord", false}, {"btnOpen", false}, {"btnRotateLeft", false}, {"btnResFrm", false}}));
    EXPECT_TRUE(ctl->picToolBar().enabled());
    // The load, btnSaveToWord and the cancelled open dialog raise no event, so the log holds the
    // rotation's change first and then the result window being shown and hidden.
    EXPECT_EQ(events->log, (std::vector<std::string>{"OnChange", "ShowResultWindow", "HideResultWindow"}));  // the rotation
    // Help is the dispatch's own: nothing runs.
    probe->seen.clear();
    ctl->KttbrControl_Click(ctl->tool("Help"));
    EXPECT_TRUE(probe->seen.empty());
    // A deskew line in progress is cancelled by any tool.
    ctl->imgView().put("AnnotationType", Variant(1));
    ctl->KttbrControl_Click(ctl->tool("btnSaveToWord"));
    EXPECT_EQ(CLng(getById(ctl->imgView(), scancore::view::kAnnotationType)), 0);
    EXPECT_TRUE(boxes().empty());
}

}  // namespace
}  // namespace kt::scanctl
