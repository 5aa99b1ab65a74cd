// Recognition in KtOCRCtl on the real platform components and the real OCR engine
// (Tesseract), driven through the control's members and the input simulation:
// pages rendered with text by ImageMagick, results checked with identify, compare,
// soffice and Python's csv module.
//
// Contents:
//   fixture     - a data root with the servers, documents rendered with text, a host form
//   field menu  - built by InitData, rebuilt, a prop without a name
//   area        - the cut at a zoom, two lines read as one text, small drags, no fields,
//                 no engine, the field menu choice
//   progress    - the strip during a run, its end, the stop box
//   export      - FileType rules and paths, a 3-page document with a page that cannot
//                 be read, the four formats opened by other programs
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/convert.h"
#include "common/fileio.h"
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
#include "platform/forms/ui.h"
#include "platform/forms/usercontrol.h"
#include "common/codepage.h"
#include "platform/forms/textbox.h"
#include "recognition/arearecog.h"
#include "recognition/frmresult.h"
#include "recognition/resultids.h"
#include "recognition/textrecog.h"
#include "scanctl/ktocrctl.h"
#include "scancore/componentids.h"
#include "scanctl/testing/ktocrfixture.h"

namespace kt::scanctl {
namespace {

namespace fs = std::filesystem;
namespace MsgBoxResult = forms::MsgBoxResult;
using imaging::test::quoted;
using imaging::test::runCommand;
using scancore::callById;
using scancore::putById;

constexpr const char* kFont = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

/// One page rendered at 300 dpi: lines of text at (x, baseline y), 24 pt.
struct TextPage {
    std::vector<std::pair<std::string, std::pair<int, int>>> lines;
};

/// Writes a 1-bit G4 multi-page TIFF of 1240 x 700 pixel pages with ImageMagick.
void renderDocument(const fs::path& file, const std::vector<TextPage>& pages) {
    std::string cmd = "convert -density 300";
    for (const TextPage& p : pages) {
        cmd += " \\( -size 1240x700 xc:white -font " + std::string(kFont) + " -pointsize 24";
        for (const auto& [text, at] : p.lines)
            cmd += " -annotate +" + std::to_string(at.first) + "+" + std::to_string(at.second) + " '" + text + "'";
        cmd += " \\)";
    }
    int status = 0;
    runCommand(cmd + " -monochrome -compress Group4 -adjoin " + quoted(fs::path(file)) + " 2>&1", &status);
    if (status != 0) throw std::runtime_error("convert failed");
}

const TextPage kTwoLines{{{"正文识别", {150, 250}}, {"表头属性", {150, 450}}}};
const TextPage kPage2{{{"合同编号与签订日期", {150, 200}}, {"请于本月底前完成归档", {150, 350}}, {"扫描件应逐页核对", {150, 500}}}};
const TextPage kPage3{{{"会议纪要及其附件", {150, 200}}, {"由办公室统一保存", {150, 350}}, {"各部门按时报送材料", {150, 500}}}};

class RecognitionTest : public testing::KtOcrFixture {
protected:
    RecognitionTest() : KtOcrFixture({"ktmsxml.dll"}) {}
    void SetUp() override {
        KtOcrFixture::SetUp();
        events->detail = kt::test::bracketedArguments;
    }

    void setFields(const std::string& xml) {
        Ref<Dispatch> dom = createObject("MSXML2.DOMDocument");
        ASSERT_TRUE(CBool(dom->call("loadXML", {Variant(xml)})));
        Variant v(dom);
        ctl->invoke(4, InvokeKind::PropertyPutRef, Args(&v, 1));
    }
    void load(std::int16_t right, bool formOpen, const std::string& file = "doc.tif") {
        ctl->put("strTempFolder", Variant(temp.string()));
        ctl->put("strOcrFile", Variant(file));
        ctl->put("right", Variant(right));
        ctl->put("FormOpen", Variant(formOpen));
        ctl->call("InitData");
    }
    void setZoom(float percent) {
        putById(ctl->imgView(), scancore::view::kZoom, Variant(percent));
        callById(ctl->imgView(), scancore::view::kDisplay);
    }
    /// A left drag on the page view between two points in display pixels.
    void drag(int x1, int y1, int x2, int y2) {
        const float tx = forms::app().screen().twipsPerPixelX(), ty = forms::app().screen().twipsPerPixelY();
        ui().drag("KtOCRCtl.KtImgView", {x1 * tx, y1 * ty}, {x2 * tx, y2 * ty});
    }
    std::vector<fs::path> bitmaps() {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(temp))
            if (e.path().extension() == ".bmp") out.push_back(e.path());
        return out;
    }
    std::vector<std::string> menuCaptions() {
        std::vector<std::string> out;
        for (const auto& item : ctl->userControl()->menu("mnuPopUP").items()) out.push_back(item->caption());
        return out;
    }

};

// --- field menu -----------------------------------------------------------------------------

constexpr const char* kFields =
    "<props><prop><id>1</id><name>标题</name><type>1</type><len>20</len><value/></prop>"
    "<prop><id>2</id><name>日期</name><type>3</type><len>10</len><value/></prop>"
    "<prop><id>3</id><name>金额</name><type>2</type><len>8</len><value/></prop></props>";

TEST_F(RecognitionTest, InitDataBuildsTheFieldMenuAnewEachTime) {
    renderDocument(temp / "doc.tif", {kTwoLines});
    EXPECT_EQ(menuCaptions(), std::vector<std::string>{"表头属性"});
    setFields(kFields);
    load(3, false);
    EXPECT_EQ(menuCaptions(), (std::vector<std::string>{"标题", "日期", "金额"}));
    // Fewer fields the second time: nothing of the first build stays, and no report.
    setFields("<props><prop><id>9</id><name>编号</name><type>1</type><len>4</len><value/></prop></props>");
    load(3, false);
    EXPECT_EQ(menuCaptions(), std::vector<std::string>{"编号"});
    // Form-open mode builds no menu.
    setFields(kFields);
    load(3, true);
    EXPECT_EQ(menuCaptions(), std::vector<std::string>{"编号"});
    // No fields at all: the menu is as designed, and a drag only removes the selection.
    setFields("<props/>");
    load(3, false);
    EXPECT_EQ(menuCaptions(), std::vector<std::string>{"表头属性"});
    EXPECT_TRUE(boxes().empty());
}

TEST_F(RecognitionTest, APropWithoutANameEndsTheBuildWithAReport) {
    renderDocument(temp / "doc.tif", {kTwoLines});
    setFields("<props><prop><id>1</id><name>标题</name><type>1</type><len>2</len><value/></prop>"
              "<prop><id>2</id><title>x</title><type>1</type><len>2</len><value/></prop>"
              "<prop><id>3</id><name>金额</name><type>2</type><len>8</len><value/></prop></props>");
    headless().pushAnswer(MsgBoxResult::Ok);
    load(3, false);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text.rfind("SetFieldMenu\r\n", 0), 0u) << boxes()[0].text;
    EXPECT_EQ(menuCaptions(), std::vector<std::string>{"标题"});
    EXPECT_EQ(ctl->currentPage(), 1) << "InitData goes on";
}

// --- area -------------------------------------------------------------------------------------

TEST_F(RecognitionTest, ADragAtHalfZoomCutsTheAreaAtFullResolution) {
    // Text inside the cut and around it, so that the cut shows where it was taken from.
    renderDocument(temp / "doc.tif", {{{{"文字", {60, 260}}, {"左上角之外", {10, 60}}, {"识别", {170, 420}}}}});
    load(3, true);
    setZoom(50);
    headless().setEmptyQueue(forms::EmptyQueue::Fail);
    drag(100, 40, 20, 200);
    const std::vector<fs::path> bmp = bitmaps();
    ASSERT_EQ(bmp.size(), 1u);
    EXPECT_EQ(bmp[0].filename().string().rfind("~Kt", 0), 0u);
    // identify: size and depth of the bitmap; a 1-bit page gives a 1-bit bitmap.
    EXPECT_EQ(runCommand("identify -format '%m %wx%h %z' " + quoted(bmp[0])), "BMP3 160x320 1");
    // compare: the very pixels of the page at left 40, top 80.
    EXPECT_EQ(runCommand("convert " + quoted(temp / "doc.tif") + "[0] -crop 160x320+40+80 +repage " +
                         quoted(temp / "crop.png") + " && compare -metric AE " + quoted(temp / "crop.png") + " " +
                         quoted(bmp[0]) + " null: 2>&1"),
              "0");
    ASSERT_GE(events->log.size(), 2u);
    EXPECT_EQ(events->log[0], "PreAreaRecog");
    EXPECT_EQ(events->log[1].rfind("AreaRecog", 0), 0u);
}

TEST_F(RecognitionTest, TwoLinesArriveAsOneTextInAreaRecog) {
    renderDocument(temp / "doc.tif", {kTwoLines});
    load(3, true);
    setZoom(100);
    // Around both lines with a margin, and a blank strip to the right (a space).
    drag(120, 120, 900, 500);
    ASSERT_EQ(events->log.size(), 2u) << (events->log.empty() ? "" : events->log[0]);
    EXPECT_EQ(events->log[0], "PreAreaRecog");
    EXPECT_EQ(events->log[1], "AreaRecog [正文识别表头属性]");
    // The engine lived for that recognition only; the text went into the log.
    EXPECT_EQ(ctl->userControl()->findControl("KtOCRCtl"), nullptr);
    EXPECT_EQ(ctl->areaRecognition().engine(), nullptr);
    const std::string logText = test::readFile(root.path() / "drive_c" / "KtOCRLog.log");
    EXPECT_NE(logText.find("   识别结果：正文识别表头属性\r\n"), std::string::npos) << logText;
    EXPECT_TRUE(boxes().empty());
}

TEST_F(RecognitionTest, ClicksAndSmallDragsDoNothing) {
    renderDocument(temp / "doc.tif", {kTwoLines});
    load(3, true);
    setZoom(100);
    struct Case {
        int x1, y1, x2, y2;
    } cases[] = {{300, 300, 300, 300}, {300, 300, 302, 400}, {300, 300, 500, 298}, {300, 300, 300, 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x2 - c.x1) + " x " + std::to_string(c.y2 - c.y1));
        drag(c.x1, c.y1, c.x2, c.y2);
        EXPECT_TRUE(events->log.empty());
        EXPECT_TRUE(bitmaps().empty());
    }
}

TEST_F(RecognitionTest, WithoutFieldsADragOnlyRemovesTheSelection) {
    renderDocument(temp / "doc.tif", {kTwoLines});
    load(3, false);
    drag(120, 120, 900, 500);
    EXPECT_TRUE(headless().shown().empty()) << "no menu, no box";
    EXPECT_TRUE(events->log.empty());
    EXPECT_TRUE(bitmaps().empty());
}

TEST_F(RecognitionTest, WithoutTheOcrEngineTheAreaPathReportsAndStops) {
    renderDocument(temp / "doc.tif", {kTwoLines});
    ASSERT_EQ(test::registerServerFile(test::serverFile("ktjocr.so"), true), S_OK);
    load(3, true);
    headless().pushAnswer(MsgBoxResult::Ok);
    drag(120, 120, 900, 500);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].caption, "错误");
    EXPECT_EQ(boxes()[0].text.rfind("AddOcrEngine\r\n", 0), 0u) << boxes()[0].text;
    EXPECT_TRUE(events->log.empty());
    EXPECT_EQ(ctl->userControl()->findControl("KtOCRCtl"), nullptr);

    // The field path says so once more.
    headless().clearShown();
    setFields(kFields);
    load(3, false);
    headless().pushAnswers({std::string("标题"), MsgBoxResult::Ok, MsgBoxResult::Ok});
    drag(120, 120, 900, 300);
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[0].text.rfind("AddOcrEngine\r\n", 0), 0u);
    EXPECT_EQ(boxes()[1].text, "识别失败！");
    EXPECT_EQ(boxes()[1].caption, "KtOCR");
    EXPECT_FALSE(CBool(ctl->get("HaveResult")));
}

TEST_F(RecognitionTest, AnAreaWithoutTextIsReportedAndTheEngineServesTheNextOne) {
    renderDocument(temp / "doc.tif", {kTwoLines});
    load(3, true);
    headless().pushAnswer(MsgBoxResult::Ok);
    drag(700, 550, 1000, 650);  // blank paper
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text.rfind("setFieldComm\r\n", 0), 0u) << boxes()[0].text;
    EXPECT_EQ(events->log, std::vector<std::string>{"PreAreaRecog"});
    const Ref<Dispatch> engine = ctl->areaRecognition().engine();
    ASSERT_NE(engine, nullptr) << "a failed recognition keeps its engine";
    drag(120, 120, 900, 300);
    EXPECT_EQ(events->log.back(), "AreaRecog [正文识别]");
    EXPECT_EQ(ctl->areaRecognition().engine(), nullptr);
    EXPECT_EQ(boxes().size(), 1u);
}

TEST_F(RecognitionTest, AFieldMenuChoiceFillsThatFieldsResult) {
    renderDocument(temp / "doc.tif", {kTwoLines});
    setFields(kFields);
    load(3, false);
    ASSERT_FALSE(ctl->toolEnabled("btnResFrm"));
    headless().pushAnswer(std::string("日期"));
    drag(120, 120, 900, 300);  // the first line only
    const std::vector<forms::ShownBox>& shown = headless().shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, forms::BoxKind::PopupMenu);
    EXPECT_EQ(shown[0].text, "标题\n日期\n金额");
    // Row 2 is the field "日期"; its recognised value is column 5.
    Dispatch& grid = ctl->frmResult()->grid();
    auto cell = [&](int r, int c) {
        return CStr(scancore::getById(grid, recognition::grid::kTextMatrix, {Variant(r), Variant(c)}));
    };
    EXPECT_EQ(cell(2, 1), "日期");
    EXPECT_EQ(cell(2, 5), "正文识别");
    EXPECT_EQ(cell(1, 5), "");
    EXPECT_TRUE(events->log.empty()) << "the field path raises no events";
    EXPECT_TRUE(CBool(ctl->get("HaveResult")));
    EXPECT_TRUE(ctl->toolEnabled("btnResFrm"));
    EXPECT_EQ(bitmaps().size(), 1u);
    EXPECT_EQ(ctl->areaRecognition().engine(), nullptr);
}

TEST_F(RecognitionTest, ADismissedFieldMenuRecognisesNothing) {
    renderDocument(temp / "doc.tif", {kTwoLines});
    setFields(kFields);
    load(3, false);
    headless().pushAnswer(0);
    drag(120, 120, 900, 300);
    EXPECT_TRUE(bitmaps().empty());
    EXPECT_FALSE(CBool(ctl->get("HaveResult")));
}

// --- progress ---------------------------------------------------------------------------------

TEST_F(RecognitionTest, TheProgressStripReplacesTheSurfaceUntilTheRunEnds) {
    renderDocument(temp / "doc.tif", {kTwoLines});
    load(3, false);
    forms::UserControl& surface = *ctl->userControl();
    auto& contain = surface.controlAs<forms::PictureBox>("picContain");
    auto& track = surface.controlAs<forms::PictureBox>("picProgress");
    auto& bar = surface.controlAs<forms::PictureBox>("picInner");
    EXPECT_EQ(&contain, &ctl->textRecognition().strip().container());
    EXPECT_FALSE(contain.visible());
    EXPECT_EQ(contain.width(), 4935);
    EXPECT_EQ(contain.height(), 1215);

    ctl->call("WaitingReg");
    EXPECT_FALSE(ctl->picToolBar().visible());
    EXPECT_TRUE(contain.isShown());
    EXPECT_FLOAT_EQ(contain.left(), (12000 - 4935) / 2.0f);
    EXPECT_FLOAT_EQ(contain.top(), (9000 - 1215) / 3.0f);
    EXPECT_NEAR(bar.width(), track.width() * 0.05f, 1);
    EXPECT_EQ(bar.height(), track.height());
    EXPECT_EQ(surface.mousePointer(), forms::MousePointer::Hourglass);
    EXPECT_EQ(forms::app().screen().mousePointer(), forms::MousePointer::Hourglass);
    // Two pages of three done, as the control looks then.
    ctl->textRecognition().strip().advance(2, 3);
    EXPECT_NEAR(bar.width(), track.width() * 2 / 3, 1);

    headless().pushAnswer(MsgBoxResult::Ok);
    ctl->call("onCompleteReo");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "正文识别结束！");
    EXPECT_EQ(boxes()[0].caption, "正文识别");
    EXPECT_EQ(boxes()[0].style, 64);
    EXPECT_FALSE(contain.visible());
    EXPECT_TRUE(ctl->picToolBar().visible());
    EXPECT_EQ(bar.width(), track.width());
    EXPECT_EQ(surface.mousePointer(), forms::MousePointer::Default);
    EXPECT_EQ(forms::app().screen().mousePointer(), forms::MousePointer::Default);
    EXPECT_TRUE(CBool(ctl->get("HaveResult")));
    EXPECT_TRUE(ctl->toolEnabled("btnResFrm"));
}

TEST_F(RecognitionTest, ShowResultWaitsForTheWindowWithTheSurfaceDisabled) {
    renderDocument(temp / "doc.tif", {kTwoLines});
    // Before InitData: the progress members the result window calls have no engine
    // to ask and return the error to whoever called them.
    EXPECT_NE(test::errorOf([&] { ctl->call("CompleteReg"); }), S_OK);
    load(3, false);
    // Loaded, the window's engine holds no pages yet: the bar's step divides by zero.
    EXPECT_EQ(test::errorOf([&] { ctl->call("CompleteReg"); }), vbErrorHr(vberr::DivisionByZero));
    bool disabledWhileShown = false;
    headless().queueModal("frmResult", [&](forms::Form& f) {
        disabledWhileShown = !ctl->picToolBar().enabled();
        forms::Ui(f).click("cmdClose");
    });
    ctl->call("ShowResult");
    EXPECT_TRUE(disabledWhileShown);
    EXPECT_TRUE(ctl->picToolBar().enabled()) << "onfrmResultHide";
    EXPECT_EQ(events->log, (std::vector<std::string>{"ShowResultWindow", "HideResultWindow"}));
    EXPECT_TRUE(boxes().empty());
}

TEST_F(RecognitionTest, MsgboxRegErrIsAStopBoxCaptionedRecognition) {
    renderDocument(temp / "doc.tif", {kTwoLines});
    load(3, false);
    headless().pushAnswer(MsgBoxResult::Ok);
    Variant text(std::string("识别第2页不成功"));
    ctl->call("MsgboxRegErr", {Variant::byRef(&text)});
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "识别第2页不成功");
    EXPECT_EQ(boxes()[0].caption, "识别");
    EXPECT_EQ(boxes()[0].style, 16);
    EXPECT_EQ(boxes()[0].owner, ctl->userControl()->path());
}

TEST_F(RecognitionTest, APageThatCannotBeReadGetsOneMessageAndTheRunGoesOn) {
    // Page 2 is blank: the real engine finds no text on it.
    renderDocument(temp / "doc.tif", {kTwoLines, {}, kPage3});
    load(3, false);
    std::vector<float> bar;
    auto& inner = ctl->userControl()->controlAs<forms::PictureBox>("picInner");
    const float full = ctl->userControl()->controlAs<forms::PictureBox>("picProgress").width();
    inner.onPaint.connect([&](forms::Painter&) { bar.push_back(inner.width() / full); });
    headless().setEmptyQueue(forms::EmptyQueue::DefaultAnswer);
    ctl->KttbrControl_Click(ctl->tool("btnTextOCR"));
    std::string all;
    for (const forms::ShownBox& b : boxes()) all += b.text + " | ";
    ASSERT_EQ(boxes().size(), 2u) << all;
    EXPECT_EQ(boxes()[0].text, "识别第2页不成功，请对图像进行调整或重新扫描后再进行识别！");
    EXPECT_EQ(boxes()[0].caption, "识别");
    EXPECT_EQ(boxes()[0].style, 16);
    EXPECT_EQ(boxes()[1].text, "正文识别结束！");
    // The bar was painted at each page of the run and reached the end before the
    // closing message; it ends full.
    ASSERT_GE(bar.size(), 4u);
    auto seen = [&](float v) {
        for (float b : bar)
            if (std::abs(b - v) < 0.01f) return true;
        return false;
    };
    EXPECT_TRUE(seen(0.05f));
    EXPECT_TRUE(seen(1 / 3.0f));
    EXPECT_TRUE(seen(2 / 3.0f));
    EXPECT_FLOAT_EQ(bar.back(), 1.0f);
    EXPECT_EQ(ctl->frmResult()->tabSurface().controlAs<forms::TextBox>("txtPage").text(), "1/3");
    EXPECT_TRUE(CBool(ctl->get("HaveResult")));
    EXPECT_TRUE(ctl->picToolBar().visible());
    EXPECT_TRUE(ctl->picToolBar().enabled());
    EXPECT_FALSE(ctl->userControl()->control("picContain").visible());
}

// --- export -------------------------------------------------------------------------------------

TEST(ExportTarget, FileTypesAndNames) {
    struct Case {
        const char* working;
        std::int16_t type;
        const char* target;
    } cases[] = {
        {"C:\\temp\\~KT12.tif", 0, "C:\\temp\\~KT12.txt"},
        {"C:\\temp\\~KT12.tif", 1, "C:\\temp\\~KT12.csv"},
        {"C:\\temp\\~KT12.tif", 2, "C:\\temp\\~KT12.rtf"},
        {"C:\\temp\\~KT12.tif", 3, "C:\\temp\\~KT12.htm"},
        {"/srv/scans/a.tif.tif", 0, "/srv/scans/a.txt.txt"},          // every ".tif" of the name
        {"C:\\scans.tif\\doc.tif", 1, "C:\\scans.tif\\doc.csv"},  // the folder stays as it is
        {"/srv/scans/doc.TIF", 3, "/srv/scans/doc.htm"},               // other case: the extension goes
        {"/srv/scans/doc.tiff", 2, "/srv/scans/doc.rtff"},             // ".tif" inside ".tiff" is replaced
        {"/srv/scans/scan", 0, "/srv/scans/scan.txt"},                 // no extension: one is added
        {"/srv/scans/doc.txt", 0, "/srv/scans/doc.txt.txt"},           // never the document itself
        {"/srv/scans/.tif", 1, "/srv/scans/.csv"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(recognition::exportTarget(c.working, c.type), c.target) << c.working << " " << c.type;
}

TEST_F(RecognitionTest, SaveToFileBringsTheTypeIntoRangeAndNamesTheFileByIt) {
    renderDocument(temp / "doc.tif", {kTwoLines});
    // Before InitData there is no result window: a report and no file.
    headless().pushAnswer(MsgBoxResult::Ok);
    Variant early(std::int16_t(0));
    EXPECT_EQ(CStr(ctl->call("SaveToFile", {Variant::byRef(&early)})), "");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text.rfind("SaveToFile\r\n", 0), 0u);
    headless().clearShown();

    // No document in the views: an empty result and no report.
    load(3, false, "");
    Variant none(std::int16_t(0));
    EXPECT_EQ(CStr(ctl->call("SaveToFile", {Variant::byRef(&none)})), "");
    EXPECT_TRUE(boxes().empty());

    load(3, false);
    struct Case {
        std::int16_t in, out;
        const char* ext;
    } cases[] = {{7, 2, ".rtf"}, {-1, 2, ".rtf"}, {1, 1, ".csv"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        headless().pushAnswer(MsgBoxResult::Ok);  // "正文识别结束！"
        Variant type(c.in);
        const std::string target = CStr(ctl->call("SaveToFile", {Variant::byRef(&type)}));
        EXPECT_EQ(type.i2(), c.out) << "the caller's variable";
        EXPECT_EQ(target, (temp / (std::string("doc") + c.ext)).string());
        EXPECT_TRUE(fs::is_regular_file(target));
    }
    EXPECT_EQ(ctl->userControl()->controlAs<forms::Label>("lblProgressText").caption(), "正在进行全文识别...");
    EXPECT_EQ(boxes().size(), 3u);
    EXPECT_EQ(test::readFile(temp / "doc.tif").substr(0, 2), "II") << "the document is untouched";
}

TEST_F(RecognitionTest, TheFourExportsOpenInOtherPrograms) {
    for (const char* tool : {"soffice", "pdftotext", "python3"})
        if (runCommand(std::string("command -v ") + tool).empty()) GTEST_SKIP() << tool << " is not installed";
    renderDocument(temp / "文档.tif", {kTwoLines, kPage2, kPage3});
    load(3, false, "文档.tif");
    headless().setEmptyQueue(forms::EmptyQueue::DefaultAnswer);  // "正文识别结束！" after each run
    const std::string txt = CStr(ctl->call("SaveToTxt"));
    const std::string csv = CStr(ctl->call("SaveToCSV"));
    const std::string rtf = CStr(ctl->call("SaveToWord"));
    const std::string htm = CStr(ctl->call("SaveToHtm"));
    EXPECT_EQ(txt, (temp / "文档.txt").string());
    EXPECT_EQ(csv, (temp / "文档.csv").string());
    EXPECT_EQ(rtf, (temp / "文档.rtf").string());
    EXPECT_EQ(htm, (temp / "文档.htm").string());
    for (const forms::ShownBox& b : boxes()) EXPECT_EQ(b.text, "正文识别结束！");

    // What the engine holds for each page, line by line: every export must carry it intact.
    Dispatch& engine = *ctl->frmResult()->KtTextOCR();
    std::vector<std::vector<std::string>> lines;
    for (int p = 1; p <= 3; ++p) {
        putById(engine, recognition::ocr::kCurrentPage, Variant(std::int16_t(p)));
        lines.push_back(Split(CStr(callById(engine, recognition::ocr::kGetText, {Variant(std::int16_t(0))})), "\r\n"));
    }
    ASSERT_EQ(lines[0], (std::vector<std::string>{"正文识别", "表头属性"}));
    std::string expectedRows, joined;
    for (int p = 0; p < 3; ++p)
        for (const std::string& l : lines[std::size_t(p)]) {
            expectedRows += (expectedRows.empty() ? "" : "|") + std::to_string(p + 1) + ":" + l;
            joined += Replace(l, " ", "");
        }

    // iconv reads the plain text from the ANSI code page.
    int iconvStatus = 0;
    const std::string text = runCommand("iconv -f " + acpName() + " -t UTF-8 " + quoted(fs::path(txt)), &iconvStatus);
    ASSERT_EQ(iconvStatus, 0);
    for (const auto& page : lines)
        for (const std::string& l : page) EXPECT_NE(text.find(l), std::string::npos) << l;
    // Python's csv module: page numbers in the first column, the lines in the third.
    const std::string rows = runCommand(
        "python3 -c \"import csv,sys; r=list(csv.reader(open(sys.argv[1],encoding='utf-8-sig',newline='')));"
        "print('|'.join(x[0]+':'+x[2] for x in r[1:]),end='')\" " + quoted(fs::path(csv)));
    EXPECT_EQ(rows, expectedRows);
    // LibreOffice opens the rich text and the HTML file; their text survives into PDF.
    const fs::path profile = root.path() / "office-profile";
    for (const std::string& file : {rtf, htm}) {
        SCOPED_TRACE(file);
        int status = 0;
        runCommand("soffice -env:UserInstallation=file://" + profile.string() + " --headless --convert-to pdf --outdir " +
                       quoted(root.path() / "pdf") + " " + quoted(fs::path(file)) + " 2>&1",
                   &status);
        ASSERT_EQ(status, 0);
        const fs::path pdf = root.path() / "pdf" / (fs::path(file).stem().string() + ".pdf");
        std::string extracted = runCommand("pdftotext -enc UTF-8 " + quoted(pdf) + " - | tr -d ' \\n\\f'");
        // The HTML file heads each page with its number.
        for (const char* heading : {"第1页", "第2页", "第3页"}) extracted = Replace(extracted, heading, "");
        EXPECT_EQ(extracted, joined);
        fs::remove(pdf);
    }
}

}  // namespace
}  // namespace kt::scanctl
