// The simple controls: user control, picture box, label, command button, site with
// its view, and the tooltip window.
#include <algorithm>

#include "application.h"
#include "commandbutton.h"
#include "error.h"
#include "label.h"
#include "picturebox.h"
#include "site.h"
#include "tooltip.h"
#include "usercontrol.h"

namespace kt::forms {

// --- UserControl -------------------------------------------------------------------

std::shared_ptr<UserControl> UserControl::create(std::string name, ScaleMode mode) {
    // Index -1 keeps it out of any control array. The new object goes straight into a shared_ptr
    // because weak_from_this and shared_from_this only work on an object held by one.
    return std::shared_ptr<UserControl>(new UserControl(std::move(name), -1, mode));
}

UserControl::UserControl(std::string name, int index, ScaleMode mode)
    : Container(ControlKind::UserControl, std::move(name), index, mode) {}

// --- PictureBox ----------------------------------------------------------------------

PictureBox::PictureBox(std::string name, int index)
    : Container(ControlKind::PictureBox, std::move(name), index, ScaleMode::Twips) {}

// A null or empty picture clears the box: paintContent then draws nothing ahead of the Paint
// event. The invalidate is needed because paintContent is what draws the picture.
void PictureBox::setPicture(std::shared_ptr<const Image> picture) {
    m_picture = std::move(picture);
    changed(Change::Appearance);
    invalidate();
}

void PictureBox::setBorderStyle(int style) {
    m_borderStyle = style;
    changed(Change::Appearance);
}

void PictureBox::paintContent(Painter& painter) {
    // The picture goes in the top left corner at its own pixel size, without scaling. It is drawn
    // before the event so that Paint handlers draw over it.
    if (m_picture && !m_picture->isNull())
        painter.drawImage({0, 0, m_picture->width(), m_picture->height()}, *m_picture);
    onPaint(painter);
}

// --- Label -------------------------------------------------------------------------------

Label::Label(std::string name, int index) : Control(ControlKind::Label, std::move(name), index) {
    setTabStop(false);
}

void Label::setCaption(std::string caption) {
    // Setting the same text again tells the peer nothing.
    if (caption == m_caption)
        return;
    m_caption = std::move(caption);
    changed(Change::Text);
}

void Label::setAlignment(int alignment) {
    // Checked before the store, so a rejected value leaves the old alignment in place and the peer
    // untold.
    if (alignment < 0 || alignment > 2)
        throw FormsError("invalid property value: Alignment of \"" + path() + "\" must be 0, 1 or 2");
    m_alignment = alignment;
    changed(Change::Appearance);
}

void Label::setBackStyle(int style) {
    m_backStyle = style;
    changed(Change::Appearance);
}

void Label::setWordWrap(bool value) {
    m_wordWrap = value;
    changed(Change::Appearance);
}

void Label::setBorderStyle(int style) {
    m_borderStyle = style;
    changed(Change::Appearance);
}

// --- CommandButton -------------------------------------------------------------------

CommandButton::CommandButton(std::string name, int index)
    : Control(ControlKind::CommandButton, std::move(name), index) {}

void CommandButton::setCaption(std::string caption) {
    if (caption == m_caption)
        return;
    m_caption = std::move(caption);
    changed(Change::Text);
}

void CommandButton::setDefault(bool value) {
    m_default = value;
    changed(Change::Appearance);
}

void CommandButton::setPicture(std::shared_ptr<const Image> picture) {
    m_picture = std::move(picture);
    changed(Change::Appearance);
}

void CommandButton::setDropDownArrow(bool value) {
    m_dropDownArrow = value;
    changed(Change::Appearance);
}

bool CommandButton::inArrow(float x) const {
    // The event's x is in the container's units, so it goes through twips to pixels. At 1 twip per
    // unit and 15 twips per pixel, x = 1350 gives 90, which is then compared with the pixel width
    // less kArrowWidth.
    const float px = x * twipsPerUnitX() / app().screen().twipsPerPixelX();
    return px >= static_cast<float>(sizePixels().width - kArrowWidth);
}

void CommandButton::defaultMouseDown(const MouseEvent& e) {
    // Set anew on each press, so a press beside the arrow or with another button clears what an
    // earlier one left.
    m_arrowPressed = m_dropDownArrow && e.button == MouseButton::Left && inArrow(e.x);
    if (m_arrowPressed) {
        // A drop-down handler may drop the last outside reference to this button; this one keeps
        // it alive until the event returns.
        auto keep = shared_from_this();
        onDropDown();
    }
}

void CommandButton::defaultKeyUp(KeyEvent& e) {
    // Releasing Space without a shift key counts as a click, with the same reference held because
    // defaultClick still runs on this object after the handlers.
    if (e.keyCode == KeyCode::Space && e.shift == 0) {
        auto keep = shared_from_this();
        onClick();
        defaultClick();
    }
}

// --- Site and SiteView ---------------------------------------------------------------

SiteView::~SiteView() {
    // Site and view hold raw pointers to each other, so whichever dies first clears the other's
    // pointer. Without this the survivor would call into a destroyed object.
    if (m_site)
        m_site->m_view = nullptr;
}

Site::Site(std::string name, int index) : Control(ControlKind::Site, std::move(name), index) {}

Site::~Site() {
    if (m_view)
        m_view->m_site = nullptr;
}

void Site::setView(SiteView* view) {
    if (view == m_view)
        return;
    if (m_view)
        m_view->m_site = nullptr;
    // A view sits on one site at a time. Taking it from another site goes through that site's
    // setView(nullptr), which clears both ends of the old link and repaints it, and must happen
    // before m_site is set below. The nested call goes no deeper, as its view is null.
    if (view && view->m_site)
        view->m_site->setView(nullptr);
    m_view = view;
    if (m_view)
        m_view->m_site = this;
    changed(Change::Appearance);
    invalidate();
}

void Site::paintContent(Painter& painter) {
    // The view paints first, so Paint handlers draw on top of it.
    if (m_view)
        m_view->paint(painter);
    onPaint(painter);
}

void Site::defaultMouseDown(const MouseEvent& e) {
    // This and the handlers below test m_view at the time of the call, so a view detached by an
    // earlier event handler gets no input.
    if (m_view)
        m_view->mouseDown(e);
}
void Site::defaultMouseMove(const MouseEvent& e) {
    if (m_view)
        m_view->mouseMove(e);
}
void Site::defaultMouseUp(const MouseEvent& e) {
    if (m_view)
        m_view->mouseUp(e);
}
void Site::defaultClick() {
    if (m_view)
        m_view->click();
}
void Site::defaultDblClick() {
    if (m_view)
        m_view->dblClick();
}
void Site::defaultMouseWheel(const MouseWheelEvent& e) {
    if (m_view)
        m_view->mouseWheel(e);
}
void Site::defaultKeyDown(KeyEvent& e) {
    if (m_view)
        m_view->keyDown(e);
}
void Site::defaultKeyPress(int& ascii) {
    if (m_view)
        m_view->keyPress(ascii);
}
void Site::defaultKeyUp(KeyEvent& e) {
    if (m_view)
        m_view->keyUp(e);
}
void Site::defaultFocus(bool gained) {
    if (m_view)
        m_view->focusChanged(gained);
}
void Site::defaultResize() {
    if (m_view)
        m_view->resized();
}

// --- ToolTip -----------------------------------------------------------------------------

ToolTip::ToolTip(Control& owner) : m_owner(owner.weak_from_this()) {}

// Takes down a tip that is still up. The owner is held weakly, so this also works when the control
// has gone first.
ToolTip::~ToolTip() { hide(); }

void ToolTip::setTool(int id, const Rect& rect, std::string text) { m_tools[id] = {rect, std::move(text)}; }

// An unknown id gets a new tool with empty text, which relayMouseMove passes over until it is
// given a text.
void ToolTip::setToolRect(int id, const Rect& rect) { m_tools[id].rect = rect; }

void ToolTip::setToolText(int id, std::string text) {
    auto& tool = m_tools[id];
    tool.text = std::move(text);
    if (!m_shown.empty())
        m_shown = tool.text;
}

void ToolTip::removeTool(int id) { m_tools.erase(id); }

void ToolTip::setActive(bool active) {
    m_active = active;
    if (!active)
        hide();
}

void ToolTip::relayMouseMove(Point pos) {
    // Empty once the control is gone, and also if the control was not yet held by a shared_ptr
    // when this object was built, for instance in the control's own constructor.
    auto owner = m_owner.lock();
    if (!owner)
        return;
    const Tool* hit = nullptr;
    // While inactive no tool is looked at, so hit stays null and the move ends in hide().
    if (m_active)
        for (const auto& [id, tool] : m_tools)
            if (tool.rect.contains(pos) && !tool.text.empty()) {
                hit = &tool;
                break;
            }
    if (!hit) {
        hide();
        return;
    }
    m_shown = hit->text;
    const Rect r = owner->screenRect();
    // The position is in pixels from the control's corner; the tip goes 12 right of it and 18
    // below. With the control at (100, 200) and the pointer at (10, 5), that is (122, 223).
    app().setToolTip(owner.get(), m_shown, {r.left + pos.x + 12, r.top + pos.y + 18});
}

void ToolTip::hide() {
    // A non-empty m_shown is the sign that a tip is up, so repeated moves outside the tools do not
    // call the application again.
    if (m_shown.empty())
        return;
    m_shown.clear();
    if (auto owner = m_owner.lock())
        app().setToolTip(owner.get(), "", {});
}

}  // namespace kt::forms
