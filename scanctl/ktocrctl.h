// KtOCRCtl: the scan-and-recognise control of KtOCR.ocx.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/dispatch.h"
#include "platform/forms/controlsurface.h"
#include "recognition/recognitionhost.h"
#include "scancore/viewercore.h"

namespace kt::forms {
class Form;
struct MouseEvent;
}  // namespace kt::forms

namespace kt::recognition {
class AreaRecognition;
class FrmResult;
class TextRecognition;
}  // namespace kt::recognition

namespace kt::scanctl {

/// One page's deskew history (the published record KtImage).
struct KtImage {
    std::int16_t lPage = 0;
    double lAngel = 0;
    std::int16_t lTime = 0;
};

/// The settings of KtOCR shared by every instance on the calling thread.
scancore::ModuleSettings& moduleSettings();

/// The control object: `_KtOCRCtl` in its published order, the events of
/// `__KtOCRCtl`, and a twips-measured surface (forms::ControlSurface) that a host
/// places in its form. It is the viewing core (scancore::ViewerCore) with the
/// document loading of this control: the permission levels, the backup copy of the
/// working document and the page records.
///
/// Recognition (recognition::AreaRecognition for areas of the page with the field
/// menu, recognition::TextRecognition for the whole document, its progress and
/// export) is held by the control and reaches it through RecognitionHost.
///
/// Every procedure that traps errors reports them through DisplayError (message box
/// "错误", the log "C:\KtOCRLog.log") and returns normally: the host sees no error
/// from InitData or from a tool. Property setters validate nothing.
class KtOCRCtl : public Dispatch,
                 public forms::ControlSurface,
                 public scancore::ViewerCore,
                 private recognition::RecognitionHost {
public:
    enum Event : DispId {
        kEvAreaRecog = 1,
        kEvPreAreaRecog = 2,
        kEvOnSendResult = 3,
        kEvMsgboxEvent = 4,
        kEvShowResultWindow = 5,
        kEvHideResultWindow = 6,
        kEvOnChange = 7,
    };

    KtOCRCtl();
    ~KtOCRCtl() override;

    static const TypeInfo& info();
    const TypeInfo& typeInfo() const override { return info(); }
    std::shared_ptr<forms::UserControl> userControl() override { return surface(); }

    // --- host interface ---------------------------------------------------------------
    /// Loads the document named by the settings and configures the toolbar by
    /// permission level. Label "InitData".
    void InitData();
    /// Raises OnSendResult with the node's XML text ("" for no node) and the text,
    /// then clears the have-result flag.
    void SendEvent(const Variant& xmlResult, const std::string& txtResult);
    void SendHideEvent();
    /// The result window hid: the working surface takes input again. Errors go back
    /// to the caller.
    void onfrmResultHide();
    /// The result window made by the last InitData; null before the first.
    recognition::FrmResult* frmResult() const { return m_frmResult.get(); }
    bool haveResult() const override { return m_haveResult; }
    bool formOpen() const override { return m_formOpen; }
    void setFormOpen(bool v) { m_formOpen = v; }

    // --- document loading ----------------------------------------------------------------
    /// Copies `source` into the temporary folder under a new "~Kt….tif" name and
    /// returns that name; "" after reporting an error (label "CopyToTemp").
    std::string CopyToTemp(const std::string& source);
    /// One record per page of the page view's document. Label "initBakData".
    void initBakData();
    /// The file a deskew by `angle` starts from (see the page records); "" when the
    /// current page has no record. Label "getCurrentFile".
    std::string getCurrentFile(double angle);
    /// Deletes a file of the temporary folder; every error is ignored.
    void DelTempFile(const std::string& name);

    // --- recognition ----------------------------------------------------------------------
    recognition::AreaRecognition& areaRecognition() { return *m_area; }
    recognition::TextRecognition& textRecognition() { return *m_text; }
    /// Export of the recognised text by FileType (SaveToFile) and its four short forms.
    std::string SaveToFile(std::int16_t& fileType);

    const std::vector<KtImage>& pageRecords() const { return m_records; }
    const std::string& backupName() const { return m_backupName; }
    /// Result tabs hidden by the last InitData (0 … 2).
    int hiddenTabCount() const { return m_hiddenTabs; }
    bool splitterDragging() const { return m_dragging; }
    /// The deskew line the skew finder suggested, while it is shown.
    const std::optional<DragLine>& suggestedLine() const { return m_suggested; }

protected:
    void runCommand(const std::string& key) override;
    void logError(const std::string& label, const std::string& description) override;

    // --- scanning (scanning.cpp) ----------------------------------------------------------
    /// The scan component KtImgScan, created on first use; ComError when it cannot be.
    Dispatch& imgScan();
    /// Scans a new document when none is shown, else adds the scanned pages after
    /// the last page. Label "btnInstScan_Click".
    void btnInstScan_Click();
    /// Scans pages in before the current page. Label "btnAppScan_Click".
    void btnAppScan_Click();
    /// Scans the current page again. Label "blnReScan_Click".
    void blnReScan_Click();
    /// Scans into a new "~KT….tif" document that becomes the working document.
    /// Label "ScanNewFile".
    void ScanNewFile();
    /// The scanner selection; errors reach the caller.
    void btnSelScaner_Click();

    // --- page editing (editing.cpp) -----------------------------------------------------------
    /// Replaces the document by a copy of a TIFF file chosen in the open dialog.
    /// Label "btnOpen_Click".
    void btnOpen_Click();
    /// Deletes the current page (the document with its last page). Label "btnDelPage_Click".
    void btnDelPage_Click();
    /// Deletes page p when its thumbnail is selected. Label "DelPage"; false after
    /// a failure it has reported (the file is then as it was).
    bool DelPage(std::int16_t page);
    /// Starts a deskew: the next line drawn on the page view. The line the skew
    /// finder suggests is drawn already: Enter on the page view takes it, a line
    /// drawn replaces it. Label "btnReLean_Click".
    void btnReLean_Click();
    /// Straightens the current page along the line last drawn. Label "RotatePage".
    void RotatePage();

protected:
    std::string backupCopyName() const override { return m_backupName; }
    void documentChanged() override;
    void viewDragged() override;
    void resetPointerTools() override;

private:
    void btnTextOCR_Click();
    void btnResFrm_Click();
    /// btnResFrm follows the have-result flag. Label "SetOcrToolBtn".
    void SetOcrToolBtn();
    /// Unloads the result window and lets it go: at once, or, when the host replaces
    /// it from inside one of its own members (InitData from an OnSendResult handler),
    /// after the current event, once that member has returned.
    void retireResultWindow();
    // --- RecognitionHost -------------------------------------------------------------------
    scancore::ViewerCore& core() override { return *this; }
    Dispatch* textEngine() override;
    void SetDataIntomsfField(const std::string& name, const std::string& value) override;
    void ShowTextOCRResult() override;
    void showResultWindow() override;
    void noteResult() override;
    void firePreAreaRecog() override;
    void fireAreaRecog(const std::string& text) override;
    void fireShowResultWindow() override;
    void writeLog(const std::string& line) override;
    /// The result window; error 91 before InitData made one.
    recognition::FrmResult& resultWindow();

    /// A drag on the page view that is no deskew line: area recognition takes it from here.
    void AreaDragged();
    /// Draws the deskew line the skew finder suggests for the current page, if it
    /// finds a skew; a failure leaves only the deskew tool.
    void suggestDeskewLine();
    /// A key on the page view: Enter takes the suggested deskew line.
    void KtImgView_KeyDown(int keyCode);
    /// The hand-over of a finished deskew line to RotatePage.
    void deskewAlongLine();
    /// Runs a scan with its log lines before and after; true when it succeeded
    /// (a failure has been shown as "扫描失败！").
    bool scanBracket();
    /// A new backup copy of the working document and new page records.
    void renewBackup();
    /// Scans into the working document with a placement mode (2 after the last
    /// page, 3 before the current page), then shows the pages and reports the change.
    void scanIntoDocument(std::int32_t pageOption);

    void cmdbar_MouseDown(const forms::MouseEvent& e);
    void cmdbar_MouseMove(const forms::MouseEvent& e);
    void cmdbar_MouseUp(const forms::MouseEvent& e);

    std::vector<KtImage> m_records;
    std::string m_backupName;
    int m_hiddenTabs = 0;
    bool m_haveResult = false;
    bool m_formOpen = false;
    bool m_dragging = false;
    std::shared_ptr<forms::Form> m_frmResize;
    Ref<Dispatch> m_imgScan;
    std::optional<DragLine> m_suggested;
    Ref<scancore::EventSink> m_viewKeys;
    std::unique_ptr<recognition::FrmResult> m_frmResult;
    /// Windows replaced while they ran a member of their own; see retireResultWindow.
    std::shared_ptr<std::vector<std::unique_ptr<recognition::FrmResult>>> m_retired;
    std::unique_ptr<recognition::AreaRecognition> m_area;
    std::unique_ptr<recognition::TextRecognition> m_text;
};

}  // namespace kt::scanctl
