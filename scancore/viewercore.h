// ViewerCore: the viewing core shared by the scan-and-recognise control and the
// compact viewer.
//
// Contents:
//   ModuleSettings, ViewerOptions   what the controls give and what differs between them
//   ToolDef, BandDef                the toolbar's bands and tools
//   ViewerCore                      the surface with its child components, layout and
//                                   view modes, page display and navigation, zoom, the
//                                   toolbar with its routing, the error report, the wheel
//                                   hook; save as, printing, rotation, the page view's
//                                   drags and close notification (editing.cpp)
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/dispatch.h"
#include "latebound.h"
#include "platform/forms/geometry.h"

namespace kt::forms {
class Control;
class Form;
class Label;
class PictureBox;
class Site;
class UserControl;
}  // namespace kt::forms

namespace kt::scancore {

/// Settings given through the control's properties. One copy is shared by every
/// instance of a library on its thread (the library owns it); they take effect at
/// the next InitData and in every command that builds the working path.
struct ModuleSettings {
    std::string ocrFile;     // document name inside the temporary folder
    std::string tempFolder;  // without a trailing separator
    std::int16_t right = 0;  // permission level
    Ref<Dispatch> fieldDefinitions;
};

/// What differs between the controls built on the core.
struct ViewerOptions {
    std::string surfaceName;   // "KtOCRCtl"
    std::string libraryName;   // caption of boxes without one: "KtOCR"
    forms::RectF picToolBar;   // design geometry, twips
    forms::RectF strip;
    forms::RectF view;
    forms::RectF label;
    bool splitter = true;              // the strip and the page view are split by cmdbar
    bool zoomToolsFollowPage = true;   // zoom tools and btnPrintCurPage follow the page
    bool disableDuringCommand = true;  // picToolBar is disabled while a tool's command runs
    /// A 90° rotation renews that page of the backup copy and reports the change
    /// (documentChanged); without it the turn is only held by the page view.
    bool rotationUpdatesBackup = true;
    std::string pageDisplayLabel = "EnablePageDisplay";
};

/// One tool of a band: key, kind (ControlType), caption, tooltip, icon, field
/// width, sub-band key.
struct ToolDef {
    const char* key;
    std::int16_t kind;
    const char* caption;
    const char* tooltip;
    const char* icon;
    std::int16_t width = 0;
    const char* subBand = "";
};
struct BandDef {
    const char* key;
    const char* caption;
    std::int16_t type;  // 0 the bar, 1 a drop-down band
    std::vector<ToolDef> tools;
};

/// Tool kinds of the toolbar (ControlType).
inline constexpr std::int16_t kButton = 0, kDropDown = 1, kTextBox = 2, kComboBox = 3, kSeparator = 4;

/// The surface of a scan control and everything that shows a document on it. It
/// drives the page view (KtImgView), its hidden sibling (KtImgTempEdit), the
/// thumbnail strip (KtImgIndex), the administration control (KtImgAdmin) and the
/// toolbar (KttbrControl) by dispatch id; their views sit in sites of this surface
/// under those names, so input simulation reaches them as "KtImgView" and so on.
///
/// Routines that trap errors report them through displayError with their label and
/// return normally; routines without a trap let errors through to their caller.
/// Creation throws ComError when a component cannot be created.
class ViewerCore {
public:
    ViewerCore(ModuleSettings& settings, ViewerOptions options, std::vector<BandDef> bands);
    virtual ~ViewerCore();
    ViewerCore(const ViewerCore&) = delete;
    ViewerCore& operator=(const ViewerCore&) = delete;

    const std::shared_ptr<forms::UserControl>& surface() const { return m_surface; }
    ModuleSettings& settings() const { return m_settings; }
    /// Temporary folder + "\" (or "/" for a POSIX folder) + name.
    std::string tempPath(const std::string& name) const;
    /// The working document's full path.
    std::string workingPath() const { return tempPath(m_settings.ocrFile); }

    // --- state --------------------------------------------------------------------
    std::int16_t currentPage() const { return m_currentPage; }
    std::int16_t viewMode() const { return m_viewMode; }
    std::int16_t mouseMode() const { return m_mouseMode; }
    std::int16_t lastScrollPosition() const { return m_lastScroll; }
    bool wheelHookInstalled() const { return m_wheelConnection != 0; }

    // --- components ----------------------------------------------------------------
    Dispatch& imgView() const { return *m_imgView; }
    Dispatch& imgTempEdit() const { return *m_imgTempEdit; }
    Dispatch& imgIndex() const { return *m_imgIndex; }
    Dispatch& imgAdmin() const { return *m_imgAdmin; }
    Dispatch& toolbar() const { return *m_toolbar; }
    forms::PictureBox& picToolBar() const { return *m_picToolBar; }
    forms::Site& toolbarSite() const { return *m_toolbarSite; }
    forms::Site& indexSite() const { return *m_indexSite; }
    forms::Site& viewSite() const { return *m_viewSite; }
    forms::PictureBox* splitter() const { return m_cmdbar; }
    forms::Label& lblLoading() const { return *m_lblLoading; }

    // --- tools ---------------------------------------------------------------------
    /// The tool of `key` (Tools collection, Item by key); ComError when there is none.
    Dispatch& tool(const std::string& key);
    void setToolEnabled(const std::string& key, bool enabled);
    void setToolVisible(const std::string& key, bool visible);
    /// Hides and disables.
    void hideTool(const std::string& key);
    bool toolEnabled(const std::string& key);
    bool toolVisible(const std::string& key);
    std::string toolText(const std::string& key);
    void setToolText(const std::string& key, const std::string& text);

    // --- layout and view modes -------------------------------------------------------
    /// The resize layout; errors end the pass silently.
    void UserControl_Resize();
    /// Lays out the panes and sets the tools for `mode`. Label "ShowViewMode".
    virtual void ShowViewMode(std::int16_t mode);
    void setViewMode(std::int16_t mode) { m_viewMode = mode; }
    void btnView_Click();
    void btnPageView_Click();
    void btnIndexView_Click();
    void btnMixView_Click();

    // --- page display and navigation ---------------------------------------------------
    /// Shows `page` (0: none) and sets the page tools; label options().pageDisplayLabel.
    void EnablePageDisplay(std::int16_t page, bool rebuildThumbnails);
    void setCurrentPage(std::int16_t page) { m_currentPage = page; }
    void resetLastScroll() { m_lastScroll = 0; }
    void btnPrevPage_Click();
    void btnNextPage_Click();
    void KtImgIndex_Click(std::int32_t page);
    void KtImgIndex_DblClick(std::int32_t page);
    void KtImgView_Scroll();
    void txtPageNumber_TextChange(int keyCode);

    // --- zoom ----------------------------------------------------------------------------
    virtual void btnzoomin_Click();
    virtual void btnzoomout_Click();
    void cboZoom_TextChange(int keyCode);

    // --- toolbar events ------------------------------------------------------------------
    void KttbrControl_Click(Dispatch& tool);
    void KttbrControl_ComboDrop(Dispatch& tool);
    void KttbrControl_ComboSelChange(Dispatch& tool);
    void KttbrControl_ToolGotFocus(Dispatch& tool);
    void KttbrControl_ToolLostFocus(Dispatch& tool);
    void KttbrControl_ToolKeyDown(Dispatch& tool, Variant& keyCode, Variant& shift);

    // --- errors and boxes ----------------------------------------------------------------
    /// The error report: box (caption "错误", style 16) with the label and the
    /// description on two lines, picToolBar enabled again, then logError.
    void DisplayError(const std::string& label, const std::string& description);
    /// A message box owned by the control; without a caption it carries the library name.
    int ShowMsgBox(const std::string& text, int style, const std::string& caption = {});
    /// Runs `body`; an error ends in DisplayError with `label`.
    void trap(const std::string& label, const std::function<void()>& body);

    /// Sets the mouse mode to 0 and the page view's drawing tool to 0.
    virtual void resetPointerTools();

    // --- saving, printing and rotation (editing.cpp) ------------------------------------
    /// The common dialog cmDlg, created on first use; ComError when it cannot be.
    Dispatch& cmDlg();
    /// Saves the document with its held changes under a name from the save dialog.
    /// Label "btnSaveAs_Click".
    void btnSaveAs_Click();
    /// Prints the pages chosen in the printer dialog; every failure ends in "打印出错".
    void btnPrint_Click();
    /// Prints the shown page on the current printer; errors are ignored, a status
    /// of the page view is shown with its code.
    void btnPrintCurPage_Click();
    /// Turns the shown page 90° (held by the page view). Labels "btnRotateLeft_Click",
    /// "btnRotateRight_Click".
    void btnRotateLeft_Click();
    void btnRotateRight_Click();
    /// Writes held changes of the page view into its file, if it has any.
    void saveHeldChanges();
    /// The page view's close notification: held changes go into the file; every
    /// error is ignored.
    void KtImgView_Close();

    // --- drags on the page view (editing.cpp) ----------------------------------------
    /// Press and release of the page view, position in twips of the view: while a
    /// page is shown the left button records the press point, and its release the
    /// release point, in display pixels of the shown page (pointer pixels plus the
    /// scroll position, halves to even), then calls viewDragged. Labels
    /// "KtImgView_MouseDown", "KtImgView_MouseUp".
    void KtImgView_MouseDown(int button, int shift, int x, int y);
    void KtImgView_MouseUp(int button, int shift, int x, int y);
    /// The press point (x1, y1) and release point (x2, y2) of the last drag.
    struct DragLine {
        std::int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    };
    const DragLine& dragLine() const { return m_drag; }

protected:
    /// File name of the backup copy in the temporary folder ("" for none).
    virtual std::string backupCopyName() const { return {}; }
    /// The working document changed (the control raises OnChange); the default does nothing.
    virtual void documentChanged() {}
    /// A left-button release on the page view with dragLine() complete. The default
    /// removes the selection rectangle a drag of more than 2 pixels each way left.
    virtual void viewDragged();
    /// The command of a tool beyond navigation, zoom and the view modes; the core's
    /// own are save as, the two print tools and the rotations, other keys do nothing.
    /// Errors a command does not trap itself go to "KttbrControl_Click".
    virtual void runCommand(const std::string& key);
    /// Writes the error report's log entry; the default writes none.
    virtual void logError(const std::string& label, const std::string& description);
    /// Mode 3's pane layout at width w.
    virtual void layoutMixed(float w);
    void setMouseMode(std::int16_t mode) { m_mouseMode = mode; }
    void setDragLine(const DragLine& line) { m_drag = line; }
    const ViewerOptions& options() const { return m_options; }
    /// Builds the bands on the toolbar, in order, through its automation members.
    void buildToolbar(const std::vector<BandDef>& bands);

private:
    void createComponents();
    void connectEvents();
    /// The page view shows in our site, not in a form of its own: its close
    /// notification comes from the form this surface is placed on.
    void watchForm();
    void installWheelHook();
    void removeWheelHook();
    void showPageNumber();
    void enableTools(const std::vector<const char*>& keys, bool enabled);
    forms::Site& placeComponent(forms::Control& parentControl, Dispatch& component, const std::string& name);
    void rotate(DispId turn, const std::string& label);

    ModuleSettings& m_settings;
    ViewerOptions m_options;
    std::shared_ptr<forms::UserControl> m_surface;
    forms::PictureBox* m_picToolBar = nullptr;
    forms::Site* m_toolbarSite = nullptr;
    forms::Site* m_indexSite = nullptr;
    forms::Site* m_viewSite = nullptr;
    forms::Site* m_tempEditSite = nullptr;
    forms::PictureBox* m_cmdbar = nullptr;
    forms::Label* m_lblLoading = nullptr;

    Ref<Dispatch> m_imgView;
    Ref<Dispatch> m_imgTempEdit;
    Ref<Dispatch> m_imgIndex;
    Ref<Dispatch> m_imgAdmin;
    Ref<Dispatch> m_toolbar;
    Ref<Dispatch> m_cmDlg;
    std::vector<Ref<EventSink>> m_sinks;
    std::map<std::string, Ref<Dispatch>> m_tools;

    std::int16_t m_currentPage = 0;
    std::int16_t m_viewMode = 0;
    std::int16_t m_lastScroll = 0;
    std::int16_t m_mouseMode = 0;
    DragLine m_drag;
    std::uint64_t m_wheelConnection = 0;
    std::uint64_t m_resizeConnection = 0;
    std::weak_ptr<forms::Form> m_watchedForm;
    // Expires with this object: a handler left on a form that outlives it checks it.
    std::shared_ptr<const int> m_alive = std::make_shared<const int>(0);
};

/// A zoom as the zoom box writes it: shortest general form, up to seven digits.
std::string zoomText(float zoom);

}  // namespace kt::scancore
