// User input as it reaches one control: the entry points for backends, which have
// found the control under the pointer themselves, and for input simulation (ui.h).
#pragma once

#include "events.h"
#include "geometry.h"

namespace kt::forms {

class Control;
class Form;

/// Each function raises exactly the events the system raises for that piece of input,
/// in its order, then lets the control do its own handling:
/// - a press moves the focus first (GotFocus/LostFocus) when the left button goes down
///   on a control that takes it, then raises MouseDown; while any button is held the
///   pressed control keeps receiving moves and the release (implicit capture), and an
///   explicit capture (Control::setCapture) takes every mouse event;
/// - a release raises MouseUp and then, for the left button released inside the
///   control, Click;
/// - the second press of a double click raises DblClick in place of MouseDown, and its
///   release raises MouseUp without Click (MouseDown, MouseUp, Click, DblClick, MouseUp);
/// - keys go to the form first when its keyPreview is set, then to the control;
///   KeyAscii or KeyCode set to 0 by a handler stops the key there; Tab moves the
///   focus, Enter clicks the focused or default button, Esc the cancel button.
/// Positions are in the control's units. Input to a control that is disabled (itself
/// or a container) is dropped, as the system drops it.
namespace input {

void mouseDown(Control& target, int button, int shift, PointF pos);
void mouseMove(Control& target, int shift, PointF pos);
void mouseUp(Control& target, int button, int shift, PointF pos);
void doubleClick(Control& target, int button, int shift, PointF pos);
/// One wheel event of `delta` (120 per notch, positive away from the user) delivered
/// to `target`; the system sends the wheel to the control that has the focus.
void mouseWheel(Control& target, int delta, int shift, PointF pos);
/// Returns whether a KeyPress may follow: false when the key went nowhere (disabled
/// control) or the form used it (Tab moved the focus, Enter or Esc clicked a button).
bool keyDown(Control& target, int keyCode, int shift);
void keyPress(Control& target, int keyAscii);
void keyUp(Control& target, int keyCode, int shift);
/// A whole keystroke: KeyDown, then KeyPress with `ch` when it types a character
/// (ch != 0) and the form did not use the key, then KeyUp; the later events go to the
/// control that has the focus by then. keyCode 0 is a character no key types (from an
/// input method): KeyPress alone.
void keyStroke(Control& target, int keyCode, int shift, int ch);
/// The pointer left the application's windows: the tooltip hides.
void mouseLeave();

/// Whether `keyCode` with `shift` types a character, and which (KeyPress's KeyAscii).
int charOfKey(int keyCode, int shift);

}  // namespace input
}  // namespace kt::forms
