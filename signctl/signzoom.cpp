/*
 * Shows the signing surface enlarged in a modal form, working on the control's own SignStore. The
 * constructor gives the view its own copy of the pen tools and connects resizing, focus and keys.
 * run() shows the form, and copyBack returns the tools when it ends. Closing only hides the form;
 * the destructor unloads it.
 */
#include "signzoom.h"

#include <cmath>

#include "platform/forms/application.h"
#include "platform/forms/error.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"
#include "platform/forms/usercontrol.h"

namespace kt::signctl {

CSignZoomDlg::CSignZoomDlg(SurfaceOwner& control, kt::forms::UserControl& controlView, SignStore& store,
                           PenTools& controlTools, int cx, int cy)
    : m_control(control), m_controlView(controlView), m_controlTools(controlTools), m_cx(cx), m_cy(cy),
      m_form(kt::forms::Form::create("frmSignZoom")),
      m_zoom(kt::forms::UserControl::create("zoom", kt::forms::ScaleMode::Pixels)) {
    m_tools.copyFrom(controlTools);
    m_tools.bigEraser = true;  // the zoom window starts with the big eraser
    m_form->setCaption("放大显示");
    m_form->setScaleMode(kt::forms::ScaleMode::Pixels);
    m_form->setBorderStyle(kt::forms::BorderStyle::Sizable);
    m_form->setMinButton(true);
    m_form->setMaxButton(true);
    m_form->setControlBox(false);  // no Close: the view's double click closes
    m_form->setKeyPreview(true);
    m_form->setLibraryName(controlView.libraryName());
    m_form->adopt(m_zoom);
    m_zoom->setLibraryName(controlView.libraryName());
    // SurfaceOwner is a private base, so the conversion has to happen inside the class;
    // make_unique could not do it.
    SurfaceOwner& owner = *this;
    m_view = std::make_unique<SignSurface>(SurfaceKind::Zoom, *m_zoom, store, m_tools, owner);
    m_view->setControlSize(cx, cy);
    m_form->onResize.connect([this] { layout(); });
    m_form->onActivate.connect([this] {
        try {
            m_zoom->setFocus();
        } catch (const kt::forms::FormsError&) {
            // Not shown yet: the first mouse move takes the focus.
        }
    });
    m_form->onKeyDown.connect([this](kt::forms::KeyEvent& e) {
        if (e.keyCode == kt::forms::KeyCode::Escape || e.keyCode == kt::forms::KeyCode::Return) {
            e.keyCode = 0;
            m_form->hide();
        }
    });
    const float tx = kt::forms::app().screen().twipsPerPixelX(), ty = kt::forms::app().screen().twipsPerPixelY();
    m_form->move(0, 0, kWidth * tx, kHeight * ty);
    layout();
}

CSignZoomDlg::~CSignZoomDlg() {
    // The view was built on m_zoom, so it goes first, while that control and the form still exist.
    m_view.reset();
    if (m_form->isLoaded()) m_form->unload();
}

kt::forms::Rect CSignZoomDlg::viewRect(int w, int h, int cx, int cy) {
    if (w <= 0 || h <= 0 || cx <= 0 || cy <= 0) return kt::forms::Rect{0, 0, std::max(w, 0), std::max(h, 0)};
    const double a = double(cx) / double(cy);
    // In 800 x 600 a 400 x 200 control has a = 2, more than 1.33, so the width is filled: {0, 100,
    // 800, 400}. A 400 x 400 control has a = 1 and fills the height: {100, 0, 600, 600}.
    if (double(w) / double(h) >= a) {
        const int vw = int(std::trunc(h * a));
        return kt::forms::Rect{(w - vw) / 2, 0, vw, h};
    }
    const int vh = int(std::trunc(w / a));
    return kt::forms::Rect{0, (h - vh) / 2, w, vh};
}

void CSignZoomDlg::layout() {
    const kt::forms::Size s = m_form->sizePixels();
    const kt::forms::Rect r = viewRect(s.width, s.height, m_cx, m_cy);
    m_zoom->setVisible(false);
    m_zoom->move(float(r.left), float(r.top), float(r.width), float(r.height));
    m_zoom->setVisible(true);
    m_view->repaint();
}

void CSignZoomDlg::surfaceDoubleClicked() { m_form->hide(); }

void CSignZoomDlg::run() {
    // A destructor does the copying so that it also happens when load or show throws.
    struct CopyBack {
        CSignZoomDlg& dlg;
        ~CopyBack() { dlg.copyBack(); }
    } copyBackWhenClosed{*this};
    m_form->load();
    m_view->updateCursor();
    m_form->show(kt::forms::ShowMode::Modal, &m_controlView);
}

void CSignZoomDlg::copyBack() {
    m_view->hideToolBar();
    // Kept aside because copyFrom would bring over the zoom window's own eraser setting.
    const bool bigEraser = m_controlTools.bigEraser;
    m_controlTools.copyFrom(m_tools);
    m_controlTools.bigEraser = bigEraser;
}

}  // namespace kt::signctl
