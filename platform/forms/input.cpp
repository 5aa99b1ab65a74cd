// Input as it reaches a control: mouse presses, moves, releases and double clicks with
// implicit and explicit capture, the wheel, keys with key preview and the dialog keys
// (Tab, Enter, Esc), and the key/character tables of a US keyboard.
#include "input.h"

#include <algorithm>
#include <array>

#include "application.h"
#include "commandbutton.h"
#include "container.h"
#include "form.h"
#include "internal.h"
#include "textbox.h"

namespace kt::forms {

// Lets mouseUp withhold Click from a command button whose m_arrowPressed is set, even when the
// release falls inside it. Controls of other types accept the click.
bool InputAccess::acceptsClick(const Control& c) {
    if (auto* b = dynamic_cast<const CommandButton*>(&c))
        return !b->m_arrowPressed;
    return true;
}

namespace {

using A = InputAccess;

// Converts a point in the control's own units to twips on the screen: the control's offset in its
// form, plus the form's position, plus the point scaled to twips. Without a form, the result is
// relative to the offset alone.
PointF screenTwips(const Control& c, PointF local) {
    PointF o = c.offsetInFormTwips();
    if (const Form* f = c.form()) {
        o.x += f->boundsTwips().left;
        o.y += f->boundsTwips().top;
    }
    return {o.x + local.x * c.twipsPerUnitX(), o.y + local.y * c.twipsPerUnitY()};
}

// The inverse of screenTwips. With 15 twips per unit, local x 10 in a control whose origin is at
// 1800 gives 1950; for a control whose origin is at 2100 that is (1950 - 2100) / 15 = -10, so
// captured positions can be negative.
PointF localOf(const Control& c, PointF st) {
    const PointF o = screenTwips(c, {0, 0});
    return {(st.x - o.x) / c.twipsPerUnitX(), (st.y - o.y) / c.twipsPerUnitY()};
}

// The shared pointer keeps the receiving control alive while its handlers run, even if one of them
// removes it from its form.
struct Routed {
    std::shared_ptr<Control> control;
    PointF pos;
};

// The control that gets a mouse event aimed at `target`: the one holding an explicit
// capture, else the one pressed while buttons are held, else the target itself.
Routed route(Control& target, PointF pos) {
    // Both holders are weak references, so one whose control is gone locks to null and the event
    // falls back to the next candidate. The control must be owned by a shared_ptr, since
    // shared_from_this is called on the target.
    std::shared_ptr<Control> holder = A::explicitCapture().lock();
    if (!holder && A::buttons())
        holder = A::pressTarget().lock();
    if (!holder || holder.get() == &target)
        return {target.shared_from_this(), pos};
    // The position arrives in the target's units, but handlers expect the receiver's, so it goes
    // through screen twips; the two controls may differ in scale.
    return {holder, localOf(*holder, screenTwips(target, pos))};
}

// The bounds are in twips and are divided down to units. The right and bottom edges are excluded:
// a width of 1500 twips at 15 per unit accepts x from 0 up to but not including 100.
bool inside(const Control& c, PointF p) {
    return p.x >= 0 && p.y >= 0 && p.x < c.boundsTwips().width / c.twipsPerUnitX() &&
           p.y < c.boundsTwips().height / c.twipsPerUnitY();
}

// The event handler runs before the control's own click handling. The control is used again after
// the handler, so callers must hold a shared_ptr to it.
void raiseClick(Control& c) {
    c.onClick();
    A::click(c);
}

// The press part shared by MouseDown and the second press of a double click.
void press(Control& t, int button, PointF p) {
    // Only the first button down chooses the press target. A second button pressed during a drag
    // joins the mask but leaves the implicit capture where it was.
    if (A::buttons() == 0)
        A::pressTarget() = t.weak_from_this();
    A::buttons() |= button;
    // Cleared on each press so that a plain click after a double click raises Click again;
    // doubleClick sets it after calling here.
    A::dblClickPending() = false;
    A::pointerAt(t, p);
    app().setToolTip(&t, "", {});
    if (button == MouseButton::Left && t.kind() != ControlKind::Form && t.canTakeFocus() && !t.hasFocus() &&
        t.isShown())
        A::moveFocus(&t);
}

// Searches depth first, in the order of controls(), and returns the first match or null. A hidden
// or disabled container is skipped with everything in it, so its buttons can't be reached by Enter
// or Esc.
template <class Pred>
Control* findButton(Container& c, Pred pred) {
    for (const auto& child : c.controls()) {
        if (!child->isShown() || !child->isEnabledInTree())
            continue;
        if (auto* b = dynamic_cast<CommandButton*>(child.get()); b && pred(*b))
            return b;
        if (auto* sub = dynamic_cast<Container*>(child.get()))
            if (Control* found = findButton(*sub, pred))
                return found;
    }
    return nullptr;
}

// What the form does with Tab, Enter and Esc after the control let them pass;
// returns whether it used the key (no KeyPress follows then).
bool dialogKey(Form& form, Control& target, int keyCode, int shift) {
    auto* text = dynamic_cast<TextBox*>(&target);
    if (keyCode == KeyCode::Tab && !(shift & (ShiftState::Ctrl | ShiftState::Alt))) {
        auto order = tabOrder(form);
        // With nothing to move to, Tab still counts as used, so no KeyPress follows it.
        if (order.empty())
            return true;
        auto it = std::find(order.begin(), order.end(), &target);
        std::size_t i = it == order.end() ? 0 : static_cast<std::size_t>(it - order.begin());
        // Both directions wrap round. With three controls, Shift+Tab from index 0 gives (0 + 3 -
        // 1) % 3 = 2, and Tab from index 2 gives 0. The size is added before subtracting 1 because
        // the index is unsigned. A target outside the order goes to the first entry.
        if (it != order.end())
            i = (shift & ShiftState::Shift) ? (i + order.size() - 1) % order.size() : (i + 1) % order.size();
        A::moveFocus(order[i]);
        return true;
    }
    if (keyCode == KeyCode::Return) {
        // A focused button takes Enter itself, ahead of the form's default button.
        if (target.kind() == ControlKind::CommandButton) {
            raiseClick(target);
            return true;
        }
        // Leaves Enter to a multi-line text box: returning false lets the KeyPress with character
        // 13 follow.
        if (text && text->multiLine())
            return false;
        if (Control* b = findButton(form, [](const CommandButton& x) { return x.isDefault(); })) {
            // findButton returns a raw pointer, and the Click handler may remove the button, so a
            // reference is held until raiseClick has finished.
            auto keep = b->shared_from_this();
            raiseClick(*b);
            return true;
        }
        return false;
    }
    if (keyCode == KeyCode::Escape) {
        if (Control* b = findButton(form, [](const CommandButton& x) { return x.isCancel(); })) {
            auto keep = b->shared_from_this();
            raiseClick(*b);
            return true;
        }
    }
    return false;
}

// Characters of the digit row and the punctuation keys, unshifted and shifted.
constexpr std::array<char, 10> kShiftedDigits = {')', '!', '@', '#', '$', '%', '^', '&', '*', '('};
struct OemKey {
    int keyCode;
    char plain;
    char shifted;
};
// Shared by charOfKey and strokeForChar, so one entry defines both directions: key 189 types '-'
// or, with Shift, '_', and typing '_' yields 189 with Shift.
constexpr std::array<OemKey, 11> kOemKeys = {{{186, ';', ':'}, {187, '=', '+'}, {188, ',', '<'}, {189, '-', '_'},
                                              {190, '.', '>'}, {191, '/', '?'}, {192, '`', '~'}, {219, '[', '{'},
                                              {220, '\\', '|'}, {221, ']', '}'}, {222, '\'', '"'}}};

}  // namespace

namespace input {

void mouseDown(Control& target, int button, int shift, PointF pos) {
    auto [t, p] = route(target, pos);
    // Tested before press, so a dropped press leaves the button mask, press target and focus
    // untouched.
    if (!t->isEnabledInTree())
        return;
    press(*t, button, p);
    const MouseEvent e{button, shift, p.x, p.y};
    t->onMouseDown(e);
    A::mouseDown(*t, e);
}

void doubleClick(Control& target, int button, int shift, PointF pos) {
    if (button != MouseButton::Left) {
        mouseDown(target, button, shift, pos);
        return;
    }
    auto [t, p] = route(target, pos);
    if (!t->isEnabledInTree())
        return;
    press(*t, button, p);
    // Must come after press, which clears the flag, and before the handler. It tells the matching
    // mouseUp not to raise Click.
    A::dblClickPending() = true;
    t->onDblClick();
    A::dblClick(*t);
}

void mouseMove(Control& target, int shift, PointF pos) {
    auto [t, p] = route(target, pos);
    if (!t->isEnabledInTree())
        return;
    A::pointerAt(*t, p);
    A::hover() = t;
    // Tooltips change only while no button is held. A control without a tip clears the current one
    // only if another control owns it, which avoids a call on each move.
    if (A::buttons() == 0) {
        if (!t->toolTipText().empty()) {
            const Point s = t->toScreen(p);
            app().setToolTip(t.get(), t->toolTipText(), {s.x + 12, s.y + 18});
        } else if (A::toolTipOwner() != t.get()) {
            app().setToolTip(t.get(), "", {});
        }
    }
    // A move reports the mask of all buttons held, whereas a press or release reports the single
    // button that changed.
    const MouseEvent e{A::buttons(), shift, p.x, p.y};
    t->onMouseMove(e);
    A::mouseMove(*t, e);
}

void mouseUp(Control& target, int button, int shift, PointF pos) {
    auto [t, p] = route(target, pos);
    // These two are read before the state below is reset, and route has to run before that too,
    // because it finds the pressed control through the button mask.
    const bool pressedHere = A::pressTarget().lock() == t;
    const bool wasDouble = A::dblClickPending();
    A::buttons() &= ~button;
    // The state is released before the enabled test, so a control disabled while pressed doesn't
    // keep the capture. While another button is still down, the press target stays.
    if (A::buttons() == 0) {
        A::pressTarget().reset();
        A::dblClickPending() = false;
    }
    if (!t->isEnabledInTree())
        return;
    A::pointerAt(*t, p);
    const MouseEvent e{button, shift, p.x, p.y};
    t->onMouseUp(e);
    A::mouseUp(*t, e);
    // Enabled is tested a second time because the MouseUp handlers may have disabled the control.
    // A release after dragging outside, or one ending a double click, raises no Click.
    if (button == MouseButton::Left && pressedHere && !wasDouble && inside(*t, p) && A::acceptsClick(*t) &&
        t->isEnabledInTree())
        raiseClick(*t);
}

void mouseWheel(Control& target, int delta, int shift, PointF pos) {
    // The wheel isn't routed through capture: it goes to the given target even while another
    // control holds the mouse.
    auto t = target.shared_from_this();
    if (!t->isEnabledInTree())
        return;
    // Combines modifiers and held buttons in one mask: Ctrl with the left button down gives
    // Control | LButton. Alt has no bit here and reaches the handler only through shift.
    int keys = 0;
    if (shift & ShiftState::Shift)
        keys |= WheelKeys::Shift;
    if (shift & ShiftState::Ctrl)
        keys |= WheelKeys::Control;
    if (A::buttons() & MouseButton::Left)
        keys |= WheelKeys::LButton;
    if (A::buttons() & MouseButton::Right)
        keys |= WheelKeys::RButton;
    if (A::buttons() & MouseButton::Middle)
        keys |= WheelKeys::MButton;
    const MouseWheelEvent e{delta, keys, shift, pos.x, pos.y};
    t->onMouseWheel(e);
    A::wheel(*t, e);
}

bool keyDown(Control& target, int keyCode, int shift) {
    auto t = target.shared_from_this();
    if (!t->isEnabledInTree())
        return false;
    KeyEvent e{keyCode, shift};
    Form* f = t->form();
    // The form is used after handlers that may unload it, so a reference is held beside the one to
    // the control.
    auto keepForm = f ? f->shared_from_this() : nullptr;
    // When the form is itself the target, the preview is skipped so that it doesn't get the key
    // twice.
    if (f && f->keyPreview() && f != t.get()) {
        f->onKeyDown(e);
        // A key code zeroed by a handler ends KeyDown here, yet the result is true: the character
        // may still arrive as a KeyPress.
        if (!e.keyCode)
            return true;
    }
    t->onKeyDown(e);
    if (!e.keyCode)
        return true;
    A::keyDown(*t, e);
    if (!e.keyCode)
        return true;
    // Reached only if the control's own handling left the key code set. A code replaced by a
    // handler is the one the form sees.
    return !(f && dialogKey(*f, *t, e.keyCode, e.shift));
}

void keyPress(Control& target, int keyAscii) {
    auto t = target.shared_from_this();
    if (!t->isEnabledInTree())
        return;
    Form* f = t->form();
    auto keepForm = f ? f->shared_from_this() : nullptr;
    if (f && f->keyPreview() && f != t.get()) {
        f->onKeyPress(keyAscii);
        // Handlers change the local copy of the character, so a replacement made by the form's
        // preview is what the control receives.
        if (!keyAscii)
            return;
    }
    t->onKeyPress(keyAscii);
    if (!keyAscii)
        return;
    A::keyPress(*t, keyAscii);
}

void keyUp(Control& target, int keyCode, int shift) {
    auto t = target.shared_from_this();
    if (!t->isEnabledInTree())
        return;
    KeyEvent e{keyCode, shift};
    Form* f = t->form();
    auto keepForm = f ? f->shared_from_this() : nullptr;
    if (f && f->keyPreview() && f != t.get()) {
        f->onKeyUp(e);
        if (!e.keyCode)
            return;
    }
    t->onKeyUp(e);
    if (!e.keyCode)
        return;
    A::keyUp(*t, e);
}

void keyStroke(Control& target, int keyCode, int shift, int ch) {
    auto keep = target.shared_from_this();
    if (keyCode == 0) {
        if (ch)
            keyPress(target, ch);
        return;
    }
    const bool typed = keyDown(target, keyCode, shift);
    // Focus is read again after each step, since a handler may have moved it. With no focused
    // control, the remaining events are dropped.
    if (Control* now = app().focused(); now && typed && ch)
        keyPress(*now, ch);
    if (Control* now = app().focused())
        keyUp(*now, keyCode, shift);
}

// The button mask and press target are kept, so a drag that leaves the windows still has its
// receiver.
void mouseLeave() {
    A::hover().reset();
    app().setToolTip(nullptr, "", {});
}

int charOfKey(int keyCode, int shift) {
    const bool shifted = shift & ShiftState::Shift;
    if (shift & ShiftState::Alt)
        return 0;
    if (keyCode >= 'A' && keyCode <= 'Z') {
        // Ctrl with a letter types its control character: 'C' gives 67 - 65 + 1 = 3. For the other
        // keys Ctrl types nothing.
        if (shift & ShiftState::Ctrl)
            return keyCode - 'A' + 1;
        return shifted ? keyCode : keyCode - 'A' + 'a';
    }
    if (shift & ShiftState::Ctrl)
        return 0;
    if (keyCode >= '0' && keyCode <= '9')
        return shifted ? kShiftedDigits[static_cast<std::size_t>(keyCode - '0')] : keyCode;
    if (keyCode >= KeyCode::Numpad0 && keyCode <= KeyCode::Numpad0 + 9)
        return '0' + keyCode - KeyCode::Numpad0;
    switch (keyCode) {
    case KeyCode::Space: return ' ';
    case KeyCode::Return: return 13;
    case KeyCode::Escape: return 27;
    case KeyCode::Back: return 8;
    case KeyCode::Multiply: return '*';
    case KeyCode::Add: return '+';
    case KeyCode::Subtract: return '-';
    case KeyCode::Decimal: return '.';
    case KeyCode::Divide: return '/';
    default: break;
    }
    for (const OemKey& k : kOemKeys)
        if (k.keyCode == keyCode)
            return shifted ? k.shifted : k.plain;
    return 0;
}

}  // namespace input

// Finds the keystroke that types a character: 'a' is key 65 without Shift, '%' is key '5' with
// Shift. '+' resolves to key 187 with Shift, not to the keypad's Add.
KeyStroke strokeForChar(char32_t ch) {
    const int c = static_cast<int>(ch);
    if (c >= 'a' && c <= 'z')
        return {c - 'a' + 'A', 0, c};
    if (c >= 'A' && c <= 'Z')
        return {c, ShiftState::Shift, c};
    if (c >= '0' && c <= '9')
        return {c, 0, c};
    for (std::size_t i = 0; i < kShiftedDigits.size(); ++i)
        if (kShiftedDigits[i] == c)
            return {static_cast<int>('0' + i), ShiftState::Shift, c};
    switch (c) {
    case ' ': return {KeyCode::Space, 0, c};
    case '\r':
    // A line feed is typed as Enter, so its character becomes 13.
    case '\n': return {KeyCode::Return, 0, 13};
    case '\t': return {KeyCode::Tab, 0, 9};
    case 8: return {KeyCode::Back, 0, 8};
    case 27: return {KeyCode::Escape, 0, 27};
    default: break;
    }
    for (const OemKey& k : kOemKeys) {
        if (k.plain == c)
            return {k.keyCode, 0, c};
        if (k.shifted == c)
            return {k.keyCode, ShiftState::Shift, c};
    }
    // Key code 0 makes keyStroke send the character as a KeyPress alone.
    return {0, 0, c};
}

}  // namespace kt::forms
