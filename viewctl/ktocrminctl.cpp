// KtOCRMinCtl.
//
// Contents:
//   toolbar, options    - the bands of the toolbar, the core's options for this control
//   member table        - _KtOCRMinCtl in its published order, __KtOCRMinCtl
//   shell               - creation, the tools' state at creation, MsgboxRegErr
//   loading             - InitData
//   zoom                - the zoom tools, CurrZoom
//   commands            - the tools this control routes beyond the viewing core
//   view state          - SaveStateToFile, GetStateFromFile
#include "ktocrminctl.h"

#include <optional>

#include "common/comerror.h"
#include "common/convert.h"
#include "guids.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/error.h"
#include "platform/forms/label.h"
#include "platform/forms/site.h"
#include "scancore/componentids.h"
#include "textfiles.h"

namespace kt::viewctl {

using namespace kt::scancore;

namespace {

const std::vector<BandDef> kDropDowns = dropDownBands();

std::vector<BandDef> ktOcrMinBands() {
    std::vector<BandDef> bands = {
        {"KttbrControl", "工具栏", 0,
         toolsOf({"btnInstScan", "btnOpen", "|", "btnDelPage", "btnSaveAs", "btnPrint", "btnSelScaner", "|", "btnView",
                  "btnRotateLeft", "btnRotateRight", "btnReLean", "|", "btnPrevPage", "txtPageNumber", "btnNextPage",
                  "|", "cboZoom", "btnzoomin", "btnzoomout", "btnPrintCurPage", "btnSaveState"})}};
    bands.insert(bands.end(), kDropDowns.begin(), kDropDowns.end());
    // This bar's scan tools carry their captions: the scan tool its tooltip, the
    // append tool its own.
    bands[0].tools[0].caption = "扫描";
    bands[1].tools[0].caption = "追加扫描";
    return bands;
}

// Geometry in twips, as designed: the toolbar along the control's own top edge,
// strip and page view without a splitter between them.
const ViewerOptions kOptions{.surfaceName = "KtOCRMinCtl",
                             .libraryName = "KtOCRMin",
                             .picToolBar = {0, 30, 8535, 7695},
                             .toolbar = {0, -30, 8415, 375},
                             .strip = {0, 360, 2445, 7260},
                             .view = {2520, 360, 5910, 7260},
                             .label = {630, 1860, 5595, 960},
                             .splitter = false,
                             .zoomToolsFollowPage = false,
                             .disableDuringCommand = false,
                             .rotationUpdatesBackup = false,
                             .pageDisplayLabel = "EnablePageAndDisplay",
                             .zoomChoiceNeedsEntry = true,
                             .looseTools = toolsOf({"Help", "btnTextOCR", "btnResFrm"})};

/// Tools of the main band that are hidden and disabled from creation on.
const std::vector<const char*> kHiddenTools = {"btnInstScan", "btnOpen", "btnDelPage", "btnSelScaner", "btnReLean"};
/// Tools that InitData hides at permission level 1 and below.
const std::vector<const char*> kViewOnlyHidden = {"btnInstScan", "btnOpen", "btnDelPage", "btnSelScaner",
                                                  "btnTextOCR"};

std::string str(const Variant& v) { return CStr(v); }

/// Text converted to the nearest 16-bit integer (ties to even), or nothing.
std::optional<std::int16_t> toInt16(const Variant& v) {
    try {
        return CInt(v);
    } catch (const ComError&) {
        return std::nullopt;
    }
}

/// A field of the state file without blanks and line end around it.
std::string stateField(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

/// Runs one statement of a routine that goes on after a failing one. A box that a
/// script left unanswered is the script's error and goes on to it.
template <class F>
void resumeNext(F&& statement) {
    try {
        statement();
    } catch (const forms::FormsError&) {
        throw;
    } catch (const std::exception&) {
    }
}

}  // namespace

// --- member table ---------------------------------------------------------------------------

// The type library lists printTiff and ShowViewMode right after xmlEditOnlyField;
// the dispatch ids follow the interface's own table, where they come after
// DisplayError.
const TypeInfo& KtOCRMinCtl::info() {
    using C = KtOCRMinCtl;
    static const TypeInfo t =
        withSettingMembers(Members<C>("_KtOCRMinCtl", kIidKtOCRMinCtl), &moduleSettings, "Right")
            .olderIids({kIidKtOCRMinCtlV1, kIidKtOCRMinCtlV2, kIidKtOCRMinCtlV3})
            .help("KtOCRMin")
            .sub("printTiff", 16, {}, [](C& s, Args) { s.btnPrint_Click(); })
            .sub("ShowViewMode", 17, {ref("intModel", VT_I2)}, [](C& s, Args a) { s.ShowViewMode(a[0].i2()); })
            .sub("InitData", 5, {}, [](C& s, Args) { s.InitData(); })
            .sub("SendEvent", 6, {ref("xmlResult", VT_DISPATCH), ref("txtResult", VT_BSTR)}, [](C&, Args) {})
            .sub("WaitingReg", 7, {}, [](C&, Args) {})
            .sub("CompleteReg", 8, {}, [](C&, Args) {})
            .sub("MsgboxRegErr", 9, {ref("strErr", VT_BSTR)}, [](C& s, Args a) { s.MsgboxRegErr(str(a[0])); })
            .sub("SendHideEvent", 10, {}, [](C&, Args) {})
            .sub("onfrmResultHide", 11, {}, [](C&, Args) {})
            .sub("onCompleteReo", 12, {}, [](C&, Args) {})
            .get("HaveResult", 13, VT_BOOL, [](C&) { return Variant(false); })
            .sub("ShowResult", 14, {}, [](C&, Args) {})
            .sub("DisplayError", 15, {ref("strName", VT_BSTR)},
                 [](C& s, Args a) { s.ViewerCore::DisplayError(str(a[0]), ""); })
            .prop("CurrZoom", 18, VT_VARIANT, [](C& s) { return s.currZoom(); },
                  [](C& s, Variant& v) { s.setCurrZoom(v); })
            .sub("SaveStateToFile", 19, {ref("strFname", VT_BSTR)}, [](C& s, Args a) { s.SaveStateToFile(str(a[0])); })
            .sub("GetStateFromFile", 20, {ref("strFname", VT_BSTR)},
                 [](C& s, Args a) { s.GetStateFromFile(str(a[0])); })
            .events("__KtOCRMinCtl", kIidKtOCRMinCtlEvents,
                    {{"OnSendResult", kEvOnSendResult, {ref("xmlFieldResult", VT_BSTR), ref("strTextResult", VT_BSTR)}},
                     {"MsgboxEvent", kEvMsgboxEvent, {ref("boxType", VT_I4), ref("boxMessage", VT_BSTR)}},
                     {"ShowResultWindow", kEvShowResultWindow, {}},
                     {"HideResultWindow", kEvHideResultWindow, {}}})
            .build();
    return t;
}

// --- shell ------------------------------------------------------------------------------------

KtOCRMinCtl::KtOCRMinCtl() : ViewerCore(moduleSettings(), kOptions, ktOcrMinBands()) {
    for (const char* k : kHiddenTools) hideTool(k);
    setToolEnabled("cboZoom", false);
    // The field menu keeps its placeholder and is never shown; the hidden image
    // edit control stays unused; a drag on the page view only loses its selection.
    GetStateFromFile(kStateFile);
}

void KtOCRMinCtl::MsgboxRegErr(const std::string& text) { ShowMsgBox(text, forms::MsgBoxStyle::Critical, "识别"); }

// --- loading -----------------------------------------------------------------------------------

void KtOCRMinCtl::InitData() {
    trap("InitData", [&] {
        const ModuleSettings& s = settings();
        if (s.ocrFile.empty() && s.right < 2) {
            lblLoading().setCaption("无扫描件原件！");
            return;
        }
        toolbarSite().setVisible(true);
        if (s.right <= 1)
            for (const char* k : kViewOnlyHidden) hideTool(k);
        showViews();
        if (!s.ocrFile.empty()) {
            // Shown from the working path itself: no backup copy, no page records.
            openWorkingDocument();
            setCurrentPage(1);
            EnablePageDisplay(1, true);
        } else {
            EnablePageDisplay(0, false);
        }
        ShowViewMode(viewMode());
    });
}

// --- zoom ------------------------------------------------------------------------------------------

void KtOCRMinCtl::btnzoomin_Click() {
    const float z = CSng(getById(imgView(), view::kZoom)) * 2;
    if (z >= 6554) {
        ShowMsgBox("超出最高范围，不能再放大！", forms::MsgBoxStyle::OkOnly);
        return;
    }
    putById(imgView(), view::kZoom, Variant(z));
    setCurrZoom(Variant(z));
    callById(imgView(), view::kRefresh);
}

void KtOCRMinCtl::btnzoomout_Click() {
    const float z = CSng(getById(imgView(), view::kZoom)) / 2;
    if (z < 2) {
        ShowMsgBox("超出最低范围，不能再缩小！", forms::MsgBoxStyle::OkOnly);
        return;
    }
    putById(imgView(), view::kZoom, Variant(z));
    callById(imgView(), view::kRefresh);
    setCurrZoom(Variant(z));
}

Variant KtOCRMinCtl::currZoom() {
    try {
        const std::string s = Replace(Trim(toolText("cboZoom")), "%", "");
        if (std::optional<std::int16_t> n = toInt16(Variant(s))) return Variant(*n);
    } catch (const std::exception&) {
    }
    return {};
}

void KtOCRMinCtl::setCurrZoom(const Variant& v) {
    const std::int16_t n = toInt16(v).value_or(0);
    // The zoom box follows the page view: a value that is no number, or a zoom the
    // view refuses (0 or below), leaves both as they were.
    bool zoomed = false;
    if (n > 0) resumeNext([&] {
            putById(imgView(), view::kZoom, Variant(static_cast<float>(n)));
            zoomed = true;
        });
    resumeNext([&] { callById(imgView(), view::kDisplay); });
    if (zoomed) resumeNext([&] { setToolText("cboZoom", std::to_string(n) + "%"); });
}

// --- commands ---------------------------------------------------------------------------------------

void KtOCRMinCtl::runCommand(const std::string& key) {
    if (key == "btnSaveState") {
        SaveStateToFile(kStateFile);
    } else if (key == "btnResFrm") {
    } else if (key == "btnTextOCR") {
        // Recognition is not part of this control: the command only saves held changes.
        trap("btnTextOCR_Click", [&] { saveHeldChanges(); });
    } else {
        // Save as, the two print tools and the rotations (held by the page view,
        // without backup copy or event).
        ViewerCore::runCommand(key);
    }
}

// --- view state ----------------------------------------------------------------------------------------

void KtOCRMinCtl::SaveStateToFile(const std::string& fileName) {
    std::string text;
    resumeNext([&] { text = std::to_string(viewMode()) + "," + zoomText(CSng(getById(imgView(), view::kZoom))); });
    resumeNext([&] { TextFiles().write(fileName, text); });
}

void KtOCRMinCtl::GetStateFromFile(const std::string& fileName) {
    std::string text = "   ";
    resumeNext([&] { TextFiles().read(fileName, text); });
    const std::vector<std::string> fields = Split(text, ",");
    if (fields.size() < 2) return;
    resumeNext([&] {
        if (std::optional<std::int16_t> z = toInt16(Variant(stateField(fields[1])))) setCurrZoom(Variant(*z));
    });
    resumeNext([&] {
        if (std::optional<std::int16_t> m = toInt16(Variant(stateField(fields[0])))) setViewMode(*m);
    });
}

}  // namespace kt::viewctl
