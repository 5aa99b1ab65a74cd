// The application object: the backend in use, the screen, focus, capture, the forms
// that are loaded, posted work and SendKeys.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "backend.h"
#include "screen.h"

namespace kt::forms {

class Control;
class Form;
class HeadlessBackend;

/// What the mouse events now arriving come from: Qt turns a tablet pen's events into
/// mouse events and says which end of the pen touched.
enum class PointerKind { Mouse, Pen, PenEraser };

/// One per process, used from the user-interface thread only (app()). It starts with
/// a HeadlessBackend; a Qt program installs the Qt backend before creating forms.
class Application {
public:
    static Application& instance();

    Backend& backend() { return *m_backend; }
    /// Replaces the backend; every loaded form gets peers of the new one.
    void setBackend(std::unique_ptr<Backend> backend);
    /// The backend when it is the headless one, else nullptr.
    HeadlessBackend* headless();

    Screen& screen() { return m_screen; }
    const ScreenInfo& screenInfo() const { return m_screenInfo; }

    /// The control that has the keyboard focus, nullptr when none of the
    /// application's windows has it. Inside a LostFocus handler this is already the
    /// control that receives the focus.
    Control* focused() const;
    Form* activeForm() const;
    /// The control holding the mouse capture (explicit, or implicit while a button is
    /// held after a press on it).
    Control* capture() const;
    /// Takes the focus away from every control (the user switched to another program).
    void clearFocus();

    /// Default caption of message boxes whose owner has no library name.
    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }

    /// Loaded forms, in the order they were loaded.
    std::vector<Form*> forms() const;
    /// The modal form in front, nullptr when none is open.
    Form* topModalForm() const;

    /// Runs `task` after the current event (posted work). The one member that worker
    /// threads may call: the task still runs on the user-interface thread.
    void post(std::function<void()> task);
    /// Runs pending work and events (DoEvents).
    void doEvents();
    /// Posts keystrokes in SendKeys syntax ("{PGDN}", "+{TAB}", "^a", "abc~") for the
    /// control that has the focus when they are delivered. Throws FormsError for a key
    /// name it does not know, before posting anything.
    void sendKeys(std::string_view keys);

    /// Where the pointer was at the last mouse event, in screen pixels.
    Point mouseScreenPos() const { return m_mouseScreen; }
    /// The device of the mouse event being handled; backends set it before they
    /// deliver one (input simulation is the mouse unless a test says otherwise).
    PointerKind pointer() const { return m_pointer; }
    void setPointer(PointerKind kind) { m_pointer = kind; }

    /// The tooltip text shown now ("" when none) and the control it belongs to.
    const std::string& toolTip() const { return m_toolTip; }
    void setToolTip(const Control* control, const std::string& text, Point screenPos);

    /// Runs the backend's event loop until no form is shown.
    int run() { return m_backend->run(); }

private:
    friend class Control;
    friend class Container;
    friend class Form;
    friend struct InputAccess;
    Application();

    void moveFocus(Control* to);
    void forget(Control& control);
    void formLoaded(Form& form);
    void formUnloaded(Form& form);
    void formShown(Form& form);
    void formHidden(Form& form);

    std::unique_ptr<Backend> m_backend;
    ScreenInfo m_screenInfo;
    Screen m_screen;
    std::string m_title = "Kt";
    std::weak_ptr<Control> m_focus;
    std::weak_ptr<Control> m_explicitCapture;
    std::weak_ptr<Control> m_pressTarget;  // implicit capture while buttons are held
    std::weak_ptr<Control> m_hover;
    int m_buttons = 0;
    Point m_mouseScreen;
    PointerKind m_pointer = PointerKind::Mouse;
    bool m_dblClickPending = false;
    std::vector<std::weak_ptr<Control>> m_forms;       // loaded
    std::vector<std::weak_ptr<Control>> m_modalStack;  // shown modally, innermost last
    std::vector<std::weak_ptr<Control>> m_shownOrder;  // shown forms, most recently activated last
    std::string m_toolTip;
    std::weak_ptr<const Control> m_toolTipOwner;
};

/// Application::instance().
inline Application& app() { return Application::instance(); }

}  // namespace kt::forms
