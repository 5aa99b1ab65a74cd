// KtOCRCtl.
//
// Contents:
//   settings, toolbar   - the module-wide settings; the bands and tools of the toolbar
//   member table        - _KtOCRCtl in its published order, __KtOCRCtl
//   shell               - creation, the splitter drag, the error log, events
//   document loading    - InitData, CopyToTemp, initBakData, getCurrentFile, DelTempFile
//   commands            - the tools this control routes beyond the viewing core
//   recognition         - the control's side of recognition: what recognition/ asks of
//                         it (events, the log, the have-result flag, the result window)
// Scanning is in scanning.cpp, page editing and the deskew in editing.cpp; area and
// whole-page recognition in recognition/ (arearecog, textrecog).
#include "ktocrctl.h"

#include <cmath>

#include "common/comerror.h"
#include "common/convert.h"
#include "common/dates.h"
#include "common/fileio.h"
#include "common/paths.h"
#include "filecopy.h"
#include "guids.h"
#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/forms/label.h"
#include "platform/forms/picturebox.h"
#include "platform/forms/screen.h"
#include "platform/forms/site.h"
#include "platform/forms/usercontrol.h"
#include "recognition/arearecog.h"
#include "recognition/frmresult.h"
#include "recognition/textrecog.h"
#include "scancore/componentids.h"

namespace kt::scanctl {

using namespace kt::scancore;

namespace {

constexpr const char* kLogFile = "C:\\KtOCRLog.log";

/// The eight tools of scanning and editing that the permission levels hide.
const std::vector<const char*> kEditTools = {"btnInstScan",   "btnOpen",       "btnDelPage", "btnSelScaner",
                                             "btnTextOCR",    "btnRotateLeft", "btnRotateRight", "btnReLean"};

// Builds the control's own toolbar band first and appends the drop-down bands of the viewing core.
// The tool keys are plain strings that runCommand compares and that hideTool and setToolEnabled
// receive, so renaming one here means renaming it there and in kEditTools as well.
std::vector<BandDef> ktOcrBands() {
    std::vector<BandDef> bands = {
        {"KttbrControl", "工具栏", 0,
         toolsOf({"|", "btnInstScan", "btnOpen", "btnDelPage", "btnSaveAs", "btnPrint", "btnSelScaner", "btnTextOCR",
                  "btnResFrm", "|", "btnView", "btnRotateLeft", "btnRotateRight", "btnReLean", "|", "btnPrevPage",
                  "txtPageNumber", "btnNextPage", "|", "cboZoom", "btnzoomin", "btnzoomout", "btnPrintCurPage",
                  "btnSaveToWord"})}};
    for (BandDef& b : dropDownBands()) bands.push_back(std::move(b));
    return bands;
}

ViewerOptions ktOcrOptions() {
    ViewerOptions o;
    o.surfaceName = "KtOCRCtl";
    o.libraryName = "KtOCR";
    o.picToolBar = {0, 0, 8355, 7635};
    o.strip = {120, 480, 1845, 6945};
    o.view = {2160, 480, 6135, 7320};
    o.label = {1110, 2400, 5595, 960};
    return o;
}

std::string str(const Variant& v) { return CStr(v); }

/// SaveToTxt, SaveToCSV, SaveToWord, SaveToHtm: SaveToFile with a local copy of the type.
Variant saveAs(KtOCRCtl& ctl, std::int16_t fileType) { return Variant(ctl.SaveToFile(fileType)); }

}  // namespace

// The member table and the ViewerCore constructor both take their settings from this one function,
// so a setting exposed through the table and the control's own settings come from the same source.
scancore::ModuleSettings& moduleSettings() { return librarySettings<KtOCRCtl>(); }

// --- member table ---------------------------------------------------------------------------

const TypeInfo& KtOCRCtl::info() {
    using C = KtOCRCtl;
    // Built on the first call and kept from then on. The number after each name is the id by which
    // a client can reach the member, so existing numbers must stay with their members. The file
    // type codes do not follow the id order: SaveToWord passes 2, SaveToCSV 1, SaveToHtm 3 and
    // SaveToTxt 0.
    static const TypeInfo t =
        withSettingMembers(Members<C>("_KtOCRCtl", kIidKtOCRCtl), &moduleSettings, "right")
            .help("KtOCR")
            .sub("InitData", 5, {}, [](C& s, Args) { s.InitData(); })
            .sub("SendEvent", 6, {ref("xmlResult", VT_DISPATCH), ref("txtResult", VT_BSTR)},
                 [](C& s, Args a) { s.SendEvent(a[0], str(a[1])); })
            .sub("WaitingReg", 7, {}, [](C& s, Args) { s.m_text->WaitingReg(); })
            .sub("CompleteReg", 8, {}, [](C& s, Args) { s.m_text->CompleteReg(); })
            .sub("MsgboxRegErr", 9, {ref("strErr", VT_BSTR)}, [](C& s, Args a) { s.m_text->MsgboxRegErr(str(a[0])); })
            .sub("SendHideEvent", 10, {}, [](C& s, Args) { s.SendHideEvent(); })
            .sub("onfrmResultHide", 11, {}, [](C& s, Args) { s.onfrmResultHide(); })
            .sub("onCompleteReo", 12, {}, [](C& s, Args) { s.m_text->onCompleteReo(); })
            .get("HaveResult", 13, VT_BOOL, [](C& s) { return Variant(s.haveResult()); })
            .sub("ShowResult", 14, {}, [](C& s, Args) { s.m_text->ShowResult(); })
            .sub("DisplayError", 15, {ref("strName", VT_BSTR)},
                 [](C& s, Args a) { s.ViewerCore::DisplayError(str(a[0]), ""); })
            .prop("FormOpen", 16, VT_BOOL, [](C& s) { return Variant(s.formOpen()); },
                  [](C& s, Variant& v) { s.setFormOpen(v.boolValue()); })
            .method("SaveToWord", 17, {}, VT_BSTR, [](C& s, Args) { return saveAs(s, 2); })
            .method("SaveToCSV", 18, {}, VT_BSTR, [](C& s, Args) { return saveAs(s, 1); })
            .method("SaveToHtm", 19, {}, VT_BSTR, [](C& s, Args) { return saveAs(s, 3); })
            .method("SaveToTxt", 20, {}, VT_BSTR, [](C& s, Args) { return saveAs(s, 0); })
            .method("SaveToFile", 21, {ref("FileType", VT_I2)}, VT_BSTR,
                    [](C& s, Args a) {
                        // The caller's variable follows a FileType brought into range.
                        std::int16_t type = a[0].i2();
                        // SaveToFile takes the type by reference and may change it, so the call
                        // has to come before the write-back; the path is held here until that is
                        // done.
                        Variant path(s.SaveToFile(type));
                        a[0].deref() = Variant(type);
                        return path;
                    })
            .events("__KtOCRCtl", kIidKtOCRCtlEvents,
                    {{"AreaRecog", kEvAreaRecog, {ref("a_Result", VT_BSTR)}},
                     {"PreAreaRecog", kEvPreAreaRecog, {}},
                     {"OnSendResult", kEvOnSendResult, {ref("xmlFieldResult", VT_BSTR), ref("strTextResult", VT_BSTR)}},
                     {"MsgboxEvent", kEvMsgboxEvent, {ref("boxType", VT_I4), ref("boxMessage", VT_BSTR)}},
                     {"ShowResultWindow", kEvShowResultWindow, {}},
                     {"HideResultWindow", kEvHideResultWindow, {}},
                     {"OnChange", kEvOnChange, {}}})
            .build();
    return t;
}

// --- shell ------------------------------------------------------------------------------------

KtOCRCtl::KtOCRCtl() : ViewerCore(moduleSettings(), ktOcrOptions(), ktOcrBands()) {
    // Both recognition parts see the control only as a RecognitionHost. Through it they reach the
    // events, the log and the result window that the last section of this file provides.
    recognition::RecognitionHost& host = *this;
    m_area = std::make_unique<recognition::AreaRecognition>(host);
    m_text = std::make_unique<recognition::TextRecognition>(host);
    // The list is shared, not owned outright, because the sweep that retireResultWindow posts
    // keeps its own reference and may run after the control is gone.
    m_retired = std::make_shared<std::vector<std::unique_ptr<recognition::FrmResult>>>();

    // The handler captures this, which is why the destructor disconnects the sink before anything
    // else. KtImgView_KeyDown acts on Enter alone, and only while a suggested deskew line is
    // showing.
    m_viewKeys = EventSink::connect(imgView());
    m_viewKeys->on("KeyDown", [this](Args a) {
        if (!a.empty()) KtImgView_KeyDown(CInt(a[0]));
    });

    // The three handlers make up one drag: pressing creates the thin bar, moving shifts it, and
    // releasing applies the new width. The strip and the page view keep their sizes until the
    // release.
    forms::PictureBox* bar = splitter();
    bar->onMouseDown.connect([this](const forms::MouseEvent& e) { cmdbar_MouseDown(e); });
    bar->onMouseMove.connect([this](const forms::MouseEvent& e) { cmdbar_MouseMove(e); });
    bar->onMouseUp.connect([this](const forms::MouseEvent& e) { cmdbar_MouseUp(e); });
}

KtOCRCtl::~KtOCRCtl() {
    m_viewKeys->disconnect();
    // Errors are ignored throughout termination.
    try {
        if (m_frmResize) m_frmResize->unload();
        m_frmResult.reset();
        // Empties the shared list here and not just the control's reference to it, so a sweep
        // still waiting in the message queue finds nothing left to do.
        m_retired->clear();
    } catch (const std::exception&) {
    }
}

// A press of the right button starts no drag, so the move and release that follow it find
// m_dragging false and return.
void KtOCRCtl::cmdbar_MouseDown(const forms::MouseEvent& e) {
    if (e.button == forms::MouseButton::Right) return;
    m_dragging = true;
    // A thin bar that follows the pointer while the splitter is dragged.
    m_frmResize = forms::Form::create("frmResize");
    m_frmResize->setBorderStyle(forms::BorderStyle::None);
    m_frmResize->setControlBox(false);
    m_frmResize->setBackColor(0x808080);
    const forms::Rect r = splitter()->screenRect();
    const float tpp = forms::app().screen().twipsPerPixelX();
    // The screen rectangle is in pixels while forms are placed in twips, hence the factor on left
    // and top; width and height are in twips already. At 15 twips per pixel, a splitter 200 pixels
    // from the left puts the bar at 3000.
    m_frmResize->move(r.left * tpp, r.top * tpp, splitter()->width(), indexSite().height());
}

void KtOCRCtl::cmdbar_MouseMove(const forms::MouseEvent& e) {
    if (!m_dragging || !m_frmResize) return;
    const float tpp = forms::app().screen().twipsPerPixelX();
    // The splitter itself stays put during the drag, so its left edge plus the pointer's offset
    // within it gives the position afresh at each move, and no rounding adds up.
    m_frmResize->setLeft(splitter()->screenRect().left * tpp + e.x);
}

void KtOCRCtl::cmdbar_MouseUp(const forms::MouseEvent& e) {
    if (!m_dragging) return;
    forms::Site& strip = indexSite();
    forms::Site& view = viewSite();
    forms::PictureBox& bar = *splitter();
    // The offset is negative when the pointer was released to the left of the splitter. A strip of
    // 1845 released at -300 becomes 1545; released at -1800 it would be 45 and is raised to the
    // minimum of 80, so it can still be grabbed and widened.
    float w = std::round(strip.width() + e.x);
    if (w < 80) w = 80;
    strip.setWidth(w);
    // The page view starts 40 beyond the strip's right edge, while the splitter goes exactly on
    // that edge. With a strip at 120 that is 1545 wide, the splitter lands at 1665 and the view at
    // 1705.
    view.setLeft(strip.width() + strip.left() + 40);
    const float rest = surface()->scaleWidth() - strip.width() - bar.width() - 40;
    // A strip dragged so wide that nothing remains leaves the view its old width, as a zero or
    // negative one cannot be set.
    if (rest > 0) view.setWidth(rest);
    bar.setLeft(strip.width() + strip.left());
    m_dragging = false;
    if (m_frmResize) m_frmResize->unload();
    m_frmResize.reset();
}

void KtOCRCtl::logError(const std::string& label, const std::string& description) {
    // One open-write-close for the entry's two lines; a log that cannot be written
    // is skipped.
    const std::tm now = localNow();
    writeLogLine(kLogFile, shortDate(now) + " " + longTime(now) + " " + label + "\r\n" + description);
}

void KtOCRCtl::SendEvent(const Variant& xmlResult, const std::string& txtResult) {
    // A result that is no object, such as an empty Variant, is sent as an empty string. Both
    // arguments go by reference to locals, so what a handler writes into them ends with this call.
    Variant xml(std::string{});
    if (Ref<Dispatch> node = objectOf(xmlResult)) xml = Variant(str(node->get("xml")));
    Variant text(txtResult);
    Variant args[] = {Variant::byRef(&xml), Variant::byRef(&text)};
    fire(kEvOnSendResult, Args(args));
    // The result counts as handed over. Clearing the flag also lets the next noteResult get past
    // its early return and enable the result tool again.
    m_haveResult = false;
}

void KtOCRCtl::SendHideEvent() { fire(kEvHideResultWindow); }

void KtOCRCtl::onfrmResultHide() { picToolBar().setEnabled(true); }

// --- document loading ---------------------------------------------------------------------------

void KtOCRCtl::InitData() {
    trap("InitData", [&] {
        ModuleSettings& s = settings();
        resetLastScroll();
        // Below level 2 the scan and open tools are hidden, so without a document there is nothing
        // the user could do. The message is all that changes: an existing result window, the
        // toolbar and the page records stay as they are.
        if (s.ocrFile.empty() && s.right < 2) {
            lblLoading().setCaption("无扫描件原件！");
            return;
        }
        // The result window's tabs: the field tab goes without field definitions,
        // the text tab below level 3.
        retireResultWindow();
        // retireResultWindow has left the pointer empty by now, either by destroying the old
        // window or by moving it to the retired list, so this assignment cannot destroy a window
        // that is still busy.
        m_frmResult = std::make_unique<recognition::FrmResult>(s);
        m_hiddenTabs = 0;
        Ref<Dispatch> firstField;
        // Only tests whether any field is defined; the full selections are fetched further down.
        // Without definitions the reference stays null and the field tab is hidden.
        if (s.fieldDefinitions) firstField = objectOf(s.fieldDefinitions->call("selectSingleNode", {Variant("/props/prop")}));
        if (!m_formOpen) {
            if (!firstField) {
                // No fields now: a menu of earlier definitions goes too.
                m_area->ClearFieldMenu();
                m_hiddenTabs = 1;
                m_frmResult->SetTabVisible(0, false);
            } else {
                if (Ref<Dispatch> props = objectOf(s.fieldDefinitions->call("selectNodes", {Variant("/props/prop")})))
                    m_area->SetFieldMenu(*props);
                // The window gets a selection of its own.
                m_frmResult->InitDataTomsfField(objectOf(s.fieldDefinitions->call("selectNodes", {Variant("/props/prop")})));
            }
        }

        toolbarSite().setVisible(true);
        // Levels 0 and 1 lose all eight editing tools and the text tab. Level 2 keeps scanning and
        // page editing but loses btnTextOCR and the text tab. Level 3 and above loses nothing. An
        // open form takes away all eight tools at every level.
        if (s.right <= 1) {
            for (const char* k : kEditTools) hideTool(k);
            ++m_hiddenTabs;
            m_frmResult->SetTabVisible(1, false);
        } else if (s.right == 2) {
            hideTool("btnTextOCR");
            ++m_hiddenTabs;
            m_frmResult->SetTabVisible(1, false);
            if (m_formOpen)
                for (const char* k : kEditTools) hideTool(k);
        } else if (m_formOpen) {
            for (const char* k : kEditTools) hideTool(k);
        }
        m_haveResult = false;
        SetOcrToolBtn();
        // Two is reached, for example, at level 2 without field definitions: one for the field tab
        // and one for the text tab. With the form open the field tab is not counted, so the total
        // is at most one and the window is loaded.
        if (m_hiddenTabs == 2) {
            setToolEnabled("btnResFrm", false);
            // Hiding the tabs loaded the window; with nothing to show it goes again.
            m_frmResult->unload();
        } else {
            m_frmResult->load();
            m_frmResult->setParent(this);
        }
        showViews();
        if (!s.ocrFile.empty()) {
            // The document must be open in the page view before the next steps: the backup is
            // copied from the path the view reports, and initBakData takes its page count from the
            // view.
            openWorkingDocument();
            if (!m_backupName.empty()) DelTempFile(m_backupName);
            m_backupName = CopyToTemp(str(getById(imgView(), view::kImage)));
            initBakData();
            setCurrentPage(1);
            EnablePageDisplay(1, true);
        } else {
            EnablePageDisplay(0, false);
        }
        setViewMode(s.right <= 1 ? 2 : 3);
        ShowViewMode(viewMode());
    });
}

// Returns the bare file name, to be completed with tempPath, or an empty string on failure. The
// name is assigned only after the copy has succeeded, so callers need test nothing but emptiness.
std::string KtOCRCtl::CopyToTemp(const std::string& source) {
    std::string name;
    trap("CopyToTemp", [&] {
        Variant folder(settings().tempFolder);
        const std::string unused =
            str(callById(imgAdmin(), admin::kGetUniqueName, {Variant::byRef(&folder), Variant("~Kt"), Variant("tif")}));
        // The unique name is only a proposal. Should a file of that name appear in the meantime,
        // the copy fails with error 58 and leaves that file alone.
        copyFileNoOverwrite(mapPath(source), mapPath(tempPath(unused)));
        name = unused;
    });
    return name;
}

// Starts one record per page, numbered from 1, with no angle and no rotations counted. A page
// without a record cannot be deskewed, because getCurrentFile then returns an empty name and
// RotatePage raises an error.
void KtOCRCtl::initBakData() {
    trap("initBakData", [&] {
        m_records.clear();
        const std::int32_t count = CLng(getById(imgView(), view::kPageCount));
        for (std::int32_t p = 1; p <= count; ++p) m_records.push_back({static_cast<std::int16_t>(p), 0.0, 0});
    });
}

// Chooses the file a deskew of the page in view starts from, and updates that page's record in
// passing, so it must be called exactly once per rotation. An empty result means that no record
// matches the page.
std::string KtOCRCtl::getCurrentFile(double angle) {
    std::string file;
    trap("getCurrentFile", [&] {
        const std::int32_t page = CLng(getById(imgView(), view::kPage));
        for (KtImage& r : m_records) {
            if (r.lPage != page) continue;
            // The first three calls for a page raise lTime from 0 to 3 and return the working
            // document. The fourth finds 3, returns the backup copy and sets the record back to
            // zero, so the fifth starts from the working document again.
            if (r.lTime >= 3) {
                r.lAngel = 0;
                r.lTime = 0;
                file = m_backupName;
            } else {
                // The angles are summed as passed and not brought back below 360: 358 followed by
                // 357 gives 715.
                r.lAngel += angle;
                r.lTime = static_cast<std::int16_t>(r.lTime + 1);
                file = settings().ocrFile;
            }
            return;
        }
    });
    return file;
}

// Takes a name within the temp folder, not a path. A file that is missing or cannot be removed is
// passed over silently, so cleaning up never stops a command. btnOpen_Click, btnDelPage_Click and
// InitData check for an empty name before they call.
void KtOCRCtl::DelTempFile(const std::string& name) {
    try {
        std::error_code ec;
        std::filesystem::remove(mapPath(tempPath(name)), ec);
    } catch (const std::exception&) {
    }
}

// --- commands ---------------------------------------------------------------------------------------

void KtOCRCtl::runCommand(const std::string& key) {
    // Keys are matched exactly, and whatever is not listed goes to the viewing core. A key named
    // here therefore takes precedence over the core's handling of the same key.
    if (key == "btnInstScan") btnInstScan_Click();
    else if (key == "btnAppScan") btnAppScan_Click();
    else if (key == "btnReScan") blnReScan_Click();
    else if (key == "btnOpen") btnOpen_Click();
    else if (key == "btnDelPage") btnDelPage_Click();
    else if (key == "btnSelScaner") btnSelScaner_Click();
    else if (key == "btnTextOCR") btnTextOCR_Click();
    else if (key == "btnResFrm") btnResFrm_Click();
    else if (key == "btnReLean") btnReLean_Click();
    else ViewerCore::runCommand(key);
}

// Page commands call this as one of their last steps, once the views show the changed document, so
// a host that reads the document in its handler finds the new state.
void KtOCRCtl::documentChanged() { fire(kEvOnChange); }

// viewDragged calls this only when no deskew is in progress and both coordinates differ, so the
// area has a width and a height.
void KtOCRCtl::AreaDragged() { m_area->dragged(dragLine()); }

void KtOCRCtl::btnTextOCR_Click() {
    trap("btnTextOCR_Click", [&] {
        // Recognition reads the file: held changes go into it first.
        saveHeldChanges();
        // Needs the window that InitData creates; before that, resultWindow raises error 91 inside
        // this trap.
        ShowTextOCRResult();
    });
}

void KtOCRCtl::btnResFrm_Click() {
    // The event goes out first because the window is shown modally: the next call returns only
    // after the user has closed it.
    fire(kEvShowResultWindow);
    showResultWindow();
}

// Takes the current window out of use without destroying it while its own code may still be
// running. Earlier windows that have finished meanwhile are removed first, then the current one is
// unloaded and either destroyed or kept aside.
void KtOCRCtl::retireResultWindow() {
    using Bin = std::vector<std::unique_ptr<recognition::FrmResult>>;
    const auto sweep = [](Bin& bin) { std::erase_if(bin, [](const auto& w) { return !w->busy(); }); };
    sweep(*m_retired);
    if (!m_frmResult) return;
    try {
        m_frmResult->unload();
    } catch (const std::exception&) {
    }
    // Asked after the unload, whether or not that succeeded: a window busy in a nested message
    // loop is still on the call stack, and destroying it would pull the object from under its own
    // code.
    if (!m_frmResult->busy()) {
        m_frmResult.reset();
        return;
    }
    m_retired->push_back(std::move(m_frmResult));
    // One window still busy inside a nested loop waits for the next InitData or the
    // control's end.
    forms::app().post([bin = m_retired, sweep] { sweep(*bin); });
}

void KtOCRCtl::SetOcrToolBtn() {
    trap("SetOcrToolBtn", [&] { setToolEnabled("btnResFrm", m_haveResult); });
}

// --- recognition ---------------------------------------------------------------------------------

std::string KtOCRCtl::SaveToFile(std::int16_t& fileType) { return m_text->SaveToFile(fileType); }

// Only the first result since the flag was last cleared touches the toolbar. SendEvent and
// InitData clear it.
void KtOCRCtl::noteResult() {
    if (m_haveResult) return;
    m_haveResult = true;
    SetOcrToolBtn();
}

void KtOCRCtl::firePreAreaRecog() { fire(kEvPreAreaRecog); }

void KtOCRCtl::fireAreaRecog(const std::string& text) {
    // By reference, as the event interface declares it; what the host puts back is not read.
    Variant result(text);
    Variant args[] = {Variant::byRef(&result)};
    fire(kEvAreaRecog, Args(args));
}

void KtOCRCtl::fireShowResultWindow() { fire(kEvShowResultWindow); }

// Writes the line as given, without the date, time and label that logError puts in front.
void KtOCRCtl::writeLog(const std::string& line) { writeLogLine(kLogFile, line); }

// The window is missing until an InitData has got past its early return. Raising VB error 91 here
// spares the callers below a null check of their own.
recognition::FrmResult& KtOCRCtl::resultWindow() {
    if (!m_frmResult) raiseVb(91, "对象变量或 With 块变量未设置");
    return *m_frmResult;
}

// Returns null instead of raising when there is no window, so the caller has to test it. The
// pointer carries no ownership and should not be kept across an InitData, which replaces the
// window.
Dispatch* KtOCRCtl::textEngine() { return m_frmResult ? m_frmResult->KtTextOCR().get() : nullptr; }

void KtOCRCtl::SetDataIntomsfField(const std::string& name, const std::string& value) {
    resultWindow().SetDataIntomsfField(name, value);
}

void KtOCRCtl::ShowTextOCRResult() { resultWindow().ShowTextOCRResult(); }

void KtOCRCtl::showResultWindow() { resultWindow().showModal(surface().get()); }

}  // namespace kt::scanctl
