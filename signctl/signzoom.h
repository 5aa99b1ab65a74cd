// CSignZoomDlg and CSignZoom: the enlarged signing window.
#pragma once

#include <memory>
#include <string>

#include "signsurface.h"

namespace kt::forms {
class Form;
class UserControl;
}  // namespace kt::forms

namespace kt::signctl {

/// The modal window "放大显示": a view (CSignZoom, the surface named "zoom") that keeps
/// the control's proportions inside an 800 x 600 client area, working on the
/// control's own strokes, seals and signer records. Strokes drawn in the view are
/// stored in the view's frame; seals placed there in the control's. Events reach the
/// host through the control. A double click in the view, Esc or Enter close it.
///
/// run() shows it modally and, when it closes (also when the headless backend ends
/// it with an error, which then passes on), copies the pen colour and width, the seal
/// picture and type, the placing box, the seal-placed flag and the tool mode back to
/// `controlTools`; the big-eraser flag stays the control's.
class CSignZoomDlg : private SurfaceOwner {
public:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 600;

    /// `control` answers the properties and fires the events; `controlView` is the
    /// control's window (the dialog's owner), cx x cy its client size.
    CSignZoomDlg(SurfaceOwner& control, kt::forms::UserControl& controlView, SignStore& store,
                 PenTools& controlTools, int cx, int cy);
    ~CSignZoomDlg() override;

    void run();

    kt::forms::Form& form() { return *m_form; }
    SignSurface& view() { return *m_view; }
    /// The view's rectangle in the dialog for a client of w x h and a control of
    /// cx x cy: as wide as possible at the control's proportions, centred.
    static kt::forms::Rect viewRect(int w, int h, int cx, int cy);

private:
    bool locked() const override { return false; }
    std::int32_t entryId() const override { return m_control.entryId(); }
    std::int32_t sealEntryId() const override { return m_control.sealEntryId(); }
    const std::string& displayName() const override { return m_control.displayName(); }
    std::uint32_t backColor() const override { return m_control.backColor(); }
    bool bSeal() const override { return m_control.bSeal(); }
    bool bJava() const override { return m_control.bJava(); }
    std::int32_t workItemId() const override { return m_control.workItemId(); }
    void fireChange() override { m_control.fireChange(); }
    std::string askHostForSealFile() override { return m_control.askHostForSealFile(); }
    void surfaceDoubleClicked() override;
    void layout();
    void copyBack();

    SurfaceOwner& m_control;
    kt::forms::UserControl& m_controlView;
    PenTools& m_controlTools;
    PenTools m_tools;
    int m_cx;
    int m_cy;
    std::shared_ptr<kt::forms::Form> m_form;
    std::shared_ptr<kt::forms::UserControl> m_zoom;
    std::unique_ptr<SignSurface> m_view;
};

}  // namespace kt::signctl
