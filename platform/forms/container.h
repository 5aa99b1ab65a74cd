// Controls that hold other controls: forms, user controls and picture boxes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "control.h"

namespace kt::forms {

class Menu;

/// A control with children, a scale mode for measuring them, and (for forms and user
/// controls) a naming scope: names are unique within a form or user control, compared
/// without regard to case, and found from anywhere in it.
class Container : public Control {
public:
    ~Container() override;

    ScaleMode scaleMode() const { return m_scaleMode; }
    void setScaleMode(ScaleMode mode);
    ScaleMode units() const override { return m_scaleMode; }
    /// The client area in this container's own units.
    float scaleWidth() const;
    float scaleHeight() const;

    /// Creates a child of type T named `name` (index >= 0 for an element of a
    /// control array), placed on top of its siblings. Throws FormsError when the
    /// naming scope already has a control of that name and index.
    template <class T>
    T& add(std::string name, int index = -1) {
        std::shared_ptr<T> child(new T(std::move(name), index));
        T& ref = *child;
        insert(std::move(child));
        return ref;
    }
    /// Places an existing control here (a deliverable's user control in a host's
    /// form), taking it from its previous container; the caller may keep its own
    /// reference. Same naming rule as add.
    void adopt(const std::shared_ptr<Control>& child);
    /// Takes `child` out of this container and returns it; it stays alive as long as
    /// someone holds it. Throws FormsError when it is not a child of this container.
    std::shared_ptr<Control> remove(Control& child);

    /// Children from back to front (the last one is on top).
    const std::vector<std::shared_ptr<Control>>& controls() const { return m_children; }

    /// The control at `path`: names separated by ".", each one looked up in the naming
    /// scope reached so far ("picToolBar", "KtOCRCtl1.cmdbar", "mnu(2)"); "" is this
    /// container. Throws FormsError naming the missing part and listing what is there.
    Control& control(std::string_view path);
    /// The same, nullptr when there is no such control.
    Control* findControl(std::string_view path);
    /// control(path) as T; throws FormsError when the control is of another kind.
    template <class T>
    T& controlAs(std::string_view path) {
        Control& c = control(path);
        if (auto* t = dynamic_cast<T*>(&c))
            return *t;
        throwWrongKind(c);
    }

    /// The deepest visible, enabled child under `pointTwips` (relative to this
    /// container's client origin), or this container when no child is there.
    Control& childAt(PointF pointTwips);

    /// Whether this container starts a naming scope (forms and user controls).
    bool isNamingScope() const { return kind() == ControlKind::Form || kind() == ControlKind::UserControl; }

    /// Menus of this scope (forms and user controls hold them); see Menu.
    Menu& addMenu(std::string name, std::string caption, int index = -1);
    /// The menu or item at `path` ("mnuPopUP", "mnuPopUP.mnuPropName(3)"); throws
    /// FormsError when it does not exist.
    Menu& menu(std::string_view path);
    const std::vector<std::shared_ptr<Menu>>& menus() const { return m_menus; }

protected:
    Container(ControlKind kind, std::string name, int index, ScaleMode mode);
    void realize() override;
    void unrealize() override;
    bool raisesResize() const override { return true; }

private:
    friend class Control;
    void insert(std::shared_ptr<Control> child);
    void checkNameFree(const Control& child) const;
    [[noreturn]] static void throwWrongKind(const Control& c);

    ScaleMode m_scaleMode;
    std::vector<std::shared_ptr<Control>> m_children;
    std::vector<std::shared_ptr<Menu>> m_menus;
};

}  // namespace kt::forms
