// frmResult: the result window of KtOCRCtl (caption "识别结果").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/dispatch.h"

namespace kt::forms {
class Control;
class Form;
class TextBox;
class CommandButton;
class Label;
class Site;
}  // namespace kt::forms

namespace kt::recognition {

/// The result window of one KtOCRCtl: the field grid `msfField` on tab 0 ("表头属性")
/// and the body-text pages of whole-page recognition on tab 1 ("正文") of the tab
/// control `stbResult`, the cell editor `txtEditValue`, and the submission button.
///
/// The control creates one in InitData, loads it and sets Parent; from then on the
/// window calls the control back late bound through Parent by member name
/// (WaitingReg, CompleteReg, MsgboxRegErr, onCompleteReo, onfrmResultHide,
/// SendHideEvent, SendEvent).
///
/// Every public member and handler traps its own errors and reports them through
/// DisplayError (a message box "错误" owned by the window) under its label; nothing
/// is thrown to the caller, so a host never sees an error from the window.
class FrmResult {
public:
    FrmResult();
    ~FrmResult();
    FrmResult(const FrmResult&) = delete;
    FrmResult& operator=(const FrmResult&) = delete;

    /// The window itself (created unloaded; loading raises Form_Load).
    forms::Form& form() const { return *m_form; }
    const std::shared_ptr<forms::Form>& formPtr() const { return m_form; }
    /// Loads the window when it is not loaded yet (Form_Load runs once per load).
    void load();
    bool isLoaded() const;

    /// The owning control, called back by member name.
    const Ref<Dispatch>& Parent() const { return m_parent; }
    void setParent(Ref<Dispatch> parent) { m_parent = std::move(parent); }
    /// The window engine (FujitsuTWI.JOcrCtrl.1 placed as "myctl"), null when none.
    const Ref<Dispatch>& KtTextOCR() const { return m_engine; }
    void setKtTextOCR(Ref<Dispatch> engine) { m_engine = std::move(engine); }

    // --- called by the control ----------------------------------------------------------
    /// Fills the grid from a node list of `prop` elements. Label "InitDataTomsfField".
    void InitDataTomsfField(const Ref<Dispatch>& objPropList);
    /// Puts a field-menu result into the row named `strPropName` and checks it.
    /// Label "SetDataIntomsfField".
    void SetDataIntomsfField(const std::string& strPropName, const std::string& strPropValue);
    /// Shows or hides tab `intPage`. Label "SetTabVisible".
    void SetTabVisible(std::int16_t intPage, bool blnDisplay);
    /// Whole-page recognition of the working document into the window engine.
    /// Label "ShowTextOCRResult".
    void ShowTextOCRResult();
    /// Shows the window modally, owned by `owner` (the control's surface); returns
    /// when it is hidden.
    void showModal(forms::Control* owner);
    void hide();
    /// Unloads the window (the control terminating): the engine is removed and the
    /// page bitmaps deleted.
    void unload();
    /// The window's error report: a message box "错误", style 16, label and the
    /// description of the error being reported.
    void DisplayError(const std::string& label, const std::string& description);

    // --- state the control and tests read ---------------------------------------------
    std::int16_t currentTextPage() const { return m_currentPage; }
    /// The page-image list of the last run: entry 0 and N + 1 empty.
    const std::vector<std::string>& pageImages() const { return m_pageImages; }
    bool textSubmitted() const { return m_textSubmitted; }
    bool gridLoading() const { return m_gridLoading; }
    /// The result document of the last submission, null when none.
    const Ref<Dispatch>& resultDocument() const { return m_resultDoc; }
    /// The grid and tab components (dispatch), for the control and tests.
    Ref<Dispatch> grid() const;
    Ref<Dispatch> tabs() const;

private:
    struct Impl;
    std::shared_ptr<forms::Form> m_form;
    std::unique_ptr<Impl> m_impl;
    Ref<Dispatch> m_parent;
    Ref<Dispatch> m_engine;
    Ref<Dispatch> m_resultDoc;
    std::vector<std::string> m_pageImages;
    std::vector<std::string> m_pageTexts;
    std::int16_t m_currentPage = 0;
    bool m_toolTip = false;
    bool m_textSubmitted = false;
    bool m_gridLoading = false;
};

}  // namespace kt::recognition
