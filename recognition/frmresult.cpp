// frmResult.
//
// Contents:
//   design            - the window's controls in twips, the components placed in frames
//   loading           - Form_Load, PlaceTextEngine, RemoveTextEngine, showing, unloading
//   grid              - InitDataTomsfField, InitTitle, SetDataIntomsfField, SetTabVisible
//   recognition       - ShowTextOCRResult, RecognizePage, DeletePageImages
//   editing           - AddEditBox, the commit, the editor's keys, the tooltips
//   validation        - CheckValue, CheckDateValue, CheckValueisRight, checkValueEqualOld
//   submission        - cmdSend_Click, getTextResult, getPropResult, GetFieldResultXml
//   hiding, body text - cmdClose_Click, Form_QueryUnload, Form_Unload, the page box
//   errors            - DisplayError, trap
#include "frmresult.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "common/comerror.h"
#include "common/convert.h"
#include "common/dates.h"
#include "common/paths.h"
#include "common/server.h"
#include "platform/forms/application.h"
#include "platform/forms/commandbutton.h"
#include "platform/forms/controlsurface.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/error.h"
#include "platform/forms/form.h"
#include "platform/forms/label.h"
#include "platform/forms/screen.h"
#include "platform/forms/textbox.h"
#include "platform/forms/usercontrol.h"
#include "platform/picture/pictureobject.h"
#include "recognition/fileupdate.h"
#include "recognition/resultids.h"
#include "scancore/componentids.h"
#include "scancore/latebound.h"
#include "scancore/viewercore.h"

namespace kt::recognition {

using scancore::callById;
using scancore::getById;
using scancore::objectOf;
using scancore::putById;

namespace {

// Colour of a value that failed its check. CheckValue writes it into the result cell and
// CheckValueisRight looks for exactly this number, so the colour carries the state of the
// validation.
constexpr forms::Color kRed = 255;
constexpr forms::Color kBlack = 0;
/// VB's "object variable not set", for a child node that is not there.
constexpr int kObjectNotSet = 91;

std::string str(const Variant& v) { return CStr(v); }
// Narrows without a range check, so the value has to fit into 16 bits.
Variant i2(int v) { return Variant(static_cast<std::int16_t>(v)); }
Variant i4(int v) { return Variant(static_cast<std::int32_t>(v)); }

// A ComError carries its message in its description; every other exception gives what().
std::string errorText(const std::exception& e) {
    if (auto* c = dynamic_cast<const ComError*>(&e)) return c->description;
    return e.what();
}

/// Places a component created by ProgID in a frame named `name` on `parent`, at
/// `bounds` (twips of the parent): the frame gives the component the name the
/// window's code uses, and the component's own surface always fills it.
forms::UserControl& placeComponent(forms::Container& parent, Dispatch& component, const std::string& name,
                                   const forms::RectF& bounds) {
    auto* cs = dynamic_cast<forms::ControlSurface*>(&component);
    // Checked before anything is adopted, so a component without a surface leaves the parent as it
    // was.
    if (!cs || !cs->userControl()) raise(E_NOINTERFACE, "控件 \"" + name + "\" 没有界面");
    std::shared_ptr<forms::UserControl> frame = forms::UserControl::create(name);
    std::shared_ptr<forms::UserControl> inner = cs->userControl();
    parent.adopt(frame);
    frame->adopt(inner);
    // The handler belongs to the frame itself, so a plain pointer to the frame is enough. The
    // component is held weakly, so that the handler doesn't keep it alive.
    frame->onResize.connect([f = frame.get(), w = std::weak_ptr<forms::UserControl>(inner)] {
        if (auto uc = w.lock()) uc->move(0, 0, f->scaleWidth(), f->scaleHeight());
    });
    frame->setBoundsTwips(bounds);
    // Fits the component for the first time without relying on the resize handler having run.
    inner->move(0, 0, bounds.width, bounds.height);
    return *frame;
}

/// The text of the child at `position` of a node's child list.
std::string childText(Dispatch& children, int position) {
    Ref<Dispatch> child = objectOf(children.get("item", {i4(position)}));
    if (!child) raiseVb(kObjectNotSet, "对象变量或 With 块变量未设置");
    return str(child->get("text"));
}

// Never returns null: a missing child raises error 91, which the caller's trap reports.
Ref<Dispatch> element(Dispatch& node, const char* name) {
    Ref<Dispatch> e = objectOf(node.call("selectSingleNode", {Variant(name)}));
    if (!e) raiseVb(kObjectNotSet, "对象变量或 With 块变量未设置");
    return e;
}

// Turns the type codes of the definitions into the names shown in the grid. CheckValue compares
// the cell with these same names, so a name changed here has to be changed there too. An unknown
// code is shown as it is and isn't validated.
std::string typeName(const std::string& type) {
    if (type == "1") return "字符型";
    if (type == "2") return "数值型";
    if (type == "3") return "日期型";
    return type;
}

}  // namespace

// --- design -------------------------------------------------------------------------------

FrmResult::FrmResult(scancore::ModuleSettings& settings)
    : m_settings(settings), m_form(forms::Form::create("frmResult")) {
    // The controls must exist first, since connectEvents dereferences each of them.
    buildControls();
    connectEvents();
}

FrmResult::~FrmResult() {
    // Errors are ignored while the control terminates.
    try {
        // Unloading runs Form_Unload, which deletes the page bitmaps, so it has to happen while
        // the members are still intact.
        unload();
    } catch (const std::exception&) {
    }
    // The sinks' handlers hold this object's address, and the grid and the tab control may be
    // referenced elsewhere; without this step a late event could reach a destroyed window.
    for (auto& s : m_sinks) s->disconnect();
}

void FrmResult::buildControls() {
    forms::Form& f = *m_form;
    f.setCaption("识别结果");
    f.setBorderStyle(forms::BorderStyle::FixedDialog);
    f.setMinButton(false);
    f.setMaxButton(false);
    f.setLibraryName("KtOCR");
    f.move(0, 0, 11790, 5910);

    m_tab = createObject(kProgIdTab);
    placeComponent(f, *m_tab, "stbResult", {60, 45, 11700, 5190});
    // The number of tabs is set before the captions, which address the tabs by index.
    putById(*m_tab, tab::kTabs, i2(2));
    putById(*m_tab, tab::kTabCaption, Variant("表头属性"), {i2(0)});
    putById(*m_tab, tab::kTabCaption, Variant("正文"), {i2(1)});

    // The field tab.
    forms::Container& fields = tabPage(0);
    m_grid = createObject(kProgIdGrid);
    placeComponent(fields, *m_grid, "msfField", {90, 360, 11535, 4470});
    putById(*m_grid, grid::kFixedRows, i4(1));
    putById(*m_grid, grid::kFixedCols, i4(1));
    m_lblTip = &fields.add<forms::Label>("lblTip");
    m_lblTip->setBoundsTwips({90, 4860, 6540, 375});
    m_lblTip->setBackStyle(0);
    m_txtEditValue = &fields.add<forms::TextBox>("txtEditValue");
    m_txtEditValue->setVisible(false);

    // The body-text tab: the engine's area (placed on loading), the working
    // controls of whole-page recognition under it, and the page box.
    forms::Container& text = tabPage(1);
    // Remembered so that PlaceTextEngine can put the engine on this page later without changing
    // the selected tab.
    m_textPage = &text;
    m_imgsaveas = createObject(scancore::kProgIdImgEdit);
    forms::UserControl& saveas = placeComponent(text, *m_imgsaveas, "imgsaveas", {60, 360, 1500, 1500});
    saveas.setVisible(false);
    // Used only to obtain unique file names, so it gets no frame on the window.
    m_ImgGetTempName = createObject(scancore::kProgIdAdmin);
    m_cmdPrev = &text.add<forms::CommandButton>("cmdPrev");
    m_cmdPrev->setCaption("上一页");
    m_cmdPrev->setBoundsTwips({90, 4860, 690, 330});
    // Paging stays disabled until ShowTextOCRResult has gone through all pages.
    m_cmdPrev->setEnabled(false);
    m_txtPage = &text.add<forms::TextBox>("txtPage");
    m_txtPage->setBoundsTwips({855, 4860, 600, 330});
    m_txtPage->setText("0/0");
    m_txtPage->setEnabled(false);
    m_cmdNext = &text.add<forms::CommandButton>("cmdNext");
    m_cmdNext->setCaption("下一页");
    m_cmdNext->setBoundsTwips({1530, 4860, 690, 330});
    m_cmdNext->setEnabled(false);
    // Design leaves the body-text tab selected.
    putById(*m_tab, tab::kTab, i2(1));

    m_cmdSend = &f.add<forms::CommandButton>("cmdSend");
    m_cmdSend->setCaption("提交识别结果(&H)");
    m_cmdSend->setBoundsTwips({8640, 5430, 1680, 375});
    m_cmdClose = &f.add<forms::CommandButton>("cmdClose");
    m_cmdClose->setCaption("关闭(&C)");
    m_cmdClose->setBoundsTwips({10560, 5400, 1095, 420});
}

// Selecting the tab is a lasting side effect, which is why buildControls sets the final tab after
// filling both pages.
forms::Container& FrmResult::tabPage(int index) {
    // Controls go on the page of the selected tab, as the designer puts them there.
    putById(*m_tab, tab::kTab, i2(index));
    return dynamic_cast<forms::ControlSurface&>(*m_tab).childContainer();
}

// The whole tab control rather than one page. The grid and the engine frame are looked up by name
// through it, so callers needn't know or select the page they lie on.
forms::Container& FrmResult::tabSurface() const { return *dynamic_cast<forms::ControlSurface&>(*m_tab).userControl(); }

void FrmResult::connectEvents() {
    forms::Form& f = *m_form;
    f.onLoad.connect([this] { Form_Load(); });
    f.onQueryUnload.connect([this](bool& cancel, forms::UnloadMode mode) { Form_QueryUnload(cancel, int(mode)); });
    // The cancel flag is ignored here because Form_QueryUnload has already decided whether the
    // window may go.
    f.onUnload.connect([this](bool&) { Form_Unload(); });
    m_cmdSend->onClick.connect([this] { cmdSend_Click(); });
    m_cmdClose->onClick.connect([this] { cmdClose_Click(); });
    m_cmdNext->onClick.connect([this] { cmdNext_Click(); });
    m_cmdPrev->onClick.connect([this] { cmdPrev_Click(); });
    m_txtPage->onGotFocus.connect([this] { txtPage_GotFocus(); });
    m_txtPage->onKeyPress.connect([this](int& k) { txtPage_KeyPress(k); });
    m_txtPage->onLostFocus.connect([this] { txtPage_LostFocus(); });
    m_txtEditValue->onKeyDown.connect([this](forms::KeyEvent& e) { txtEditValue_KeyDown(e); });
    m_txtEditValue->onKeyPress.connect([this](int& k) { txtEditValue_KeyPress(k); });
    m_txtEditValue->onLostFocus.connect([this] { txtEditValue_LostFocus(); });

    auto grid = scancore::EventSink::connect(*m_grid);
    // The arguments arrive by position: MouseMove uses the first for the button and the third and
    // fourth for the pointer, and skips the second.
    grid->on("DblClick", [this](Args) { msfField_DblClick(); })
        .on("GotFocus", [this](Args) { msfField_GotFocus(); })
        .on("LeaveCell", [this](Args) { msfField_LeaveCell(); })
        .on("MouseMove", [this](Args a) { msfField_MouseMove(CInt(a[0]), CSng(a[2]), CSng(a[3])); });
    // Kept so that the destructor can disconnect it.
    m_sinks.push_back(grid);
    auto tabs = scancore::EventSink::connect(*m_tab);
    tabs->on("Click", [this](Args) { stbResult_Click(); }).on("GotFocus", [this](Args) { stbResult_GotFocus(); });
    m_sinks.push_back(tabs);
}

// --- loading ------------------------------------------------------------------------------

void FrmResult::load() {
    // Does nothing on a loaded window. Methods that touch the grid or the tabs from outside call
    // this first, so that Form_Load has set the starting state before they change it.
    if (!m_form->isLoaded()) m_form->load();
}

bool FrmResult::isLoaded() const { return m_form->isLoaded(); }

void FrmResult::Form_Load() {
    trap("Form_Load", [&] {
        // The result is ignored: when the engine can't be placed now, ShowTextOCRResult tries
        // again and reports the failure then.
        PlaceTextEngine();
        if (tabVisible(1)) {
            m_currentPage = 0;
            m_textSubmitted = false;
        }
        if (tabVisible(0)) {
            // Blocks commitEdit until InitDataTomsfField has filled the grid, so that grid events
            // during the filling write nothing into cells.
            m_gridLoading = true;
            m_lblTip->setCaption("注：日期型的属性值只能表示为“年－月－日”的形式");
        }
        m_toolTip = true;
    });
}

// Returns true only when this call placed the engine. False means either that a frame named myctl
// is already there or that creating or placing it failed; the two aren't told apart, so callers
// test m_engine instead.
bool FrmResult::PlaceTextEngine() {
    try {
        if (tabSurface().findControl("myctl")) return false;
        Ref<Dispatch> engine = createObject(kProgIdOcr);
        // The engine's area lies on the body-text tab, whichever tab is selected and
        // whether or not the tab is shown.
        forms::UserControl& frame = placeComponent(*m_textPage, *engine, "myctl", {60, 360, 11565, 4425});
        frame.zOrder(forms::ZOrderPosition::Front);
        // Set last, so a non-null engine has its frame on the tab.
        m_engine = engine;
        return true;
    } catch (const forms::FormsError&) {
        return false;
    } catch (const ComError&) {
        return false;
    }
}

void FrmResult::RemoveTextEngine() {
    if (!m_engine) return;
    // The frame is removed before the reference is dropped. It is found by the name
    // PlaceTextEngine gave it, so the two names must stay the same.
    if (forms::Control* c = tabSurface().findControl("myctl"))
        if (c->container()) c->container()->remove(*c);
    m_engine = nullptr;
}

void FrmResult::showModal(forms::Control* owner) {
    // The window opens in the middle of the screen.
    forms::Screen& screen = forms::app().screen();
    // A window already shown keeps its place. The lower limit of 0 matters on small screens: with
    // a screen 9600 twips wide and a window of 11790 the formula gives -1095, and the window opens
    // at 0 with its left edge visible.
    if (!m_form->isShown())
        m_form->move(std::max(0.0f, (screen.width() - m_form->width()) / 2),
                     std::max(0.0f, (screen.height() - m_form->height()) / 2));
    m_form->show(forms::ShowMode::Modal, owner);
}

void FrmResult::unload() {
    // Unloading with the mode FormCode passes Form_QueryUnload, which cancels only for the close
    // box.
    if (m_form->isLoaded()) m_form->unload(forms::UnloadMode::FormCode);
}

// --- grid ---------------------------------------------------------------------------------

void FrmResult::InitDataTomsfField(const Ref<Dispatch>& objPropList) {
    trap("InitDataTomsfField", [&] {
        // Loading has to come first, because Form_Load sets m_gridLoading, and this method clears
        // it once the rows are filled.
        load();
        Dispatch& g = *m_grid;
        if (!objPropList) raiseVb(vberr::ObjectRequired);
        const std::int32_t count = CLng(objPropList->get("length"));
        callById(g, grid::kClear);
        putById(g, grid::kCols, i4(6));
        // One row more than there are fields, for the title row; field i lies in row i + 1.
        putById(g, grid::kRows, i4(count + 1));
        // Column 0 gets no width and so stays hidden. It holds a mark for each row: "0" as filled
        // here, "1" once SetDataIntomsfField has written a result.
        putById(g, grid::kColWidth, i4(0), {i4(0)});
        InitTitle();
        for (std::int32_t i = 0; i < count; ++i) {
            Ref<Dispatch> node = objectOf(objPropList->get("item", {i4(i)}));
            if (!node) raiseVb(kObjectNotSet, "对象变量或 With 块变量未设置");
            Ref<Dispatch> children = objectOf(node->get("childNodes"));
            if (!children) raiseVb(kObjectNotSet, "对象变量或 With 块变量未设置");
            const int r = i + 1;
            std::string texts[5];
            // Children 1 to 4 of the node go to the columns of the same number: name, type, length
            // and old value. The order of the child elements therefore matters, and child 0 isn't
            // read.
            for (int c = 1; c <= 4; ++c) {
                texts[c] = childText(*children, c);
                // The type is shown by its name; other types as they are.
                putById(g, grid::kTextMatrix, Variant(c == 2 ? typeName(texts[c]) : texts[c]), {i4(r), i4(c)});
            }
            // The result column starts as a copy of the old value. A field with the old value
            // "A12" shows "A12" in columns 4 and 5 until a result arrives or the user edits it.
            putById(g, grid::kTextMatrix, Variant(texts[4]), {i4(r), i4(5)});
            putById(g, grid::kTextMatrix, Variant("0"), {i4(r), i4(0)});
        }
        m_gridLoading = false;
    });
}

void FrmResult::InitTitle() {
    trap("InitTitle", [&] {
        Dispatch& g = *m_grid;
        static const char* const kHeaders[] = {"", "名称", "类型", "长度", "原值", "OCR结果"};
        // Shares of the grid's width, together 1. At a width of 11535 twips the name column with
        // 0.2 gets 2307. Entry 0 only keeps the indexes equal to the column numbers.
        static const double kShares[] = {0, 0.2, 0.1, 0.1, 0.3, 0.3};
        // The control's width as its container sees it.
        const double width = tabSurface().control("msfField").width();
        for (int c = 1; c <= 5; ++c) {
            putById(g, grid::kTextMatrix, Variant(kHeaders[c]), {i4(0), i4(c)});
            putById(g, grid::kColWidth, Variant(CLng(Variant(width * kShares[c]))), {i4(c)});
        }
    });
}

void FrmResult::SetDataIntomsfField(const std::string& strPropName, const std::string& strPropValue) {
    trap("SetDataIntomsfField", [&] {
        load();
        Dispatch& g = *m_grid;
        const std::int32_t rows = CLng(getById(g, grid::kRows));
        // The search starts below the title row and stops at the first row with the name, so of
        // several fields with one name only the first is filled.
        std::int32_t r = 1;
        while (r < rows && str(getById(g, grid::kTextMatrix, {i4(r), i4(1)})) != strPropName) ++r;
        // Past the last row the grid refuses the row ("无效的行值"): nothing changes.
        putById(g, grid::kRow, i4(r));
        // The grid's Text belongs to the current cell, so row and column have to be selected
        // before it is written.
        putById(g, grid::kCol, i4(5));
        putById(g, grid::kText, Variant(strPropValue));
        // Marks the row as changed, which checkValueEqualOld looks for when the results are sent.
        putById(g, grid::kTextMatrix, Variant("1"), {i4(r), i4(0)});
        // Colours the new value at once, because sending relies on the colour.
        CheckValue(r);
    });
}

void FrmResult::SetTabVisible(std::int16_t intPage, bool blnDisplay) {
    trap("SetTabVisible", [&] {
        load();
        putById(*m_tab, tab::kTabVisible, Variant(blnDisplay), {i2(intPage)});
    });
}

bool FrmResult::tabVisible(int index) { return CBool(getById(*m_tab, tab::kTabVisible, {i2(index)})); }

// --- recognition --------------------------------------------------------------------------

void FrmResult::ShowTextOCRResult() {
    // Every run ends with the control's end of progress, failed runs too.
    auto end = [&] {
        trap("ShowTextOCRResult", [&] {
            if (m_parent) m_parent->call("onCompleteReo");
        });
    };
    // A placement that failed in Form_Load is tried once more.
    if (!m_engine) PlaceTextEngine();
    if (!m_engine) {
        // Nothing has started: reported, and no end of progress either.
        trap("ShowTextOCRResult", [] { raise(E_FAIL, "无法创建识别引擎（FujitsuTWI.JOcrCtrl.1）"); });
        return;
    }
    // First stage: each page of the scanned document is written to a bitmap of its own, and the
    // names are kept for the later stages. A failure here ends the run before the engine has been
    // given a picture.
    bool ok = trap("ShowTextOCRResult", [&] {
        Dispatch& e = *m_engine;
        callById(e, ocr::kNewJob);
        if (!m_parent) raiseVb(kObjectNotSet, "对象变量或 With 块变量未设置");
        m_parent->call("WaitingReg");
        Dispatch& img = *m_imgsaveas;
        putById(img, scancore::view::kImage, Variant(tempPath(m_settings.ocrFile)));
        // Must run before the list is assigned anew, since the old names would otherwise be lost
        // and their files would stay behind.
        DeletePageImages();
        const std::int32_t n = CLng(getById(img, scancore::view::kPageCount));
        // Index 0 and the last entry stay empty, so that page i lies at index i. Three pages give
        // five entries, and the third stage gets the page count back as size minus 2.
        m_pageImages.assign(static_cast<std::size_t>(n) + 2, std::string());
        putById(e, ocr::kPageCount, i2(n));
        for (std::int32_t i = 1; i <= n; ++i) {
            putById(img, scancore::view::kPage, i4(i));
            callById(img, scancore::view::kDisplay);
            Variant folder(m_settings.tempFolder);
            const std::string name = str(callById(*m_ImgGetTempName, scancore::admin::kGetUniqueName,
                                                  {Variant::byRef(&folder), Variant("~Kt"), Variant("bmp")}));
            const std::string path = tempPath(name);
            callById(img, saveas::kSavePageAs,
                     {Variant(path), i4(saveas::kBmp), getById(img, scancore::view::kImageType), i4(1), i4(0),
                      Variant(false), i4(1)});
            // The file is complete on disk before the plug-in is handed its path.
            FileUpdate(path);
            m_pageImages[static_cast<std::size_t>(i)] = name;
        }
        // The control is emptied, so it no longer refers to the document once the pages are
        // written.
        callById(img, saveas::kClearDisplay);
        putById(img, scancore::view::kImage, Variant(std::string()));
        putById(*m_ImgGetTempName, scancore::admin::kImage, Variant(std::string()));
        // The bitmaps go straight into their files: the user's clipboard is not
        // touched, so there is nothing to clear.
    });
    if (!ok) return end();

    // A trial on page 1: whatever fails here is reported once and ends the run.
    try {
        Dispatch& e = *m_engine;
        callById(e, ocr::kSetPicture, {i2(1), pagePicture(1)});
        const std::int32_t w = CLng(getById(e, ocr::kImageWidth)), h = CLng(getById(e, ocr::kImageHeight));
        // The region ends 3 pixels short of the picture on both axes: a width of 2480 gives 2477.
        // The third stage computes it the same way for each page.
        callById(e, ocr::kSetRegion, {i2(0), i2(0), i2(w - 3), i2(h - 3), i2(0), i2(5103), i2(1)});
    } catch (const forms::FormsError&) {
        // An unanswered box goes up to the script unchanged, as it does in trap().
        throw;
    } catch (const std::exception& ex) {
        DisplayError("ShowTextOCRResult", errorText(ex));
        return end();
    }

    // Third stage: the pages are loaded and read one after the other. The parent was checked for
    // null in the first stage, so it's used here without a test.
    ok = trap("ShowTextOCRResult", [&] {
        Dispatch& e = *m_engine;
        // The count goes to 0 first and then to the number of bitmaps, so the real run doesn't
        // continue from the trial's page.
        putById(e, ocr::kPageCount, i2(0));
        putById(e, ocr::kPageCount, i2(static_cast<int>(m_pageImages.size()) - 2));
        m_parent->call("WaitingReg");
        const std::int16_t pages = CInt(getById(e, ocr::kPageCount));
        for (std::int16_t i = 1; i <= pages; ++i) {
            callById(e, ocr::kSetPicture, {i2(i), pagePicture(i)});
            const std::int32_t w = CLng(getById(e, ocr::kImageWidth)), h = CLng(getById(e, ocr::kImageHeight));
            callById(e, ocr::kSetRegion, {i2(0), i2(0), i2(w - 3), i2(h - 3), i2(0), i2(5103), i2(1)});
            // A page that can't be read is reported inside and doesn't raise, so the loop goes on
            // and the parent still gets CompleteReg for it.
            RecognizePage();
            m_parent->call("CompleteReg");
        }
        // The loop leaves the last page in the engine. Going back to page 1 keeps the engine in
        // step with m_currentPage and the text of the page box.
        callById(e, ocr::kSetPicture, {i2(1), pagePicture(1)});
        m_currentPage = 1;
        m_parent->call("onCompleteReo");
        m_txtPage->setEnabled(true);
        m_txtPage->setText("1/" + std::to_string(pages));
        m_cmdPrev->setEnabled(true);
        m_cmdNext->setEnabled(true);
    });
    // A successful run has already sent onCompleteReo above, so the end is sent here only after an
    // error.
    if (!ok) end();
}

void FrmResult::RecognizePage() {
    Dispatch& e = *m_engine;
    try {
        callById(e, ocr::kRecognize);
    } catch (const forms::FormsError&) {
        throw;
    } catch (const std::exception&) {
        // The page number comes from the engine, and the message goes to the parent instead of
        // through DisplayError. It is passed by reference, so it needs a variable of its own.
        Variant text("识别第" + std::to_string(CInt(getById(e, ocr::kCurrentPage))) +
                     "页不成功，请对图像进行调整或重新扫描后再进行识别！");
        m_parent->call("MsgboxRegErr", {Variant::byRef(&text)});
    }
}

void FrmResult::DeletePageImages() {
    // An unused list is empty, while a used one has at least two entries.
    if (m_pageImages.size() <= 1) return;
    for (const std::string& name : m_pageImages) {
        // Empty entries name no file (joined, they would name the folder itself).
        if (name.empty()) continue;
        try {
            // With an error code a file that is already gone raises nothing, and the catch covers
            // a path that can't be mapped; either way the remaining files are still tried. The
            // list itself isn't cleared here.
            std::error_code ec;
            std::filesystem::remove(mapPath(tempPath(name)), ec);
        } catch (const std::exception&) {
        }
    }
}

Variant FrmResult::pagePicture(int page) const {
    // The bounds are tested because the page number may come from the engine's count rather than
    // from this list; outside the list the name is empty.
    const std::string name =
        page >= 0 && page < static_cast<int>(m_pageImages.size()) ? m_pageImages[static_cast<std::size_t>(page)] : "";
    return Variant(Ref<Dispatch>(picture::loadPicture(tempPath(name))));
}

// Gives for example "2/5". Raises error 91 without an engine, so it has to be called inside a
// trap.
std::string FrmResult::pageOfCount() const {
    return std::to_string(m_currentPage) + "/" + std::to_string(CInt(getById(engine(), ocr::kPageCount)));
}

// Loads the page's bitmap under the same number. The caller sets m_currentPage itself.
void FrmResult::showTextPage(std::int16_t page) { callById(engine(), ocr::kSetPicture, {i2(page), pagePicture(page)}); }

// --- editing ------------------------------------------------------------------------------

void FrmResult::AddEditBox() {
    trap("AddEditBox", [&] {
        Dispatch& g = *m_grid;
        forms::Control& site = tabSurface().control("msfField");
        // The cells are measured inside the grid's sunken border of two pixels.
        const float bx = 2 * forms::app().screen().twipsPerPixelX(), by = 2 * forms::app().screen().twipsPerPixelY();
        // The cell's position is relative to the grid and the editor's to the tab, so the grid's
        // own position and the border are added. At 15 twips per pixel the border is 30, and with
        // the grid at 90 a cell at 2307 puts the editor at 2427.
        const float left = site.left() + CSng(getById(g, grid::kCellLeft)) + bx;
        const float top = site.top() + CSng(getById(g, grid::kCellTop)) + by;
        // A cell cut off by the grid's right edge gets an editor that ends there too.
        const float width = std::min(CSng(getById(g, grid::kCellWidth)), site.left() + site.width() - bx - left);
        m_txtEditValue->move(left, top, std::max(width, 0.0f), CSng(getById(g, grid::kCellHeight)));
        m_txtEditValue->zOrder(forms::ZOrderPosition::Front);
        // Has to come before setFocus, since a hidden control can't take the focus.
        m_txtEditValue->setVisible(true);
        m_txtEditValue->setFocus();
        m_txtEditValue->setText(str(getById(g, grid::kText)));
        m_txtEditValue->setSelStart(static_cast<int>(Len(m_txtEditValue->text())));
        // Tooltips are switched off during editing because msfField_MouseMove moves the current
        // cell with the pointer, and commitEdit writes into the current cell.
        m_toolTip = false;
    });
}

void FrmResult::commitEdit(bool leavingCell) {
    // Several events can follow one edit, for instance the editor losing the focus and the grid
    // getting it. The first one commits and hides the editor, and the others stop here.
    if (m_gridLoading || !m_txtEditValue->visible()) return;
    Dispatch& g = *m_grid;
    // Goes into the current cell, so it must run before the grid moves to another one;
    // msfField_LeaveCell covers that case. The text is stored before the editor is hidden, since
    // hiding may raise further events.
    putById(g, grid::kText, Variant(m_txtEditValue->text()));
    m_txtEditValue->setVisible(false);
    if (leavingCell) m_toolTip = true;
    CheckValue(CLng(getById(g, grid::kRow)));
}

void FrmResult::msfField_DblClick() {
    trap("msfField_DblClick", [&] {
        // Only the result column can be edited; the others come from the definitions.
        if (CLng(getById(*m_grid, grid::kCol)) == 5) AddEditBox();
    });
}

void FrmResult::msfField_GotFocus() {
    trap("msfField_GotFocus", [&] { commitEdit(false); });
}

void FrmResult::msfField_LeaveCell() {
    trap("msfField_LeaveCell", [&] { commitEdit(true); });
}

void FrmResult::txtEditValue_LostFocus() {
    trap("txtEditValue_LostFocus", [&] { commitEdit(false); });
}

void FrmResult::txtEditValue_KeyDown(forms::KeyEvent& e) {
    trap("txtEditValue_KeyDown", [&] {
        Dispatch& g = *m_grid;
        auto focusGrid = [&] { callById(g, grid::kSetFocus); };
        switch (e.keyCode) {
        case forms::KeyCode::Escape:
            // Hidden before the focus moves, so that commitEdit finds no visible editor and the
            // typed text is dropped.
            m_txtEditValue->setVisible(false);
            focusGrid();
            break;
        case forms::KeyCode::Return:
            // The editor is still visible here, so the change of focus commits its text.
            focusGrid();
            break;
        case forms::KeyCode::Down: {
            focusGrid();
            // Lets the pending focus events run, so that the edit is committed in its own row.
            // Moving the row first would put the text into the next one.
            forms::app().doEvents();
            const std::int32_t row = CLng(getById(g, grid::kRow));
            // The last row is the row count minus 1: with 4 rows the selection stays on row 3.
            if (row < CLng(getById(g, grid::kRows)) - 1) putById(g, grid::kRow, i4(row + 1));
            break;
        }
        case forms::KeyCode::Up: {
            focusGrid();
            forms::app().doEvents();
            const std::int32_t row = CLng(getById(g, grid::kRow));
            // Stops at the first row below the titles, which is row 1 with one fixed row.
            if (row > CLng(getById(g, grid::kFixedRows))) putById(g, grid::kRow, i4(row - 1));
            break;
        }
        default:
            break;
        }
    });
}

void FrmResult::txtEditValue_KeyPress(int& keyAscii) {
    // Esc and Enter neither beep nor reach the text.
    if (keyAscii == 27 || keyAscii == 13) keyAscii = 0;
}

void FrmResult::msfField_MouseMove(int button, float x, float y) {
    trap("msfField_MouseMove", [&] {
        if (!m_toolTip) return;
        Dispatch& g = *m_grid;
        if (button != 0) {
            putById(g, grid::kToolTipText, Variant(std::string()));
            return;
        }
        // Cell position and text can be read only for the current cell, so the cell under the
        // pointer is made current first. This changes the selection as the mouse moves.
        putById(g, grid::kRow, getById(g, grid::kMouseRow));
        putById(g, grid::kCol, getById(g, grid::kMouseCol));
        const float left = CSng(getById(g, grid::kCellLeft)), top = CSng(getById(g, grid::kCellTop));
        // The grid also names a cell when the pointer is past its last row or column. If the last
        // cell ends at 3240 and the pointer is at 3300, the tip is cleared instead of showing that
        // cell's text.
        if (y > top + CSng(getById(g, grid::kCellHeight)) || x > left + CSng(getById(g, grid::kCellWidth)))
            putById(g, grid::kToolTipText, Variant(std::string()));
        else
            putById(g, grid::kToolTipText, getById(g, grid::kText));
    });
}

// --- validation ---------------------------------------------------------------------------

void FrmResult::CheckValue(std::int32_t row) {
    trap("CheckValue", [&] {
        Dispatch& g = *m_grid;
        putById(g, grid::kRow, i4(row));
        putById(g, grid::kCol, i4(2));
        const std::string type = str(getById(g, grid::kText));
        std::int16_t maxLength = 0;
        // Only the character type has a length limit, so column 3 is read for it alone.
        if (type == "字符型") {
            putById(g, grid::kCol, i4(3));
            maxLength = CInt(getById(g, grid::kText));
        }
        putById(g, grid::kCol, i4(5));
        const std::string value = Trim(str(getById(g, grid::kText)));
        bool valid;
        // An empty text passes as characters but fails as a number or a date. With length 4,
        // "abcd" passes and "abcde" turns red. A type outside these three returns without touching
        // the colour.
        if (type == "字符型") valid = Len(value) <= maxLength;
        else if (type == "数值型") valid = !value.empty() && IsNumeric(Variant(value));
        else if (type == "日期型") valid = !value.empty() && CheckDateValue(value);
        else return;
        putById(g, grid::kCellForeColor, i4(static_cast<int>(valid ? kBlack : kRed)));
    });
}

bool FrmResult::CheckDateValue(const std::string& value) {
    bool valid = false;
    trap("CheckDateValue", [&] {
        const Variant v(value);
        if (!IsDate(v)) return;
        const std::tm t = fromOleDate(CDate(v));
        char shortForm[32], longForm[32];
        std::snprintf(shortForm, sizeof shortForm, "%04d-%d-%d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
        std::snprintf(longForm, sizeof longForm, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
        // The value must match one of the two forms exactly, beyond merely being a date:
        // "2024-3-5" and "2024-03-05" are accepted, "2024-3-05" and "2024/3/5" are not.
        valid = value == shortForm || value == longForm;
    });
    return valid;
}

bool FrmResult::CheckValueisRight() {
    bool right = false;
    trap("CheckValueisRight", [&] {
        Dispatch& g = *m_grid;
        const std::int32_t rows = CLng(getById(g, grid::kRows));
        putById(g, grid::kCol, i4(5));
        for (std::int32_t r = 1; r < rows; ++r) {
            putById(g, grid::kRow, i4(r));
            // Nothing is validated again: the colour left by CheckValue decides, and the first red
            // cell ends the search with false.
            if (CLng(getById(g, grid::kCellForeColor)) == static_cast<std::int32_t>(kRed)) return;
        }
        right = true;
    });
    return right;
}

// True when no row carries the mark "1" in its hidden column 0. The values themselves aren't
// compared. After an error the answer is false.
bool FrmResult::checkValueEqualOld() {
    bool equal = false;
    trap("checkValueEqualOld", [&] {
        Dispatch& g = *m_grid;
        const std::int32_t rows = CLng(getById(g, grid::kRows));
        for (std::int32_t r = 1; r < rows; ++r) {
            putById(g, grid::kRow, i4(r));
            putById(g, grid::kCol, i4(0));
            if (str(getById(g, grid::kText)) == "1") return;
        }
        equal = true;
    });
    return equal;
}

// --- submission ---------------------------------------------------------------------------

void FrmResult::cmdSend_Click() {
    trap("cmdSend_Click", [&] {
        // Both parts are prepared before anything is sent, and either of them can stop the
        // submission.
        if (!getTextResult()) return;
        if (!getPropResult()) return;
        std::string text;
        for (std::size_t i = 0; i < m_pageTexts.size(); ++i) {
            if (i > 0) text += "\r\n";
            text += m_pageTexts[i];
        }
        if (!m_parent) raiseVb(kObjectNotSet, "对象变量或 With 块变量未设置");
        // Without a result document an empty object reference is passed, so the parent gets an
        // object argument in both cases.
        Variant doc = m_resultDoc ? Variant(m_resultDoc) : Variant(Ref<Dispatch>());
        Variant txt(text);
        // From the second submission on the user is told that the body text will be appended. The
        // flag is set after SendEvent has returned, so a first call that raised doesn't count as
        // submitted.
        if (m_textSubmitted) {
            forms::msgBox(m_form.get(), "正文识别结果已经提交，现有的正文识别内容将附加在原先正文的尾部！",
                          forms::MsgBoxStyle::Information, std::string("识别结果提交"));
            m_parent->call("SendEvent", {Variant::byRef(&doc), Variant::byRef(&txt)});
        } else {
            m_parent->call("SendEvent", {Variant::byRef(&doc), Variant::byRef(&txt)});
            m_textSubmitted = true;
        }
    });
}

bool FrmResult::getTextResult() {
    bool ready = false;
    trap("getTextResult", [&] {
        if (!tabVisible(1) || !m_engine || CInt(getById(*m_engine, ocr::kPageCount)) == 0) {
            // Without a body text: no engine to ask is the same as no pages.
            m_pageTexts.assign(2, std::string());
            ready = true;
            return;
        }
        Dispatch& e = *m_engine;
        const std::int16_t n = CInt(getById(e, ocr::kPageCount));
        // One entry more than there are pages, the last one empty, so the joined text ends with a
        // line break: pages "a" and "b" give "a", break, "b", break.
        std::vector<std::string> texts(static_cast<std::size_t>(n) + 1);
        for (std::int16_t i = 1; i <= n; ++i) {
            // The page is loaded again before its text is asked for, which also leaves the engine
            // on the last page.
            callById(e, ocr::kSetPicture, {i2(i), pagePicture(i)});
            texts[static_cast<std::size_t>(i - 1)] = str(callById(e, ocr::kGetText, {i2(0)}));
        }
        // The member is replaced only after all pages have been read, so an error midway keeps the
        // earlier texts.
        m_pageTexts = std::move(texts);
        ready = true;
    });
    return ready;
}

bool FrmResult::getPropResult() {
    bool ready = false;
    trap("getPropResult", [&] {
        // A hidden field tab or unmarked rows count as ready, but without a document, so only the
        // body text is sent.
        if (!tabVisible(0) || checkValueEqualOld()) {
            m_resultDoc = nullptr;
            ready = true;
            return;
        }
        // Only values that passed go into the document; otherwise the user is told to correct them
        // and the submission stops.
        if (CheckValueisRight()) {
            GetFieldResultXml();
            ready = true;
            return;
        }
        forms::msgBox(m_form.get(), "还有值未通过检验，请修改后再发送！", forms::MsgBoxStyle::Critical,
                      std::string("提示"));
    });
    return ready;
}

void FrmResult::GetFieldResultXml() {
    trap("GetFieldResultXml", [&] {
        if (!m_settings.fieldDefinitions) raiseVb(kObjectNotSet, "对象变量或 With 块变量未设置");
        // A deep copy, so the results are written without changing the definitions that later runs
        // start from.
        m_resultDoc = objectOf(m_settings.fieldDefinitions->call("cloneNode", {Variant(true)}));
        if (!m_resultDoc) raiseVb(kObjectNotSet, "对象变量或 With 块变量未设置");
        Dispatch& g = *m_grid;
        Ref<Dispatch> props = objectOf(m_resultDoc->call("selectNodes", {Variant("/props/prop")}));
        const std::int32_t count = CLng(props->get("length"));
        const std::int32_t rows = CLng(getById(g, grid::kRows));
        for (std::int32_t r = 1; r < rows; ++r) {
            const std::string name = str(getById(g, grid::kTextMatrix, {i4(r), i4(1)}));
            Ref<Dispatch> prop;
            // Ends at the first element with the row's name. A row without an element raises error
            // 91, since its value would have no place in the document.
            for (std::int32_t i = 0; i < count && !prop; ++i) {
                Ref<Dispatch> p = objectOf(props->get("item", {i4(i)}));
                Ref<Dispatch> n = objectOf(p->call("selectSingleNode", {Variant("name")}));
                if (n && str(n->get("text")) == name) prop = p;
            }
            if (!prop) raiseVb(kObjectNotSet, "对象变量或 With 块变量未设置");
            const std::string value = str(getById(g, grid::kTextMatrix, {i4(r), i4(5)}));
            Ref<Dispatch> valueNode = element(*prop, "value");
            if (!value.empty()) {
                valueNode->put("text", Variant(Trim(value)));
            } else {
                // An empty result depends on the raw type code, not the name shown in the grid:
                // type 1 is stored as empty text and type 2 as "0". For other types the value
                // copied from the definitions stays.
                const std::string type = str(element(*prop, "type")->get("text"));
                if (type == "1") valueNode->put("text", Variant(std::string()));
                else if (type == "2") valueNode->put("text", Variant("0"));
            }
        }
    });
}

// --- hiding, body text ----------------------------------------------------------------------

void FrmResult::hideToParent() {
    // The window hides even when there is no parent to be told.
    m_form->hide();
    if (!m_parent) return;
    m_parent->call("onfrmResultHide");
    m_parent->call("SendHideEvent");
}

void FrmResult::cmdClose_Click() {
    trap("cmdClose_Click", [&] { hideToParent(); });
}

void FrmResult::Form_QueryUnload(bool& cancel, int unloadMode) {
    trap("Form_QueryUnload", [&] {
        // The close box keeps everything: the window only hides.
        if (unloadMode != int(forms::UnloadMode::FormControlMenu)) return;
        cancel = true;
        hideToParent();
    });
}

void FrmResult::Form_Unload() {
    trap("Form_Unload", [&] {
        if (tabVisible(1)) RemoveTextEngine();
        // The page bitmaps go with the window, whichever tabs it showed.
        DeletePageImages();
        // DeletePageImages leaves the names in the list; clearing them keeps a later call from
        // trying the same files again.
        m_pageImages.clear();
        if (tabVisible(0)) m_resultDoc = nullptr;
    });
}

void FrmResult::cmdNext_Click() {
    trap("cmdNext_Click", [&] {
        // Page 0 means that no recognition has finished yet.
        if (m_currentPage == 0) return;
        const std::int16_t count = CInt(getById(engine(), ocr::kPageCount));
        if (m_currentPage >= count) return;
        ++m_currentPage;
        showTextPage(m_currentPage);
        m_txtPage->setText(pageOfCount());
    });
}

void FrmResult::cmdPrev_Click() {
    trap("cmdPrev_Click", [&] {
        // Covers both page 1 and the state without pages.
        if (m_currentPage < 2) return;
        --m_currentPage;
        showTextPage(m_currentPage);
        m_txtPage->setText(pageOfCount());
    });
}

void FrmResult::txtPage_GotFocus() {
    trap("txtPage_GotFocus", [&] {
        if (m_currentPage == 0) return;
        // While the box has the focus it shows the bare number for typing, so "2/5" becomes "2";
        // txtPage_LostFocus puts the count back.
        m_txtPage->setText(std::to_string(m_currentPage));
        m_txtPage->setSelStart(2);
    });
}

void FrmResult::txtPage_KeyPress(int& keyAscii) {
    trap("txtPage_KeyPress", [&] {
        if (keyAscii != 13) return;
        const std::string s = Trim(m_txtPage->text());
        // Tested before the conversion, so that text which is no number leads to the message below
        // and not to a conversion error.
        if (IsNumeric(Variant(s)) && !s.empty()) {
            const std::int16_t n = CInt(Variant(s));
            // With 5 pages 1 to 5 are accepted; 0 and 6 restore the current number and show the
            // message.
            if (n >= 1 && n <= CInt(getById(engine(), ocr::kPageCount))) {
                m_currentPage = n;
                showTextPage(n);
                return;
            }
        }
        m_txtPage->setText(std::to_string(m_currentPage));
        forms::msgBox(m_form.get(), "输入值无效！", forms::MsgBoxStyle::Critical, std::string("提示"));
    });
}

void FrmResult::txtPage_LostFocus() {
    trap("txtPage_LostFocus", [&] { m_txtPage->setText(pageOfCount()); });
}

void FrmResult::stbResult_Click() {
    trap("stbResult_Click", [&] {
        // The focus moves to the engine only on the body-text tab and only while the window is
        // shown, since tabs are also selected before that, for example in buildControls.
        if (m_form->isShown() && CInt(getById(*m_tab, tab::kTab)) == 1)
            tabSurface().control("myctl").setFocus();
    });
}

void FrmResult::stbResult_GotFocus() {
    // Not run through trap(): when the engine isn't placed the lookup fails, and that shouldn't
    // open a message box each time the tab gets the focus.
    try {
        if (CInt(getById(*m_tab, tab::kTab)) == 1) tabSurface().control("myctl").setFocus();
    } catch (const std::exception&) {
    }
}

// --- errors ---------------------------------------------------------------------------------

void FrmResult::DisplayError(const std::string& label, const std::string& description) {
    forms::msgBox(m_form.get(), label + "\r\n" + description, forms::MsgBoxStyle::Critical, std::string("错误"));
}

// Runs the body of a procedure and turns its errors into a message under the label; the result
// tells whether the body finished. Traps nest: an inner procedure reports its own error and
// returns normally, so the outer one continues and has to check the inner result if it matters.
bool FrmResult::trap(const std::string& label, const std::function<void()>& body) {
    ++m_depth;
    // Lowers the depth on every way out, also when the exception is thrown on.
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{m_depth};
    try {
        body();
        return true;
    } catch (const forms::FormsError&) {
        // A box that a script left unanswered is the script's error, not the window's.
        throw;
    } catch (const std::exception& e) {
        DisplayError(label, errorText(e));
        return false;
    }
}

// For code that can't go on without the engine: it raises error 91 instead of dereferencing null,
// so callers need a trap around it.
Dispatch& FrmResult::engine() const {
    if (!m_engine) raiseVb(kObjectNotSet, "对象变量或 With 块变量未设置");
    return *m_engine;
}

std::string FrmResult::tempPath(const std::string& name) const { return joinPath(m_settings.tempFolder, name); }

}  // namespace kt::recognition
