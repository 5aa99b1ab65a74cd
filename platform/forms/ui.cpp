// Ui: input simulation by control name, with hit testing and modal checks.
#include "ui.h"

#include "application.h"
#include "commandbutton.h"
#include "container.h"
#include "error.h"
#include "form.h"
#include "input.h"
#include "internal.h"
#include "menu.h"
#include "screen.h"
#include "site.h"
#include "utf8.h"

namespace kt::forms {

namespace {

// Turns a path and a position into the input a user could really give. Mouse calls look up the
// control, refuse it if it is hidden or blocked by a modal form, hit test the position and pass
// the control found to the input functions; keys and the wheel go to whatever has the focus. Most
// calls end with settle, so work queued by handlers has run before the test looks. Handlers can
// destroy controls, so calls that need one afterwards hold a shared pointer to it.
bool ownedBy(const Form* f, const Form* owner) {
    for (; f; f = f->owner())
        if (f == owner)
            return true;
    return false;
}

// The bounds are twips, so each axis is divided by the control's own unit: 600 × 360 twips gives
// 300,180 in twips, or 20,12 in pixels of 15 twips.
PointF centre(const Control& c) {
    return {c.boundsTwips().width / c.twipsPerUnitX() / 2, c.boundsTwips().height / c.twipsPerUnitY() / 2};
}

// The position is in the units of the control that was hit, not of the one asked for. The pointer
// owns nothing, so take a shared pointer before running handlers if it is needed later.
struct Hit {
    Control* control;
    PointF pos;
};

// What a pointer at `pos` of `c` (in c's units) lands on: the top-most shown and
// enabled control at that point, searched from c's outermost container down.
Hit hitTest(Control& c, PointF pos) {
    Control* top = &c;
    while (top->container())
        top = top->container();
    // Twips of the form are the common ground between controls with different scale modes: the
    // point is converted into them here and back into the hit control's units at the end.
    PointF t = c.offsetInFormTwips();
    t.x += pos.x * c.twipsPerUnitX();
    t.y += pos.y * c.twipsPerUnitY();
    Control* hit = &c;
    if (auto* root = dynamic_cast<Container*>(top)) {
        const RectF area{0, 0, root->boundsTwips().width, root->boundsTwips().height};
        // Outside the outermost container there is nothing to search, so the control asked for
        // stays the target and its position may be negative or beyond its size.
        if (area.contains(t))
            hit = &root->childAt(t);
    }
    const PointF o = hit->offsetInFormTwips();
    return {hit, {(t.x - o.x) / hit->twipsPerUnitX(), (t.y - o.y) / hit->twipsPerUnitY()}};
}

}  // namespace

Ui::Ui(Container& root) : m_root(root.weak_from_this()) {}

// The lock ends with this call, so the returned reference keeps nothing alive.
Container& Ui::root() const {
    auto r = m_root.lock();
    if (!r)
        throw FormsError("the control this Ui drives has been destroyed");
    return static_cast<Container&>(*r);
}

Control& Ui::control(std::string_view path) const { return root().control(path); }

// The owner chain starts with the form itself, so the modal form's own controls pass, and so do
// those of forms it owns, directly or through others. A control without a form is refused while a
// modal form is open.
void Ui::checkReachable(Control& c) const {
    Form* modal = app().topModalForm();
    if (modal && !ownedBy(c.form(), modal))
        throw FormsError("\"" + c.path() + "\" cannot take input while the modal form \"" + modal->path() +
                         "\" is open");
}

Control& Ui::shownControl(std::string_view path) const {
    Control& c = control(path);
    if (!c.isShown())
        throw FormsError("\"" + c.path() + "\" is not shown; a user cannot reach it");
    checkReachable(c);
    return c;
}

void Ui::settle() const { app().doEvents(); }

std::shared_ptr<Control> Ui::mouseDown(std::string_view path, PointF pos, int button, int shift) {
    Hit h = hitTest(shownControl(path), pos);
    auto keep = h.control->shared_from_this();
    input::mouseDown(*h.control, button, shift, h.pos);
    settle();
    return keep;
}

void Ui::mouseMove(std::string_view path, PointF pos, int shift) {
    Hit h = hitTest(shownControl(path), pos);
    input::mouseMove(*h.control, shift, h.pos);
    settle();
}

void Ui::mouseUp(std::string_view path, PointF pos, int button, int shift) {
    Hit h = hitTest(shownControl(path), pos);
    input::mouseUp(*h.control, button, shift, h.pos);
    settle();
}

std::shared_ptr<Control> Ui::click(std::string_view path) {
    // A named part of a site's view: its centre, in the site's units.
    if (const auto dot = path.rfind('.'); dot != std::string_view::npos) {
        const std::string_view parent = path.substr(0, dot), name = path.substr(dot + 1);
        bool isControl = true;
        try {
            control(path);
        } catch (const FormsError&) {
            isControl = false;
        }
        if (!isControl) {
            auto* site = dynamic_cast<Site*>(&shownControl(parent));
            // A parent that isn't a site, or a site without a view, gives no part and throws
            // below, so the site pointer is valid after that check.
            const std::optional<Rect> part = site && site->view() ? site->view()->partRect(name) : std::nullopt;
            if (!part) throw FormsError("\"" + std::string(path) + "\" is no control and no part of a view");
            // Part rectangles are in pixels. With 15 twips a pixel and a site in twips, a part at
            // left 10 with width 20 is clicked at x (10 + 10) * 15 = 300.
            const float tx = app().screen().twipsPerPixelX() / site->twipsPerUnitX();
            const float ty = app().screen().twipsPerPixelY() / site->twipsPerUnitY();
            const PointF at{(part->left + part->width / 2.0f) * tx, (part->top + part->height / 2.0f) * ty};
            // Each of these calls looks up the parent and settles by itself, so queued events run
            // between press and release, unlike in the click on a control below.
            auto keep = mouseDown(parent, at);
            mouseUp(parent, at);
            return keep;
        }
    }
    Control& c = shownControl(path);
    Hit h = hitTest(c, centre(c));
    auto keep = h.control->shared_from_this();
    input::mouseDown(*h.control, MouseButton::Left, 0, h.pos);
    // The release goes to the pressed control even if a handler hid or moved it.
    input::mouseUp(*h.control, MouseButton::Left, 0, h.pos);
    settle();
    return keep;
}

std::shared_ptr<Control> Ui::dblClick(std::string_view path) {
    Control& c = shownControl(path);
    return dblClick(path, centre(c));
}

std::shared_ptr<Control> Ui::dblClick(std::string_view path, PointF pos) {
    Control& c = shownControl(path);
    Hit h = hitTest(c, pos);
    auto keep = h.control->shared_from_this();
    input::mouseDown(*h.control, MouseButton::Left, 0, h.pos);
    input::mouseUp(*h.control, MouseButton::Left, 0, h.pos);
    // Takes the place of the second press. The four calls share one hit test, so a handler that
    // moves the control doesn't change the target.
    input::doubleClick(*h.control, MouseButton::Left, 0, h.pos);
    input::mouseUp(*h.control, MouseButton::Left, 0, h.pos);
    settle();
    return keep;
}

std::shared_ptr<Control> Ui::drag(std::string_view path, PointF from, PointF to, int button, int shift,
                                  int steps) {
    Control& c = shownControl(path);
    // Needed besides the pressed control: the hit test may land on another control than the named
    // one, and every later step still measures from the named one.
    auto keepTarget = c.shared_from_this();
    Hit start = hitTest(c, from);
    auto pressed = start.control->shared_from_this();
    input::mouseDown(*start.control, button, shift, start.pos);
    const int n = steps < 1 ? 1 : steps;
    for (int i = 1; i <= n; ++i) {
        // The last step has f = 1, so the final move reaches the end point before the release.
        // Nothing settles until then, so events queued by the handlers wait for the end of the
        // drag.
        const float f = static_cast<float>(i) / static_cast<float>(n);
        const PointF p{from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f};
        Hit h = hitTest(c, p);
        input::mouseMove(*h.control, shift, h.pos);
    }
    Hit h = hitTest(c, to);
    input::mouseUp(*h.control, button, shift, h.pos);
    settle();
    return pressed;
}

void Ui::wheel(int notches, int shift) {
    auto keepRoot = m_root.lock();
    for (int i = 0; i < (notches < 0 ? -notches : notches); ++i) {
        // Looked up again for each notch, because a handler or a queued key may have moved the
        // focus.
        Control* target = app().focused();
        if (!target)
            throw FormsError("no control has the focus to receive the mouse wheel");
        checkReachable(*target);
        input::mouseWheel(*target, notches < 0 ? -120 : 120, shift, InputAccess::lastMouse(*target));
        settle();
    }
}

void Ui::setFocus(std::string_view path) {
    shownControl(path).setFocus();
    settle();
}

namespace {

Control& focusedOrThrow() {
    Control* c = app().focused();
    if (!c)
        throw FormsError("no control has the focus to receive keys");
    return *c;
}

}  // namespace

void Ui::pressKey(int keyCode, int shift) {
    Control& c = focusedOrThrow();
    checkReachable(c);
    // A whole stroke, with its character worked out from the key and the shift state. Use keyDown,
    // keyPress and keyUp to send the parts alone.
    input::keyStroke(c, keyCode, shift, input::charOfKey(keyCode, shift));
    settle();
}

void Ui::keyDown(int keyCode, int shift) {
    Control& c = focusedOrThrow();
    checkReachable(c);
    input::keyDown(c, keyCode, shift);
    settle();
}

void Ui::keyPress(int keyAscii) {
    Control& c = focusedOrThrow();
    checkReachable(c);
    input::keyPress(c, keyAscii);
    settle();
}

void Ui::keyUp(int keyCode, int shift) {
    Control& c = focusedOrThrow();
    checkReachable(c);
    input::keyUp(c, keyCode, shift);
    settle();
}

void Ui::typeText(std::string_view path, std::string_view text) {
    Control& c = shownControl(path);
    if (!c.hasFocus())
        c.setFocus();
    for (char32_t ch : detail::toUtf32(text)) {
        const KeyStroke k = strokeForChar(ch);
        // Each character goes to the control focused at that moment, so a handler that moves the
        // focus sends the rest of the text elsewhere; with no focus left, the rest is dropped.
        if (Control* target = app().focused())
            input::keyStroke(*target, k.keyCode, k.shift, k.ch);
    }
    settle();
}

void Ui::sendKeys(std::string_view keys) {
    // The string is parsed in full first, so a syntax error sends no keys at all. Unlike typeText,
    // losing the focus halfway throws.
    for (const KeyStroke& k : parseSendKeys(keys)) {
        Control& c = focusedOrThrow();
        checkReachable(c);
        input::keyStroke(c, k.keyCode, k.shift, k.ch);
    }
    settle();
}

void Ui::chooseMenu(std::string_view path) {
    Container* scope = &root();
    // Menus are looked up in the naming scope around the root, so a Ui on an inner container can
    // still choose them; without such a scope the climb stops at the outermost container.
    while (!scope->isNamingScope() && scope->container())
        scope = scope->container();
    if (Form* f = scope->form())
        checkReachable(*f);
    scope->menu(path).choose();
    settle();
}

void Ui::dropDown(std::string_view path) {
    auto* button = dynamic_cast<CommandButton*>(&shownControl(path));
    if (!button || !button->hasDropDownArrow())
        throw FormsError("\"" + std::string(path) + "\" is not a button with a drop-down arrow");
    // The middle of the arrow is half its width in from the right edge, worked out in pixels and
    // then converted to the button's units.
    const float arrowX =
        (static_cast<float>(button->sizePixels().width) - CommandButton::kArrowWidth / 2.0f) *
        app().screen().twipsPerPixelX() / button->twipsPerUnitX();
    Hit h = hitTest(*button, {arrowX, centre(*button).y});
    auto keep = h.control->shared_from_this();
    input::mouseDown(*h.control, MouseButton::Left, 0, h.pos);
    input::mouseUp(*h.control, MouseButton::Left, 0, h.pos);
    settle();
}

bool Ui::closeBox() {
    Form* f = root().form();
    if (!f)
        throw FormsError("\"" + root().path() + "\" is not on a form; there is no close box to press");
    checkReachable(*f);
    if (!f->isShown())
        throw FormsError("form \"" + f->path() + "\" is not shown; its close box cannot be pressed");
    // Closing may release the form, so this reference holds it until the queued events have run.
    auto keep = f->shared_from_this();
    const bool unloaded = f->closeByUser();
    settle();
    return unloaded;
}

}  // namespace kt::forms
