// The result window through KtOCRCtl on the real platform components (grid, tab
// control, page view, administration control, the OCR control on Tesseract), with
// the headless backend, driven by the framework's input simulation.
//
// Contents:
//   fixture      - a data root with the servers, three pages of the sample scan, the
//                  field definitions, a host form with the control
//   grid         - filling, headers and widths, tabs by permission level, loading
//   field values - SetDataIntomsfField, the validation rules by type, bad lengths
//   editing      - the cell editor over the cell, Enter, Esc, Up and Down, tooltips
//   submission   - blocked by a red value, the field-result XML read back, the body
//                  text, the second submission, definitions changed by the host
//   body text    - a 3-page run, paging, the page box's rules, hide and reopen, unload,
//                  no OCR engine
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/convert.h"
#include "common/server.h"
#include "common/testing/testroot.h"
#include "fixtures.h"
#include "platform/forms/application.h"
#include "platform/forms/commandbutton.h"
#include "platform/forms/form.h"
#include "platform/forms/headlessbackend.h"
#include "platform/forms/input.h"
#include "platform/forms/label.h"
#include "platform/forms/picturebox.h"
#include "platform/forms/screen.h"
#include "platform/forms/site.h"
#include "platform/forms/textbox.h"
#include "platform/forms/ui.h"
#include "platform/forms/usercontrol.h"
#include "recognition/frmresult.h"
#include "recognition/resultids.h"
#include "scanctl/ktocrctl.h"
#include "scanctl/testing/ktocrfixture.h"
#include "samplepages.h"
#include "scancore/componentids.h"

namespace kt::recognition {
namespace {

namespace fs = std::filesystem;
namespace MsgBoxResult = forms::MsgBoxResult;
namespace KeyCode = forms::KeyCode;
using scancore::callById;
using scancore::getById;
using scancore::putById;
using scanctl::KtOCRCtl;

constexpr std::int32_t kRed = 255, kBlack = 0;

// Fields: a character field of length 8, a date, a number, a type the window does
// not check, a character field whose length is no number, one more date.
constexpr const char* kFields =
    "<props>"
    "<prop><id>1</id><name>标题</name><type>1</type><len>8</len><value>旧标题</value></prop>"
    "<prop><id>2</id><name>发文日期</name><type>3</type><len>10</len><value>2005-1-1</value></prop>"
    "<prop><id>3</id><name>金额</name><type>2</type><len>12</len><value/></prop>"
    "<prop><id>4</id><name>密级</name><type>4</type><len>4</len><value>秘密</value></prop>"
    "<prop><id>5</id><name>备注</name><type>1</type><len>abc</len><value/></prop>"
    "<prop><id>6</id><name>收文日期</name><type>3</type><len>10</len><value>2005-2-2</value></prop>"
    "</props>";

class FrmResultTest : public scanctl::testing::KtOcrFixture {
protected:
    FrmResultTest() : KtOcrFixture({"ktmsxml.dll"}) {}
    void SetUp() override {
        KtOcrFixture::SetUp();
        if (HasFatalFailure()) return;
        // OnSendResult's two texts apart.
        events->onEvent = [this](DispId id, Args args) {
            if (id == KtOCRCtl::kEvOnSendResult) sent.push_back({CStr(args[0]), CStr(args[1])});
        };
    }
    void beforeControl() override { writeSamplePages(temp / "doc.tif"); }

    void setFields(const std::string& xml) {
        fields = createObject("MSXML2.DOMDocument");
        ASSERT_TRUE(CBool(fields->call("loadXML", {Variant(xml)})));
        Variant v(fields);
        ctl->invoke(4, InvokeKind::PropertyPutRef, Args(&v, 1));
    }
    void load(std::int16_t right = 3, const char* xml = kFields) {
        if (xml) setFields(xml);
        ctl->put("strTempFolder", Variant(temp.string()));
        ctl->put("strOcrFile", Variant("doc.tif"));
        ctl->put("right", Variant(right));
        ctl->call("InitData");
    }

    FrmResult& win() { return *ctl->frmResult(); }
    Dispatch& grid() { return win().grid(); }
    forms::Container& tabs() { return win().tabSurface(); }
    forms::Ui ui() { return forms::Ui(tabs()); }
    forms::TextBox& editor() { return tabs().controlAs<forms::TextBox>("txtEditValue"); }
    forms::TextBox& pageBox() { return tabs().controlAs<forms::TextBox>("txtPage"); }
    std::string cell(int r, int c) { return CStr(getById(grid(), grid::kTextMatrix, {Variant(r), Variant(c)})); }
    std::int32_t colour(int r) {
        putById(grid(), grid::kRow, Variant(r));
        putById(grid(), grid::kCol, Variant(5));
        return CLng(getById(grid(), grid::kCellForeColor));
    }
    int rowOf(const std::string& name) {
        for (int r = 1; r < CLng(getById(grid(), grid::kRows)); ++r)
            if (cell(r, 1) == name) return r;
        return -1;
    }
    /// The grid's own site, where the pointer lands on the grid.
    forms::Control& gridSite() {
        auto& frame = tabs().controlAs<forms::Container>("msfField");
        auto& inner = dynamic_cast<forms::Container&>(*frame.controls().front());
        return inner.control("Grid");
    }
    /// The centre of a cell in twips of the grid's site (the cells begin inside the
    /// grid's border of two pixels).
    forms::PointF cellCentre(int r, int c) {
        putById(grid(), grid::kRow, Variant(r));
        putById(grid(), grid::kCol, Variant(c));
        const float tx = forms::app().screen().twipsPerPixelX();
        return {CSng(getById(grid(), grid::kCellLeft)) + 2 * tx + CSng(getById(grid(), grid::kCellWidth)) / 2,
                CSng(getById(grid(), grid::kCellTop)) + 2 * tx + CSng(getById(grid(), grid::kCellHeight)) / 2};
    }
    /// A double click on a cell, as the user gives it.
    void dblClickCell(int r, int c) {
        const forms::PointF p = cellCentre(r, c);
        forms::Control& site = gridSite();
        forms::input::mouseDown(site, forms::MouseButton::Left, 0, p);
        forms::input::mouseUp(site, forms::MouseButton::Left, 0, p);
        forms::input::doubleClick(site, forms::MouseButton::Left, 0, p);
        forms::input::mouseUp(site, forms::MouseButton::Left, 0, p);
    }
    /// Opens the editor on column 5 of `row`, replaces its text and ends with `key`.
    void editCell(int row, const std::string& text, int key = KeyCode::Return) {
        dblClickCell(row, 5);
        ASSERT_TRUE(editor().visible());
        ui().pressKey(KeyCode::End);
        for (int i = 0; i < 24; ++i) ui().pressKey(KeyCode::Back);
        ui().typeText("txtEditValue", text);
        ui().pressKey(key);
    }
    /// Replaces the page box's text as the user does.
    void typePage(const std::string& text) {
        ui().pressKey(KeyCode::End);
        for (int i = 0; i < 8; ++i) ui().pressKey(KeyCode::Back);
        ui().typeText("txtPage", text);
    }
    /// Clicks the send button, answering the boxes it shows with OK.
    void send(int answers = 0) {
        for (int i = 0; i < answers; ++i) headless().pushAnswer(MsgBoxResult::Ok);
        forms::Ui(win().form()).click("cmdSend");
    }
    /// Whole-page recognition from its tool, answering "正文识别结束！".
    void recognise() {
        headless().pushAnswer(MsgBoxResult::Ok);
        ctl->KttbrControl_Click(ctl->tool("btnTextOCR"));
    }
    /// Runs `body` while the result window is shown (by ShowResult, as a host opens
    /// it) on tab `tab`; then the user closes it.
    void inWindow(std::int16_t tab, const std::function<void()>& body) {
        headless().queueModal("frmResult", [this, tab, body](forms::Form& f) {
            putById(win().tabs(), tab::kTab, Variant(tab));
            body();
            if (f.isShown()) forms::Ui(f).click("cmdClose");
        });
        ctl->call("ShowResult");
    }
    /// Opens the result window from its tool; `inside` runs while it is shown,
    /// then the user closes it with its close box (unless `inside` closed it).
    void openWindow(const std::function<void(forms::Form&)>& inside) {
        headless().queueModal("frmResult", [inside](forms::Form& f) {
            inside(f);
            if (f.isShown()) forms::Ui(f).closeBox();
        });
        ctl->KttbrControl_Click(ctl->tool("btnResFrm"));
    }
    std::vector<fs::path> bitmaps() {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(temp))
            if (e.path().extension() == ".bmp") out.push_back(e.path());
        return out;
    }
    std::string xmlValue(const std::string& xml, const std::string& name) {
        Ref<Dispatch> doc = createObject("MSXML2.DOMDocument");
        EXPECT_TRUE(CBool(doc->call("loadXML", {Variant(xml)})));
        Ref<Dispatch> node =
            scancore::objectOf(doc->call("selectSingleNode", {Variant("/props/prop[name='" + name + "']/value")}));
        return node ? CStr(node->get("text")) : "<missing>";
    }

    Ref<Dispatch> fields;
    std::vector<std::pair<std::string, std::string>> sent;
};

// --- grid -----------------------------------------------------------------------------------

TEST_F(FrmResultTest, InitDataFillsTheGridFromTheFieldDefinitions) {
    load();
    ASSERT_NE(ctl->frmResult(), nullptr);
    EXPECT_TRUE(win().isLoaded());
    EXPECT_EQ(win().Parent(), ctl.get());
    EXPECT_EQ(win().form().caption(), "识别结果");
    EXPECT_EQ(CLng(getById(grid(), grid::kRows)), 7);
    EXPECT_EQ(CLng(getById(grid(), grid::kCols)), 6);
    const std::vector<std::string> headers = {"名称", "类型", "长度", "原值", "OCR结果"};
    const std::vector<int> widths = {2307, 1154, 1154, 3460, 3460};  // of 11535, halves to even
    for (int c = 1; c <= 5; ++c) {
        EXPECT_EQ(cell(0, c), headers[c - 1]);
        EXPECT_EQ(CLng(getById(grid(), grid::kColWidth, {Variant(c)})), widths[c - 1]) << c;
    }
    EXPECT_EQ(CLng(getById(grid(), grid::kColWidth, {Variant(0)})), 0);
    const std::vector<std::vector<std::string>> rows = {
        {"0", "标题", "字符型", "8", "旧标题", "旧标题"},        {"0", "发文日期", "日期型", "10", "2005-1-1", "2005-1-1"},
        {"0", "金额", "数值型", "12", "", ""},                  {"0", "密级", "4", "4", "秘密", "秘密"},
        {"0", "备注", "字符型", "abc", "", ""},                 {"0", "收文日期", "日期型", "10", "2005-2-2", "2005-2-2"}};
    for (int r = 1; r <= 6; ++r)
        for (int c = 0; c <= 5; ++c) EXPECT_EQ(cell(r, c), rows[r - 1][c]) << r << "," << c;
    EXPECT_FALSE(win().gridLoading());
    EXPECT_EQ(tabs().controlAs<forms::Label>("lblTip").caption(), "注：日期型的属性值只能表示为“年－月－日”的形式");
    // Both tabs at level 3, the body-text tab selected and inactive.
    EXPECT_TRUE(CBool(getById(win().tabs(), tab::kTabVisible, {Variant(std::int16_t(0))})));
    EXPECT_TRUE(CBool(getById(win().tabs(), tab::kTabVisible, {Variant(std::int16_t(1))})));
    EXPECT_EQ(CInt(getById(win().tabs(), tab::kTab)), 1);
    EXPECT_EQ(pageBox().text(), "0/0");
    EXPECT_FALSE(pageBox().enabled());
    EXPECT_FALSE(tabs().control("cmdPrev").enabled());
    EXPECT_NE(win().KtTextOCR(), nullptr);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(FrmResultTest, TabsFollowThePermissionLevelAndTheDefinitions) {
    struct Case {
        std::int16_t right;
        const char* xml;
        bool fieldTab, textTab, loaded;
    } cases[] = {
        {3, kFields, true, true, true},
        {3, "<props/>", false, true, true},
        {2, kFields, true, false, true},
        {1, "<props/>", false, false, false},  // nothing to show: the window goes again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.right);
        load(c.right, c.xml);
        ASSERT_NE(ctl->frmResult(), nullptr);
        EXPECT_EQ(win().isLoaded(), c.loaded);
        EXPECT_EQ(CBool(getById(win().tabs(), tab::kTabVisible, {Variant(std::int16_t(0))})), c.fieldTab);
        EXPECT_EQ(CBool(getById(win().tabs(), tab::kTabVisible, {Variant(std::int16_t(1))})), c.textTab);
        EXPECT_EQ(ctl->toolEnabled("btnResFrm"), false);
    }
    EXPECT_TRUE(boxes().empty());
}

TEST_F(FrmResultTest, APropWithTooFewElementsStopsTheFillWithAReport) {
    headless().pushAnswer(MsgBoxResult::Ok);
    load(3, "<props><prop><id>1</id><name>A</name><type>1</type><len>4</len><value>x</value></prop>"
            "<prop><id>2</id><name>B</name><type>2</type></prop></props>");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "InitDataTomsfField\r\n对象变量或 With 块变量未设置");
    EXPECT_EQ(boxes()[0].caption, "错误");
    EXPECT_EQ(boxes()[0].style, 16);
    EXPECT_EQ(cell(1, 1), "A");
    EXPECT_EQ(cell(2, 1), "B");  // filled as far as the elements go
    EXPECT_TRUE(win().gridLoading());
}

// --- field values ---------------------------------------------------------------------------

TEST_F(FrmResultTest, AFieldMenuResultShowsInItsRowAndIsChecked) {
    load();
    win().SetDataIntomsfField("金额", "12.5");
    const int r = rowOf("金额");
    EXPECT_EQ(cell(r, 5), "12.5");
    EXPECT_EQ(cell(r, 0), "1");
    EXPECT_EQ(CLng(getById(grid(), grid::kRow)), r);
    EXPECT_EQ(colour(r), kBlack);
    for (int other = 1; other <= 6; ++other)
        if (other != r) {
            EXPECT_EQ(cell(other, 0), "0");
        }
    // A name that is not in the grid changes nothing and says so.
    headless().pushAnswer(MsgBoxResult::Ok);
    win().SetDataIntomsfField("金 额", "7");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "SetDataIntomsfField\r\n无效的行值");
    for (int row = 1; row <= 6; ++row) EXPECT_NE(cell(row, 5), "7");
}

TEST_F(FrmResultTest, ValuesAreCheckedByTheirType) {
    load();
    struct Case {
        const char* field;
        const char* value;
        std::int32_t colour;
    } cases[] = {
        {"发文日期", "2005-3-7", kBlack},     {"发文日期", "2005-03-07", kBlack}, {"发文日期", "2005-3-07", kRed},
        {"发文日期", "2005/3/7", kRed},       {"发文日期", "2005-02-30", kRed},   {"发文日期", "05-3-7", kRed},
        {"发文日期", "7-3-2005", kRed},       {"发文日期", "3/7/2005", kRed},     {"发文日期", "", kRed},
        {"发文日期", " 2005-3-7 ", kBlack},   {"金额", "abc", kRed},              {"金额", "", kRed},
        {"金额", "12.5", kBlack},             {"金额", "  7  ", kBlack},          {"金额", "-1,250.5e2", kBlack},
        {"标题", "ABCDEFGHI", kRed},          {"标题", "ABCDEFGH ", kBlack},      {"标题", "关于扫描件归档的通", kRed},
        {"标题", "关于扫描件归档的", kBlack}, {"标题", "", kBlack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " [" + c.value + "]");
        win().SetDataIntomsfField(c.field, c.value);
        EXPECT_EQ(colour(rowOf(c.field)), c.colour);
    }
    // A type the window does not know is never checked: the colour stays the grid's.
    const std::int32_t before = colour(rowOf("密级"));
    win().SetDataIntomsfField("密级", "");
    EXPECT_EQ(colour(rowOf("密级")), before);
    // A length that is no number ends the check with a report; the colour stays.
    headless().pushAnswer(MsgBoxResult::Ok);
    win().SetDataIntomsfField("备注", "xyz");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "CheckValue\r\n类型不匹配");
    EXPECT_NE(colour(rowOf("备注")), kRed);
    EXPECT_EQ(cell(rowOf("备注"), 5), "xyz");
}

// --- editing --------------------------------------------------------------------------------

TEST_F(FrmResultTest, TheEditorSitsOverTheCellAndEnterStoresAndChecks) {
    load();
    inWindow(0, [&] {
        const int r = rowOf("发文日期");
        dblClickCell(r, 5);
        forms::TextBox& ed = editor();
        ASSERT_TRUE(ed.visible());
        EXPECT_TRUE(ed.hasFocus());
        EXPECT_EQ(ed.text(), "2005-1-1");
        EXPECT_EQ(ed.selStart(), 8);
        // Exactly over the cell: the cell's pixels on the screen are the editor's.
        putById(grid(), grid::kRow, Variant(r));
        putById(grid(), grid::kCol, Variant(5));
        const forms::Rect site = gridSite().screenRect();
        const float tx = forms::app().screen().twipsPerPixelX();
        const forms::Rect cellPx{site.left + 2 + int(CSng(getById(grid(), grid::kCellLeft)) / tx),
                                 site.top + 2 + int(CSng(getById(grid(), grid::kCellTop)) / tx),
                                 int(CSng(getById(grid(), grid::kCellWidth)) / tx),
                                 int(CSng(getById(grid(), grid::kCellHeight)) / tx)};
        const forms::Rect edPx = ed.screenRect();
        EXPECT_EQ(edPx.left, cellPx.left);
        EXPECT_EQ(edPx.top, cellPx.top);
        // The last column runs past the grid's right edge: the editor ends with the
        // visible part, inside the border.
        EXPECT_EQ(edPx.width, std::min(cellPx.width, site.left + site.width - 2 - cellPx.left));
        EXPECT_LT(edPx.width, cellPx.width);
        EXPECT_EQ(edPx.height, cellPx.height);
        ui().pressKey(KeyCode::Escape);
        // Only the result column opens the editor.
        dblClickCell(r, 4);
        EXPECT_FALSE(editor().visible());
        // A result column that fits is covered exactly.
        putById(grid(), grid::kColWidth, Variant(2000), {Variant(5)});
        dblClickCell(r, 5);
        EXPECT_EQ(ed.screenRect().width, 2000 / int(tx));
        EXPECT_EQ(ed.screenRect().left, cellPx.left);
        ui().pressKey(KeyCode::Escape);


        editCell(r, "2005年3月7日");
        EXPECT_FALSE(editor().visible());
        EXPECT_EQ(cell(r, 5), "2005年3月7日");
        EXPECT_EQ(colour(r), kRed);
        EXPECT_EQ(cell(r, 0), "0");  // typed by hand: no recognition marker
        editCell(r, "2005-3-7");
        EXPECT_EQ(cell(r, 5), "2005-3-7");
        EXPECT_EQ(colour(r), kBlack);
        EXPECT_TRUE(boxes().empty());
    });
}

TEST_F(FrmResultTest, EscDiscardsAndTheArrowsMoveOn) {
    load();
    inWindow(0, [&] {
        const int r = rowOf("金额");
        editCell(r, "999", KeyCode::Escape);
        EXPECT_FALSE(editor().visible());
        EXPECT_EQ(cell(r, 5), "");
        EXPECT_NE(colour(r), kRed);  // never validated

        editCell(r, "abc", KeyCode::Down);
        EXPECT_EQ(CLng(getById(grid(), grid::kRow)), r + 1);
        EXPECT_EQ(cell(r, 5), "abc");
        EXPECT_EQ(colour(r), kRed);
        EXPECT_FALSE(editor().visible());  // the user double-clicks again

        editCell(r, "42", KeyCode::Up);
        EXPECT_EQ(CLng(getById(grid(), grid::kRow)), r - 1);
        EXPECT_EQ(colour(r), kBlack);
        // Up on the first row and Down on the last stay where they are.
        editCell(1, "标题", KeyCode::Up);
        EXPECT_EQ(CLng(getById(grid(), grid::kRow)), 1);
        editCell(6, "2005-6-6", KeyCode::Down);
        EXPECT_EQ(CLng(getById(grid(), grid::kRow)), 6);
        EXPECT_TRUE(boxes().empty());
    });
}

TEST_F(FrmResultTest, TheTooltipShowsTheCellUnderThePointer) {
    load();
    inWindow(0, [&] {
        win().SetDataIntomsfField("标题", "关于扫描件归档");
        const forms::PointF p = cellCentre(rowOf("标题"), 5);
        forms::input::mouseMove(gridSite(), 0, p);
        EXPECT_EQ(CStr(getById(grid(), grid::kToolTipText)), "关于扫描件归档");
        // With a button held there is none.
        forms::input::mouseDown(gridSite(), forms::MouseButton::Left, 0, p);
        forms::input::mouseMove(gridSite(), 0, p);
        EXPECT_EQ(CStr(getById(grid(), grid::kToolTipText)), "");
        forms::input::mouseUp(gridSite(), forms::MouseButton::Left, 0, p);
        // Below the last row there is none either.
        const float bottom = gridSite().height() - 60;
        forms::input::mouseMove(gridSite(), 0, {p.x, bottom});
        EXPECT_EQ(CStr(getById(grid(), grid::kToolTipText)), "");
    });
}

// --- submission -----------------------------------------------------------------------------

TEST_F(FrmResultTest, ARedValueBlocksTheSubmissionAndAValidOneIsSent) {
    load();
    inWindow(0, [&] {
        win().SetDataIntomsfField("标题", "  扫描归档  ");  // as area recognition puts it there
        const int date = rowOf("发文日期");
        editCell(date, "2005/3/7");
        ASSERT_EQ(colour(date), kRed);
        send(1);
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].text, "还有值未通过检验，请修改后再发送！");
        EXPECT_EQ(boxes()[0].caption, "提示");
        EXPECT_EQ(boxes()[0].style, 16);
        EXPECT_EQ(boxes()[0].owner, "frmResult");
        EXPECT_TRUE(sent.empty());

        editCell(date, "2005-03-07");
        send();
        ASSERT_EQ(sent.size(), 1u);
        const std::string& xml = sent[0].first;
        EXPECT_EQ(xmlValue(xml, "标题"), "扫描归档");      // trimmed
        EXPECT_EQ(xmlValue(xml, "发文日期"), "2005-03-07");
        EXPECT_EQ(xmlValue(xml, "金额"), "0");            // numeric, empty, untouched
        EXPECT_EQ(xmlValue(xml, "备注"), "");             // character, empty
        EXPECT_EQ(xmlValue(xml, "密级"), "秘密");
        EXPECT_EQ(xmlValue(xml, "收文日期"), "2005-2-2");
        // Everything else of the host's document comes back as it was.
        Ref<Dispatch> doc = createObject("MSXML2.DOMDocument");
        ASSERT_TRUE(CBool(doc->call("loadXML", {Variant(xml)})));
        EXPECT_EQ(CStr(scancore::objectOf(doc->call("selectSingleNode", {Variant("/props/prop[5]/len")}))->get("text")), "abc");
        EXPECT_EQ(CLng(scancore::objectOf(doc->call("selectNodes", {Variant("/props/prop")}))->get("length")), 6);
        // The host's own document is not touched.
        EXPECT_EQ(xmlValue(CStr(fields->get("xml")), "发文日期"), "2005-1-1");
        EXPECT_EQ(sent[0].second, "\r\n");  // no body text yet
        EXPECT_TRUE(win().textSubmitted());
        EXPECT_FALSE(CBool(ctl->get("HaveResult")));

        // Again: the notice first, then the same event.
        headless().clearShown();
        send(1);
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].text, "正文识别结果已经提交，现有的正文识别内容将附加在原先正文的尾部！");
        EXPECT_EQ(boxes()[0].caption, "识别结果提交");
        EXPECT_EQ(boxes()[0].style, 64);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[1], sent[0]);
    });
}

TEST_F(FrmResultTest, HandEditsAloneSendNoFieldResult) {
    load();
    inWindow(0, [&] {
        editCell(rowOf("标题"), "手工");
        send();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].first, "");
        // A numeric field cleared by hand is red and blocks everything, body text too.
        win().SetDataIntomsfField("金额", "5");
        editCell(rowOf("金额"), "");
        send(2);  // the notice of a repeated submission, then the block
        EXPECT_EQ(boxes().back().text, "还有值未通过检验，请修改后再发送！");
        EXPECT_EQ(sent.size(), 1u);
    });
}

TEST_F(FrmResultTest, DefinitionsChangedByTheHostAreReportedAndTheRestIsSent) {
    load();
    win().SetDataIntomsfField("标题", "新标题");
    // The host drops a field after InitData.
    Ref<Dispatch> props = scancore::objectOf(fields->call("selectSingleNode", {Variant("/props")}));
    Ref<Dispatch> dropped = scancore::objectOf(fields->call("selectSingleNode", {Variant("/props/prop[3]")}));
    props->call("removeChild", {Variant(dropped)});
    inWindow(0, [&] {
        send(1);
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].text, "GetFieldResultXml\r\n对象变量或 With 块变量未设置");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(xmlValue(sent[0].first, "标题"), "新标题");
        EXPECT_EQ(xmlValue(sent[0].first, "金额"), "<missing>");
        // The grid keeps every value.
        EXPECT_EQ(cell(rowOf("标题"), 5), "新标题");
        EXPECT_EQ(rowOf("金额"), 3);
    });
}

// --- body text ------------------------------------------------------------------------------

TEST_F(FrmResultTest, AThreePageRunPagesThroughTheBodyText) {
    load();
    recognise();
    ASSERT_EQ(boxes().size(), 1u) << boxes()[0].text;
    EXPECT_EQ(boxes()[0].text, "正文识别结束！");
    EXPECT_EQ(pageBox().text(), "1/3");
    EXPECT_TRUE(pageBox().enabled());
    EXPECT_EQ(win().currentTextPage(), 1);
    ASSERT_EQ(win().pageImages().size(), 5u);
    EXPECT_EQ(win().pageImages().front(), "");
    EXPECT_EQ(win().pageImages().back(), "");
    inWindow(1, [&] {
        const std::vector<fs::path> bmps = bitmaps();
        ASSERT_EQ(bmps.size(), 3u);
        int status = 0;
        const std::string info = imaging::test::runCommand("identify " + imaging::test::quoted(bmps[0]), &status);
        EXPECT_EQ(status, 0);
        EXPECT_NE(info.find("BMP3 1653x2338"), std::string::npos) << info;

        Dispatch& engine = *win().KtTextOCR();
        auto shownText = [&] { return CStr(callById(engine, ocr::kGetText, {Variant(std::int16_t(0))})); };
        EXPECT_EQ(CInt(getById(engine, ocr::kCurrentPage)), 1);
        EXPECT_NE(shownText().find("扫描"), std::string::npos) << shownText();
        const std::string first = shownText();

        forms::Ui w(win().form());
        auto click = [&](const char* button) { ui().click(button); };
        // Back to the field tab and again to "正文": the engine's area takes the focus.
        for (float x : {1500.0f, 5850.0f}) {
            w.mouseDown("stbResult", {x, 160});
            w.mouseUp("stbResult", {x, 160});
        }
        EXPECT_EQ(CInt(getById(win().tabs(), tab::kTab)), 1);
        ASSERT_NE(forms::app().focused(), nullptr);
        EXPECT_NE(forms::app().focused()->path().find("myctl"), std::string::npos) << forms::app().focused()->path();
        click("cmdNext");
        EXPECT_EQ(pageBox().text(), "2/3");
        EXPECT_EQ(CInt(getById(engine, ocr::kCurrentPage)), 2);
        EXPECT_NE(shownText(), first);
        click("cmdNext");
        click("cmdNext");  // at the last page: nothing
        EXPECT_EQ(pageBox().text(), "3/3");
        EXPECT_EQ(win().currentTextPage(), 3);
        click("cmdPrev");
        click("cmdPrev");
        click("cmdPrev");  // at the first page: nothing
        EXPECT_EQ(pageBox().text(), "1/3");
        EXPECT_EQ(shownText(), first);

        // The body text goes with the submission, one CR LF after each page.
        send();
        ASSERT_EQ(sent.size(), 1u);
        const std::string& text = sent[0].second;
        std::vector<std::string> pages = Split(text, "\r\n");
        EXPECT_GE(pages.size(), 4u);
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
        EXPECT_EQ(text.rfind(first, 0), 0u);
        EXPECT_EQ(win().currentTextPage(), 1);  // collecting leaves the page box alone
        EXPECT_EQ(pageBox().text(), "1/3");
        EXPECT_EQ(sent[0].first, "");  // no field was recognised
    });
}

TEST_F(FrmResultTest, ThePageBoxTakesOnlyPagesOfTheRun) {
    load();
    recognise();
    headless().clearShown();
    inWindow(1, [&] {
        forms::TextBox& box = pageBox();
        struct Case {
            const char* typed;
            int page;  // 0: refused with "输入值无效！"
        } cases[] = {{"2", 2}, {"2.5", 2}, {" 3 ", 3}, {"3.5", 0}, {"0", 0}, {"abc", 0}, {"", 0}, {"-1", 0}, {"1", 1}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed);
            headless().clearShown();
            ui().setFocus("txtPage");
            EXPECT_EQ(box.text(), std::to_string(win().currentTextPage()));  // the page alone while editing
            const int before = win().currentTextPage();
            typePage(c.typed);
            if (c.page == 0) headless().pushAnswer(MsgBoxResult::Ok);
            ui().pressKey(KeyCode::Return);
            if (c.page == 0) {
                ASSERT_EQ(boxes().size(), 1u);
                EXPECT_EQ(boxes()[0].text, "输入值无效！");
                EXPECT_EQ(boxes()[0].caption, "提示");
                EXPECT_EQ(boxes()[0].style, 16);
                EXPECT_EQ(win().currentTextPage(), before);
                EXPECT_EQ(box.text(), std::to_string(before));
            } else {
                EXPECT_TRUE(boxes().empty());
                EXPECT_EQ(win().currentTextPage(), c.page);
                EXPECT_EQ(CInt(getById(*win().KtTextOCR(), ocr::kCurrentPage)), c.page);
            }
            ui().setFocus("cmdNext");
            EXPECT_EQ(box.text(), std::to_string(win().currentTextPage()) + "/3");
        }
        // Beyond 16 bits the conversion itself fails: reported, the page stays.
        headless().clearShown();
        ui().setFocus("txtPage");
        typePage("99999");
        headless().pushAnswer(MsgBoxResult::Ok);
        ui().pressKey(KeyCode::Return);
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].text, "txtPage_KeyPress\r\n溢出");
        EXPECT_EQ(win().currentTextPage(), 1);
    });
}

TEST_F(FrmResultTest, HidingAndReopeningKeepsEverything) {
    load();
    recognise();
    win().SetDataIntomsfField("金额", "abc");
    inWindow(1, [&] { ui().click("cmdNext"); });
    headless().clearShown();
    events->log.clear();

    openWindow([&](forms::Form& f) {
        EXPECT_TRUE(f.isShown());
        EXPECT_TRUE(f.isModal());
        EXPECT_FALSE(ctl->picToolBar().enabled());  // the control's surface waits
    });
    EXPECT_FALSE(win().form().isShown());
    EXPECT_TRUE(win().isLoaded());  // the close box only hides it
    EXPECT_TRUE(ctl->picToolBar().enabled());
    EXPECT_EQ(events->log, (std::vector<std::string>{"ShowResultWindow", "HideResultWindow"}));

    openWindow([&](forms::Form&) {
        EXPECT_EQ(cell(rowOf("金额"), 5), "abc");
        EXPECT_EQ(colour(rowOf("金额")), kRed);
        EXPECT_EQ(pageBox().text(), "2/3");
        EXPECT_EQ(win().currentTextPage(), 2);
        forms::Ui(win().form()).click("cmdClose");
    });
    EXPECT_EQ(events->log.size(), 4u);
    EXPECT_EQ(bitmaps().size(), 3u);
    EXPECT_TRUE(boxes().empty());

    // A second run replaces the page bitmaps; the control's end takes them away.
    const std::vector<fs::path> before = bitmaps();
    recognise();
    const std::vector<fs::path> after = bitmaps();
    ASSERT_EQ(after.size(), 3u);
    for (const fs::path& p : before) EXPECT_FALSE(fs::exists(p)) << p;
    ctl = nullptr;
    form.reset();
    EXPECT_TRUE(bitmaps().empty());
    EXPECT_TRUE(fs::exists(temp / "doc.tif"));
}

TEST_F(FrmResultTest, APageLoadingTheNextDocumentFromOnSendResultGetsANewWindow) {
    load();
    const FrmResult* first = &win();
    // The page takes the result and loads the next document at once: the window
    // whose send button is still being handled is replaced under it.
    events->onEvent = [this](DispId id, Args args) {
        if (id != KtOCRCtl::kEvOnSendResult) return;
        sent.push_back({CStr(args[0]), CStr(args[1])});
        ctl->call("InitData");
    };
    win().SetDataIntomsfField("标题", "扫描归档");
    inWindow(0, [&] { send(); });
    forms::app().doEvents();  // the replaced window goes after the event
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(xmlValue(sent[0].first, "标题"), "扫描归档");
    ASSERT_NE(ctl->frmResult(), nullptr);
    EXPECT_NE(ctl->frmResult(), first);
    EXPECT_FALSE(win().textSubmitted());
    EXPECT_EQ(cell(rowOf("标题"), 5), "旧标题");  // the next document starts from its definitions
    EXPECT_TRUE(boxes().empty());
}

TEST_F(FrmResultTest, WithoutTheOcrEngineTheRunIsReportedAndFieldsCanStillBeSent) {
    ASSERT_EQ(test::registerServerFile(test::serverFile("ktjocr.so"), true), S_OK);
    load();
    EXPECT_EQ(win().KtTextOCR(), nullptr);  // placing it failed without a word
    EXPECT_TRUE(boxes().empty());
    headless().pushAnswer(MsgBoxResult::Ok);  // the report; nothing started, so nothing ends
    recognise();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "ShowTextOCRResult\r\n无法创建识别引擎（FujitsuTWI.JOcrCtrl.1）");
    EXPECT_EQ(boxes()[0].owner, "frmResult");
    EXPECT_FALSE(ctl->haveResult());
    EXPECT_EQ(pageBox().text(), "0/0");
    EXPECT_TRUE(bitmaps().empty());
    win().SetDataIntomsfField("标题", "扫描归档");
    inWindow(0, [&] { send(); });
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(xmlValue(sent[0].first, "标题"), "扫描归档");
    EXPECT_EQ(sent[0].second, "\r\n");
}

}  // namespace
}  // namespace kt::recognition
