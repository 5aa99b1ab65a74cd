// KtOCRMinCtl: the compact viewer of KtOCRMin.ocx.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/dispatch.h"
#include "platform/forms/controlsurface.h"
#include "scancore/viewercore.h"

namespace kt::viewctl {

/// Where the viewer keeps its view state unless the host names another file.
inline constexpr const char* kStateFile = "C:\\OCRParm.p";

/// The control object: `_KtOCRMinCtl` (and three earlier interface ids), the
/// events of `__KtOCRMinCtl`, and a twips-measured surface that a host places in
/// its form. It is the viewing core (scancore::ViewerCore) without recognition,
/// splitter, error log and the commands that change a document, with zoom tools
/// that keep the zoom box in step, printing of the current page, rotation without
/// a backup copy or event, and a view state (view mode and zoom) kept in a file
/// through KtFileAccess.
///
/// Procedures that trap errors report them through DisplayError (message box
/// "错误" only) and return normally; CurrZoom and the view state file ignore
/// every failure.
class KtOCRMinCtl : public Dispatch, public forms::ControlSurface, public scancore::ViewerCore {
public:
    enum Event : DispId {
        kEvOnSendResult = 1,
        kEvMsgboxEvent = 2,
        kEvShowResultWindow = 3,
        kEvHideResultWindow = 4,
    };

    /// Reads the view state from kStateFile.
    KtOCRMinCtl();

    static const TypeInfo& info();
    const TypeInfo& typeInfo() const override { return info(); }
    std::shared_ptr<forms::UserControl> userControl() override { return surface(); }

    // --- host interface ---------------------------------------------------------------
    /// Shows page 1 of the document named by the settings (from the working path
    /// itself) and configures the toolbar by permission level. Label "InitData".
    void InitData();
    void MsgboxRegErr(const std::string& text);
    /// The zoom box's text as a whole percent; Empty when it holds no number.
    Variant currZoom();
    /// Zoom, page display and zoom box, each step run whatever the one before did;
    /// nothing is reported.
    void setCurrZoom(const Variant& v);
    /// Writes "mode,zoom" and a line end to `fileName`; never reports an error.
    void SaveStateToFile(const std::string& fileName);
    /// Reads "mode,zoom" from `fileName` and applies it (the zoom at once, the view
    /// mode at the next layout); never reports an error.
    void GetStateFromFile(const std::string& fileName);

    // --- commands -------------------------------------------------------------------------
    void btnzoomin_Click() override;
    void btnzoomout_Click() override;

protected:
    void runCommand(const std::string& key) override;
};

/// The settings of KtOCRMin shared by every compact viewer on the calling thread
/// (not those of KtOCR).
inline scancore::ModuleSettings& moduleSettings() { return scancore::librarySettings<KtOCRMinCtl>(); }

}  // namespace kt::viewctl
