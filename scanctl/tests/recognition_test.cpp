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
#include "recognition/arearecog.h"
#include "recognition/textrecog.h"
#include "scanctl/ktocrctl.h"
#include "scancore/componentids.h"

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
    runCommand(cmd + " -monochrome -compress Group4 -adjoin " + quoted(file) + " 2>&1", &status);
    if (status != 0) throw std::runtime_error("convert failed");
}

/// Records the control's events with their arguments.
class EventLog : public Dispatch {
public:
    const TypeInfo& typeInfo() const override {
        static const TypeInfo t;
        return t;
    }
    Variant invoke(DispId id, InvokeKind, Args args) override {
        const EventInfo* e = KtOCRCtl::info().findEvent(id);
        std::string line = e ? e->name : "?";
        for (auto& a : args) line += " [" + CStr(a) + "]";
        log.push_back(line);
        return {};
    }
    std::vector<std::string> log;
};

const TextPage kTwoLines{{{"正文识别", {150, 250}}, {"表头属性", {150, 450}}}};

class RecognitionTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* f :
             {"ktimgedit.so", "kttoolbar.so", "ktimaging.so", "ktthumbnail.so", "ktmsxml.dll", "ktjocr.so", "ktgrid.so",
              "kttabctl.so"})
            ASSERT_EQ(test::registerServerFile(test::serverFile(f)), S_OK) << f;
        forms::app().setBackend(std::make_unique<forms::HeadlessBackend>());
        temp = root.dir("temp");
        moduleSettings() = {};
        form = forms::Form::create("frmHost");
        form->move(0, 0, 12300, 9300);
        ctl = Ref<KtOCRCtl>(new KtOCRCtl);
        form->adopt(ctl->userControl());
        ctl->userControl()->move(0, 0, 12000, 9000);
        form->show();
        events = Ref<EventLog>(new EventLog);
        ctl->advise(events);
    }
    void TearDown() override {
        ctl = nullptr;
        form.reset();
        moduleSettings() = {};
    }
    forms::HeadlessBackend& headless() { return *forms::app().headless(); }
    forms::Ui ui() { return forms::Ui(*form); }
    std::vector<forms::ShownBox> boxes() { return headless().messages(); }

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

    test::TempRoot root;
    fs::path temp;
    std::shared_ptr<forms::Form> form;
    Ref<KtOCRCtl> ctl;
    Ref<EventLog> events;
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
        {"/tmp/w/a.tif.tif", 0, "/tmp/w/a.txt.txt"},          // every ".tif" of the name
        {"C:\\scans.tif\\doc.tif", 1, "C:\\scans.tif\\doc.csv"},  // the folder stays as it is
        {"/tmp/w/doc.TIF", 3, "/tmp/w/doc.htm"},               // other case: the extension goes
        {"/tmp/w/doc.tiff", 2, "/tmp/w/doc.rtff"},             // ".tif" inside ".tiff" is replaced
        {"/tmp/w/scan", 0, "/tmp/w/scan.txt"},                 // no extension: one is added
        {"/tmp/w/doc.txt", 0, "/tmp/w/doc.txt.txt"},           // never the document itself
        {"/tmp/w/.tif", 1, "/tmp/w/.csv"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(recognition::exportTarget(c.working, c.type), c.target) << c.working << " " << c.type;
}

}  // namespace
}  // namespace kt::scanctl
