// Input simulation: drive a form or user control by control name the way a user does.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "events.h"
#include "geometry.h"

namespace kt::forms {

class Container;
class Control;
class Form;
class Menu;

/// Drives the controls under one root (a form, or a deliverable's user control) by
/// the names of its controls (Container::control paths), raising exactly the events a
/// user's action raises, with either backend. Positions are in the named control's
/// units; the event goes to whatever lies on top at that point (a child, a sibling
/// above it), as a real pointer would hit it. After each action, posted work runs
/// (SendKeys keystrokes, for example).
///
/// Errors (FormsError): an unknown control or menu item; a control that is not shown
/// (a user cannot point at it); input to a form behind a modal form; a root that has
/// been destroyed. Input to a disabled control is silently dropped, as the system
/// drops it; every pointing action returns the control that received the press (kept
/// alive for the caller even if the action destroyed it).
class Ui {
public:
    explicit Ui(Container& root);

    Container& root() const;
    Control& control(std::string_view path) const;

    /// Left press and release at the centre (Click). A path whose last name is no
    /// control but a part of the site before it (a toolbar's tool by key,
    /// "KttbrControl.btnPrint") clicks the centre of that part.
    std::shared_ptr<Control> click(std::string_view path);
    /// Press, release, second press as double click and release, at the centre.
    std::shared_ptr<Control> dblClick(std::string_view path);
    /// The same at `pos` (a cell of a grid, say).
    std::shared_ptr<Control> dblClick(std::string_view path, PointF pos);
    std::shared_ptr<Control> mouseDown(std::string_view path, PointF pos, int button = MouseButton::Left,
                                       int shift = 0);
    void mouseMove(std::string_view path, PointF pos, int shift = 0);
    void mouseUp(std::string_view path, PointF pos, int button = MouseButton::Left, int shift = 0);
    /// Press at `from`, `steps` moves in a straight line to `to`, release at `to`.
    std::shared_ptr<Control> drag(std::string_view path, PointF from, PointF to, int button = MouseButton::Left,
                                  int shift = 0, int steps = 4);
    /// `notches` wheel notches (positive away from the user, negative towards) to the
    /// control that has the focus, one event per notch; shift: ShiftState bits.
    void wheel(int notches, int shift = 0);

    void setFocus(std::string_view path);
    /// KeyDown, KeyPress when the key types a character, KeyUp, to the focused control.
    void pressKey(int keyCode, int shift = 0);
    void keyDown(int keyCode, int shift = 0);
    void keyPress(int keyAscii);
    void keyUp(int keyCode, int shift = 0);
    /// Focuses the text box or other control at `path` and types `text` (UTF-8):
    /// KeyDown/KeyPress/KeyUp per character (KeyPress alone for characters no key
    /// types, such as Chinese ones committed by an input method).
    void typeText(std::string_view path, std::string_view text);
    /// Keystrokes in SendKeys syntax to the focused control, delivered at once.
    void sendKeys(std::string_view keys);

    /// Chooses a menu item of the root's scope by path ("mnuFile.mnuOpen").
    void chooseMenu(std::string_view path);
    /// Presses the drop-down arrow of a command button.
    void dropDown(std::string_view path);
    /// Closes the root's form with its close box (QueryUnload with FormControlMenu);
    /// returns whether it was unloaded.
    bool closeBox();

private:
    Control& shownControl(std::string_view path) const;
    void checkReachable(Control& c) const;
    void settle() const;

    std::weak_ptr<Control> m_root;
};

}  // namespace kt::forms
