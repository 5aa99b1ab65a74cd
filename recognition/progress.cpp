// ProgressStrip.
#include "progress.h"

#include "common/comerror.h"
#include "platform/forms/application.h"
#include "platform/forms/label.h"
#include "platform/forms/picturebox.h"
#include "platform/forms/screen.h"
#include "platform/forms/usercontrol.h"

namespace kt::recognition {

// Shows how far a blocking recognition run has got by widening one coloured box inside another.
// The constructor builds the nest once: strip on the control's surface, caption and track in the
// strip, bar in the track, so hiding the strip hides them all. A run calls start, then advance as
// pages are done, then finish. Only finish takes the strip and the hourglass away, so a caller
// must reach it even when advance raises an error.
ProgressStrip::ProgressStrip(forms::UserControl& surface) : m_surface(surface) {
    m_contain = &surface.add<forms::PictureBox>("picContain");
    m_contain->setBoundsTwips({kLeft, kTop, kWidth, kHeight});
    m_contain->setVisible(false);
    m_text = &m_contain->add<forms::Label>("lblProgressText");
    m_text->setBoundsTwips({120, 150, 4695, 300});
    m_text->setCaption("正在进行正文识别...");
    m_text->setBackStyle(0);
    m_progress = &m_contain->add<forms::PictureBox>("picProgress");
    m_progress->setBoundsTwips({120, 600, 4695, 300});
    m_progress->setBackColor(0xFFFFFF);
    m_inner = &m_progress->add<forms::PictureBox>("picInner");
    m_inner->setBoundsTwips({0, 0, 0, 300});
    m_inner->setBorderStyle(0);
    m_inner->setBackColor(0xC08000);
}

void ProgressStrip::setCaption(const std::string& caption) { m_text->setCaption(caption); }

void ProgressStrip::setPointers(bool busy) {
    const forms::MousePointer p = busy ? forms::MousePointer::Hourglass : forms::MousePointer::Default;
    m_contain->setMousePointer(p);
    m_surface.setMousePointer(p);
    forms::app().screen().setMousePointer(p);
}

void ProgressStrip::setBarWidth(float twips) {
    m_inner->setWidth(twips);
    m_inner->refresh();
}

void ProgressStrip::start() {
    // The bar takes the track's present height here; later steps change its width alone.
    m_inner->setBoundsTwips({0, 0, 1, m_progress->height()});
    m_contain->setLeft((m_surface.scaleWidth() - m_contain->width()) / 2);
    m_contain->setTop((m_surface.scaleHeight() - m_contain->height()) / 3);
    setBarWidth(m_progress->width() * 0.05f);
    m_contain->setVisible(true);
    m_contain->zOrder(forms::ZOrderPosition::Front);
    setPointers(true);
    m_contain->refresh();
}

void ProgressStrip::advance(int done, int total) {
    // Page in work × width ÷ page count: an engine holding no pages divides by zero,
    // an error for the caller.
    if (total == 0) raiseVb(vberr::DivisionByZero);
    // The product is taken in float before the division, so no fraction is lost: page 1 of 3 on a
    // track of 4695 gives 1565. Nothing clamps the result, so done must stay within 0 to total.
    setBarWidth(static_cast<float>(done) * m_progress->width() / static_cast<float>(total));
}

void ProgressStrip::finish() {
    setBarWidth(m_progress->width());
    m_contain->setVisible(false);
    setPointers(false);
}

}  // namespace kt::recognition
