// Control: identity, geometry and unit conversion, flags, pointer, tooltip, colours,
// focus, capture, painting and pop-up menus.
#include "control.h"

#include <cmath>

#include "application.h"
#include "container.h"
#include "error.h"
#include "form.h"
#include "menu.h"
#include "softwarepainter.h"

namespace kt::forms {

namespace {

// Holds what all controls share: identity, bounds, flags, focus, capture and painting. Bounds are
// stored in twips relative to the container, while callers read and set them in the container's
// units. Setters that affect the display store the value first and then call changed, so the peer
// reads the new state from the model; without a peer the model works alone. Focus, capture and
// screen facts live in the application object, reached through app(), and controls ask it instead
// of keeping copies.
float tppX() { return app().screen().twipsPerPixelX(); }
float tppY() { return app().screen().twipsPerPixelY(); }

bool contains(const Control& outer, const Control* inner) {
    for (const Control* c = inner; c; c = c->container())
        if (c == &outer)
            return true;
    return false;
}

}  // namespace

Control::Control(ControlKind kind, std::string name, int index)
    : m_kind(kind), m_name(std::move(name)), m_index(index),
      m_backColor(kind == ControlKind::TextBox ? SystemColor::WindowBackground : SystemColor::ButtonFace) {}

Control::~Control() {
    m_peer.reset();
    app().forget(*this);
}

// Gives for example "Form1.picBar.cmd(2)". The root's own name is included, while a lookup from
// that root starts with the part after it.
std::string Control::path() const {
    std::string p = m_name;
    if (m_index >= 0)
        p += "(" + std::to_string(m_index) + ")";
    return m_container ? m_container->path() + "." + p : p;
}

Form* Control::form() const {
    const Control* c = this;
    while (c->m_container)
        c = c->m_container;
    // The topmost control need not be a form: a subtree that is not placed in one yields nullptr,
    // and callers must test for it.
    return c->m_kind == ControlKind::Form ? static_cast<Form*>(const_cast<Control*>(c)) : nullptr;
}

// --- geometry --------------------------------------------------------------------

ScaleMode Control::units() const { return m_container ? m_container->scaleMode() : ScaleMode::Twips; }

// These are the units inside this control; Container overrides units with its own scale mode. A
// mode other than Pixels counts as twips.
float Control::twipsPerUnitX() const { return units() == ScaleMode::Pixels ? tppX() : 1.0f; }
float Control::twipsPerUnitY() const { return units() == ScaleMode::Pixels ? tppY() : 1.0f; }

// A control's own position is measured in its container's units, not in the units it offers its
// children, so a Pixels box on a Twips form has its left in twips.
static float containerUnitX(const Control& c) { return c.container() ? c.container()->twipsPerUnitX() : 1.0f; }
static float containerUnitY(const Control& c) { return c.container() ? c.container()->twipsPerUnitY() : 1.0f; }

float Control::left() const { return m_bounds.left / containerUnitX(*this); }
float Control::top() const { return m_bounds.top / containerUnitY(*this); }
float Control::width() const { return m_bounds.width / containerUnitX(*this); }
float Control::height() const { return m_bounds.height / containerUnitY(*this); }

void Control::setLeft(float v) { move(v, top(), width(), height()); }
void Control::setTop(float v) { move(left(), v, width(), height()); }
void Control::setWidth(float v) { move(left(), top(), v, height()); }
void Control::setHeight(float v) { move(left(), top(), width(), v); }
void Control::move(float l, float t) { move(l, t, width(), height()); }

void Control::move(float l, float t, float w, float h) {
    const float ux = containerUnitX(*this), uy = containerUnitY(*this);
    setBoundsTwips({l * ux, t * uy, w * ux, h * uy});
}

void Control::setBoundsTwips(const RectF& b) {
    // NaN passes the comparisons with zero, so the finite test is what stops it. A negative left
    // or top is allowed.
    if (b.width < 0 || b.height < 0 || !std::isfinite(b.left) || !std::isfinite(b.top) || !std::isfinite(b.width) ||
        !std::isfinite(b.height))
        throw FormsError("invalid property value: \"" + path() + "\" cannot have a negative or infinite size");
    // Leaving here on equal bounds lets a resize handler set the same size again without endless
    // recursion.
    if (b == m_bounds)
        return;
    const bool sized = b.width != m_bounds.width || b.height != m_bounds.height;
    m_bounds = b;
    changed(Change::Geometry);
    if (sized && raisesResize()) {
        // A resize handler may drop the last outside reference to this control; the lock keeps it
        // alive for defaultResize.
        auto keep = weak_from_this().lock();
        onResize();
        defaultResize();
    }
}

Rect Control::boundsPixels() const {
    return {toPixels(m_bounds.left, tppX()), toPixels(m_bounds.top, tppY()), toPixels(m_bounds.width, tppX()),
            toPixels(m_bounds.height, tppY())};
}

Size Control::sizePixels() const { return {toPixels(m_bounds.width, tppX()), toPixels(m_bounds.height, tppY())}; }

PointF Control::offsetInFormTwips() const {
    PointF p;
    // Stops before the topmost control, whose own bounds are not an offset inside the form: a
    // button at (100, 50) in a box at (1500, 300) on a form gives (1600, 350).
    for (const Control* c = this; c->m_container; c = c->m_container) {
        p.x += c->m_bounds.left;
        p.y += c->m_bounds.top;
    }
    return p;
}

Point Control::toScreen(PointF local) const {
    PointF origin = offsetInFormTwips();
    if (const Form* f = form()) {
        origin.x += f->boundsTwips().left;
        origin.y += f->boundsTwips().top;
    }
    // The sum is made in twips and converted once, so rounding does not build up per level. With
    // 15 twips to the pixel, a form at 3000, an offset of 1600 and a local 200 twips make 4800, or
    // 320 pixels.
    return {toPixels(origin.x + local.x * twipsPerUnitX(), tppX()), toPixels(origin.y + local.y * twipsPerUnitY(), tppY())};
}

Rect Control::screenRect() const {
    const Point tl = toScreen({0, 0});
    const Size s = sizePixels();
    return {tl.x, tl.y, s.width, s.height};
}

// --- flags -------------------------------------------------------------------------

void Control::setVisible(bool visible) {
    if (visible == m_visible)
        return;
    m_visible = visible;
    changed(Change::Visible);
    // A form hands the focus on when it hides (Application::formHidden).
    if (!visible && m_kind != ControlKind::Form && contains(*this, app().focused())) {
        // The focus cannot stay in a hidden window: it goes to the form itself.
        Form* f = form();
        app().moveFocus(f && f != this && f->isShown() ? f : nullptr);
    }
}

bool Control::isShown() const {
    if (!m_visible)
        return false;
    if (m_container)
        return m_container->isShown();
    return m_kind == ControlKind::Form && static_cast<const Form*>(this)->isLoaded();
}

void Control::setEnabled(bool enabled) {
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    changed(Change::Enabled);
    // Disabling a container also takes the focus from a control inside it. Forms are left out, so
    // disabling one does not move the focus here.
    if (!enabled && m_kind != ControlKind::Form && contains(*this, app().focused())) {
        Form* f = form();
        app().moveFocus(f && f != this && f->isShown() ? f : nullptr);
    }
}

bool Control::isEnabledInTree() const {
    for (const Control* c = this; c; c = c->m_container)
        if (!c->m_enabled)
            return false;
    return true;
}

void Control::setTabIndex(int value) {
    if (value < 0)
        throw FormsError("invalid property value: TabIndex of \"" + path() + "\" cannot be negative");
    m_tabIndex = value;
}

void Control::setMousePointer(MousePointer pointer) {
    if (pointer == m_mousePointer)
        return;
    m_mousePointer = pointer;
    changed(Change::Pointer);
}

void Control::setMouseIcon(std::shared_ptr<const Image> icon, Point hotSpot) {
    m_mouseIcon = std::move(icon);
    m_mouseIconHotSpot = hotSpot;
    changed(Change::Pointer);
}

MousePointer Control::effectiveMousePointer() const {
    const MousePointer screen = app().screen().mousePointer();
    // A pointer set on the screen object overrides the control's own until it is back at Default.
    return screen != MousePointer::Default ? screen : m_mousePointer;
}

void Control::setToolTipText(std::string text) {
    if (text == m_toolTipText)
        return;
    m_toolTipText = std::move(text);
    changed(Change::ToolTip);
}

void Control::setBackColor(Color color) {
    if (color == m_backColor)
        return;
    m_backColor = color;
    changed(Change::Appearance);
    invalidate();
}

void Control::setForeColor(Color color) {
    if (color == m_foreColor)
        return;
    m_foreColor = color;
    changed(Change::Appearance);
    invalidate();
}

void Control::setFont(const Font& font) {
    if (font == m_font)
        return;
    m_font = font;
    changed(Change::Appearance);
}

// The nearest name wins: first up the containers, then from a form to its owner and up from there,
// and the application title when nothing on the way has a name.
std::string Control::libraryName() const {
    const Control* c = this;
    while (c) {
        if (!c->m_libraryName.empty())
            return c->m_libraryName;
        if (c->m_container) {
            c = c->m_container;
        } else if (c->m_kind == ControlKind::Form) {
            // A form shown for a control (a result window) speaks for that control.
            auto owner = static_cast<const Form*>(c)->m_owner.lock();
            c = owner.get();
        } else {
            c = nullptr;
        }
    }
    return app().title();
}

void Control::setLibraryName(std::string name) { m_libraryName = std::move(name); }

// --- order, focus, capture, painting -------------------------------------------------

void Control::zOrder(ZOrderPosition position) {
    if (m_container) {
        auto& siblings = m_container->m_children;
        auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& p) { return p.get() == this; });
        if (it != siblings.end()) {
            // Erasing drops the list's reference, which may be the last, so the control is held
            // across the move. The end of the list is the front.
            auto self = *it;
            siblings.erase(it);
            if (position == ZOrderPosition::Front)
                siblings.push_back(std::move(self));
            else
                siblings.insert(siblings.begin(), std::move(self));
        }
    }
    changed(Change::ZOrder);
}

void Control::setFocus() {
    if (m_kind == ControlKind::Form) {
        auto* f = static_cast<Form*>(this);
        if (!f->isShown())
            throw FormsError("can't move the focus to \"" + path() + "\": the form is not shown");
        app().formShown(*f);
        return;
    }
    if (!canTakeFocus())
        throw FormsError("can't move the focus to \"" + path() + "\": this kind of control never takes it");
    if (!isShown())
        throw FormsError("can't move the focus to \"" + path() + "\": it is not shown");
    if (!isEnabledInTree())
        throw FormsError("can't move the focus to \"" + path() + "\": it is disabled");
    app().moveFocus(this);
}

bool Control::hasFocus() const { return app().focused() == this; }

void Control::setCapture() {
    app().m_explicitCapture = weak_from_this();
    changed(Change::Capture);
}

void Control::releaseCapture() {
    // Only the holder can release; a late call from another control leaves the capture alone.
    if (app().m_explicitCapture.lock().get() != this)
        return;
    app().m_explicitCapture.reset();
    changed(Change::Capture);
}

bool Control::hasCapture() const { return app().m_explicitCapture.lock().get() == this; }

void Control::refresh() {
    if (m_peer) {
        m_peer->repaint(true);
        return;
    }
    // Without a window the paint handlers still run, on an image of the control's
    // size that is then dropped, as an explicit redraw makes them run.
    const Size s = sizePixels();
    if (s.width <= 0 || s.height <= 0 || !isShown())
        return;
    // The image is declared before the painter and so destroyed after it, as createPainter
    // requires.
    Image image(s.width, s.height, toArgb(m_backColor));
    auto painter = app().backend().createPainter(image);
    auto keep = weak_from_this().lock();
    paintContent(*painter);
}

void Control::invalidate() {
    if (m_peer)
        m_peer->repaint(false);
}

void Control::invalidate(const Rect& rect) {
    if (m_peer && !rect.isEmpty())
        m_peer->repaintRect(rect);
}

void Control::paintContent(Painter& painter) { onPaint(painter); }

Menu* Control::popupMenu(Menu& menu, std::optional<PointF> pos, int flags) {
    // A given position is in this control's own units; without one the menu opens at the mouse.
    return popupMenuAtScreen(menu, pos ? toScreen(*pos) : app().mouseScreenPos(), flags);
}

Menu* Control::popupMenuAtScreen(Menu& menu, Point screenPos, int flags) {
    // Code that runs while the menu is open, or in choose, may drop the control or the menu, so
    // both are held until the end.
    auto keep = weak_from_this().lock();
    auto keepMenu = menu.weak_from_this().lock();
    PopupRequest request{this, &menu, screenPos, flags};
    Menu* chosen = app().backend().popupMenu(request);
    if (chosen)
        chosen->choose();
    return chosen;
}

// --- peers ---------------------------------------------------------------------------

void Control::changed(Change what) {
    if (m_peer)
        m_peer->changed(what);
}

void Control::realize() {
    if (m_peer)
        return;
    // A child needs its container's peer first, and a control without a container gets one only if
    // it is a form. So windows must be built from the form down.
    if (m_container ? !m_container->m_peer : m_kind != ControlKind::Form)
        return;
    m_peer = app().backend().createPeer(*this);
}

// Only the window goes; the model keeps its state, so realize can build a new peer from it.
void Control::unrealize() { m_peer.reset(); }

}  // namespace kt::forms
