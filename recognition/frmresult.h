// frmResult: the result window of KtOCRCtl (caption "识别结果").
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/dispatch.h"

namespace kt::forms {
class CommandButton;
class Container;
class Control;
class Form;
class Label;
class Site;
class TextBox;
struct KeyEvent;
struct MouseEvent;
}  // namespace kt::forms

namespace kt::scancore {
struct ModuleSettings;
class EventSink;
}  // namespace kt::scancore

namespace kt::recognition {

/// The result window of one KtOCRCtl: the tab control `stbResult` with the field
/// grid `msfField` on tab 0 ("表头属性") and the body-text pages of whole-page
/// recognition on tab 1 ("正文", the window engine "myctl" with `cmdPrev`, `txtPage`,
/// `cmdNext`), the cell editor `txtEditValue`, and the buttons `cmdSend` and
/// `cmdClose`.
///
/// The control creates one in InitData (unloaded; the first use of its controls
/// loads it and runs Form_Load), sets Parent, and owns it until it terminates. The
/// window calls the control back late bound through Parent by member name
/// (WaitingReg, CompleteReg, MsgboxRegErr, onCompleteReo, onfrmResultHide,
/// SendHideEvent, SendEvent). It reads the temporary folder and the field
/// definitions from the control's settings, at the moment it needs them.
///
/// Every public member and handler traps its own errors and reports them through
/// DisplayError (a message box "错误" owned by the window) under its label and
/// returns normally, except that a message box left unanswered by a headless script
/// (forms::FormsError) passes through, as it does for the control.
class FrmResult {
public:
    explicit FrmResult(scancore::ModuleSettings& settings);
    ~FrmResult();
    FrmResult(const FrmResult&) = delete;
    FrmResult& operator=(const FrmResult&) = delete;

    /// The window itself.
    forms::Form& form() const { return *m_form; }
    /// Loads the window when it is not loaded yet (raising Form_Load).
    void load();
    /// True while one of the window's members or handlers runs, so a caller that
    /// replaces the window from inside it (a host handler of OnSendResult calling
    /// InitData) knows it must not destroy it yet.
    bool busy() const { return m_depth > 0; }
    bool isLoaded() const;

    /// The owning control (not owned here: the control owns the window).
    Dispatch* Parent() const { return m_parent; }
    void setParent(Dispatch* parent) { m_parent = parent; }
    /// The window engine (FujitsuTWI.JOcrCtrl.1 placed as "myctl"), null when none.
    const Ref<Dispatch>& KtTextOCR() const { return m_engine; }

    // --- called by the control ----------------------------------------------------------
    /// Fills the grid from a node list of `prop` elements. Label "InitDataTomsfField".
    void InitDataTomsfField(const Ref<Dispatch>& objPropList);
    /// Puts a field-menu result into the first row named `strPropName` and checks it;
    /// a name not in the grid changes nothing and is reported. Label
    /// "SetDataIntomsfField".
    void SetDataIntomsfField(const std::string& strPropName, const std::string& strPropValue);
    /// Shows or hides tab `intPage`. Label "SetTabVisible".
    void SetTabVisible(std::int16_t intPage, bool blnDisplay);
    /// Whole-page recognition of the working document into the window engine, behind
    /// the control's progress strip. Label "ShowTextOCRResult".
    void ShowTextOCRResult();
    /// Shows the window modally, owned by `owner`'s window; returns when it is hidden.
    /// Throws what Form::show throws (headless: nothing queued for the window).
    void showModal(forms::Control* owner);
    /// Unloads the window (the control terminating): the engine is removed and the
    /// page bitmaps are deleted.
    void unload();
    /// The window's error report: a message box "错误", style 16, owned by the window,
    /// with the label and the description of the error being reported.
    void DisplayError(const std::string& label, const std::string& description);

    // --- state the control and tests read ---------------------------------------------
    /// The page shown on the body-text tab; 0 before any whole-page recognition.
    std::int16_t currentTextPage() const { return m_currentPage; }
    /// The page-image list of the last run: N + 2 entries, 0 and N + 1 empty.
    const std::vector<std::string>& pageImages() const { return m_pageImages; }
    bool textSubmitted() const { return m_textSubmitted; }
    bool gridLoading() const { return m_gridLoading; }
    /// The result document of the last submission, null when none.
    const Ref<Dispatch>& resultDocument() const { return m_resultDoc; }
    /// The grid and tab components.
    Dispatch& grid() const { return *m_grid; }
    Dispatch& tabs() const { return *m_tab; }
    /// The tab control's surface: the naming scope of every control on its pages
    /// ("msfField", "txtEditValue", "txtPage", "myctl", …).
    forms::Container& tabSurface() const;

private:
    void buildControls();
    forms::Container& tabPage(int index);
    void connectEvents();

    // Loading, the engine, the grid.
    void Form_Load();
    bool PlaceTextEngine();
    void RemoveTextEngine();
    void InitTitle();
    // Whole-page recognition.
    void RecognizePage();
    void DeletePageImages();
    Variant pagePicture(int page) const;
    void showTextPage(std::int16_t page);
    /// "current text page/page count" for the page box.
    std::string pageOfCount() const;
    // Editing and validation.
    void CheckValue(std::int32_t row);
    bool CheckDateValue(const std::string& value);
    bool CheckValueisRight();
    bool checkValueEqualOld();
    void AddEditBox();
    void commitEdit(bool leavingCell);
    void msfField_DblClick();
    void msfField_GotFocus();
    void msfField_LeaveCell();
    void msfField_MouseMove(int button, float x, float y);
    void txtEditValue_KeyDown(forms::KeyEvent& e);
    void txtEditValue_KeyPress(int& keyAscii);
    void txtEditValue_LostFocus();
    // Submission.
    void cmdSend_Click();
    bool getTextResult();
    bool getPropResult();
    void GetFieldResultXml();
    // Hiding, the body-text tab.
    void cmdClose_Click();
    void hideToParent();
    void Form_QueryUnload(bool& cancel, int unloadMode);
    void Form_Unload();
    void cmdNext_Click();
    void cmdPrev_Click();
    void txtPage_GotFocus();
    void txtPage_KeyPress(int& keyAscii);
    void txtPage_LostFocus();
    void stbResult_Click();
    void stbResult_GotFocus();

    bool tabVisible(int index);
    std::string tempPath(const std::string& name) const;
    /// Runs `body`, reporting an error under `label`; returns whether it ran through.
    bool trap(const std::string& label, const std::function<void()>& body);
    Dispatch& engine() const;

    scancore::ModuleSettings& m_settings;
    std::shared_ptr<forms::Form> m_form;
    Ref<Dispatch> m_tab, m_grid, m_imgsaveas, m_ImgGetTempName;
    forms::Container* m_textPage = nullptr;  // the body-text tab's page
    forms::Label* m_lblTip = nullptr;
    forms::CommandButton* m_cmdPrev = nullptr;
    forms::CommandButton* m_cmdNext = nullptr;
    forms::CommandButton* m_cmdSend = nullptr;
    forms::CommandButton* m_cmdClose = nullptr;
    forms::TextBox* m_txtPage = nullptr;
    forms::TextBox* m_txtEditValue = nullptr;
    std::vector<Ref<scancore::EventSink>> m_sinks;

    Dispatch* m_parent = nullptr;
    Ref<Dispatch> m_engine;
    Ref<Dispatch> m_resultDoc;
    std::vector<std::string> m_pageImages;
    std::vector<std::string> m_pageTexts;
    std::int16_t m_currentPage = 0;
    bool m_toolTip = false;
    bool m_textSubmitted = false;
    int m_depth = 0;  // members and handlers running (trap)
    bool m_gridLoading = false;
};

}  // namespace kt::recognition
