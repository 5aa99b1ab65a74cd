// UCOffice, the control of ktJavaBody: an office document frame that fills the
// control, and a thin layer of calls forwarded to it by dispatch id.
#pragma once

#include <memory>

#include "common/dispatch.h"
#include "platform/forms/controlsurface.h"

namespace kt::forms {
class Control;
class UserControl;
}  // namespace kt::forms

namespace kt::officectl {

/// dsoShowDialogType, dsoFileCommandType and dsoBorderStyle of the type library.
enum dsoShowDialogType { dsoDialogNew = 0, dsoDialogOpen, dsoDialogSave, dsoDialogSaveCopy, dsoDialogPrint,
                         dsoDialogPageSetup, dsoDialogProperties };
enum dsoFileCommandType { dsoFileNew = 0, dsoFileOpen, dsoFileClose, dsoFileSave, dsoFileSaveAs, dsoFilePrint,
                          dsoFilePageSetup, dsoFileProperties };
enum dsoBorderStyle { dsoBorderNone = 0, dsoBorderFlat, dsoBorder3D, dsoBorder3DThin };

/// The control. Creation makes the frame DSOFramer.FramerControl (by its ProgID,
/// failures ignored, as every creation and resize step). Apart from those, nothing
/// is trapped: a frame error reaches the caller as the frame's ComError, and the
/// remembered active document stays as it was.
class UCOffice : public kt::Dispatch, public kt::forms::ControlSurface {
public:
    UCOffice();
    ~UCOffice() override;
    static const kt::TypeInfo& info();
    const kt::TypeInfo& typeInfo() const override { return info(); }
    std::shared_ptr<kt::forms::UserControl> userControl() override { return m_surface; }

    /// The frame (nullptr when it could not be created).
    kt::Dispatch* frmCtrol() const { return m_frame.get(); }
    /// Its surface inside the control.
    kt::forms::Control* frmCtrolSurface() const { return m_frameSurface.get(); }

    void CreateNew(kt::Variant& progId);
    void OpenWord(kt::Variant& document, kt::Variant& readw);
    void PrintOut(kt::Variant& promptToSelectPrinter);
    void SetFocus();
    void ShowDialog(kt::Variant& dlgType);
    void CloseWrd();
    void Save();
    void Activate();
    kt::Variant ActiveDocument() const;
    bool Toolbars();
    void setToolbars(kt::Variant& value);
    bool EnableFileCommand(kt::Variant& item);
    void setEnableFileCommand(kt::Variant& item, kt::Variant& value);
    bool Menubar();
    void setMenubar(kt::Variant& value);

private:
    kt::Dispatch& frame() const;
    void resize();
    template <class F>
    void placeFrame(F step);

    std::shared_ptr<kt::forms::UserControl> m_surface;
    kt::Ref<kt::Dispatch> m_frame;
    std::shared_ptr<kt::forms::Control> m_frameSurface;
    kt::Ref<kt::Dispatch> m_activeDocument;
    std::uint64_t m_resizeId = 0;
};

}  // namespace kt::officectl
