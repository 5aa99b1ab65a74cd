// Internal helpers shared by the model's sources; not part of the interface.
#pragma once

#include <vector>

#include "application.h"
#include "control.h"
#include "sendkeys.h"

namespace kt::forms {

class Form;

/// The controls of `form` that Tab visits, in order.
std::vector<Control*> tabOrder(Form& form);

/// The key and shift state that type character `ch` on a US keyboard; keyCode 0 when
/// no key types it (it comes from an input method).
KeyStroke strokeForChar(char32_t ch);

/// Access of the input functions to what controls and the application keep private.
struct InputAccess {
    static Application& a() { return app(); }
    static std::weak_ptr<Control>& pressTarget() { return app().m_pressTarget; }
    static std::weak_ptr<Control>& explicitCapture() { return app().m_explicitCapture; }
    static std::weak_ptr<Control>& hover() { return app().m_hover; }
    static int& buttons() { return app().m_buttons; }
    static bool& dblClickPending() { return app().m_dblClickPending; }
    static void moveFocus(Control* c) { app().moveFocus(c); }
    static const Control* toolTipOwner() { return app().m_toolTipOwner.lock().get(); }
    static PointF& lastMouse(Control& c) { return c.m_lastMouse; }
    /// Records where a mouse event happened, on the control and on the screen.
    static void pointerAt(Control& c, PointF p) {
        c.m_lastMouse = p;
        app().m_mouseScreen = c.toScreen(p);
    }
    static void mouseDown(Control& c, const MouseEvent& e) { c.defaultMouseDown(e); }
    static void mouseMove(Control& c, const MouseEvent& e) { c.defaultMouseMove(e); }
    static void mouseUp(Control& c, const MouseEvent& e) { c.defaultMouseUp(e); }
    static void click(Control& c) { c.defaultClick(); }
    static void dblClick(Control& c) { c.defaultDblClick(); }
    static void wheel(Control& c, const MouseWheelEvent& e) { c.defaultMouseWheel(e); }
    static void keyDown(Control& c, KeyEvent& e) { c.defaultKeyDown(e); }
    static void keyPress(Control& c, int& ascii) { c.defaultKeyPress(ascii); }
    static void keyUp(Control& c, KeyEvent& e) { c.defaultKeyUp(e); }
    static bool acceptsClick(const Control& c);
};

}  // namespace kt::forms
