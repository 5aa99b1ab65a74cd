// A push button, optionally with a picture and a drop-down arrow.
#pragma once

#include <memory>
#include <string>

#include "control.h"

namespace kt::forms {

/// A command button. A left click, Space, or Enter while it has the focus raises
/// Click; Enter anywhere on its form clicks the default button and Esc the cancel
/// button. With a drop-down arrow the right part of the button (arrowWidth pixels)
/// raises DropDown instead of Click, as the buttons of a floating tool window do.
class CommandButton : public Control {
public:
    static constexpr int kArrowWidth = 12;  // pixels

    const std::string& caption() const { return m_caption; }
    void setCaption(std::string caption);
    bool isDefault() const { return m_default; }
    void setDefault(bool value);
    bool isCancel() const { return m_cancel; }
    void setCancel(bool value) { m_cancel = value; }
    /// Graphical buttons show their picture (stretched to the face) before the caption.
    const std::shared_ptr<const Image>& picture() const { return m_picture; }
    void setPicture(std::shared_ptr<const Image> picture);
    bool hasDropDownArrow() const { return m_dropDownArrow; }
    void setDropDownArrow(bool value);

    bool canTakeFocus() const override { return true; }

    /// The arrow part was pressed.
    Event<> onDropDown;

protected:
    CommandButton(std::string name, int index);
    friend class Container;
    void defaultMouseDown(const MouseEvent& e) override;
    void defaultKeyUp(KeyEvent& e) override;

private:
    friend struct InputAccess;
    bool inArrow(float x) const;

    std::string m_caption;
    bool m_default = false;
    bool m_cancel = false;
    std::shared_ptr<const Image> m_picture;
    bool m_dropDownArrow = false;
    bool m_arrowPressed = false;
};

}  // namespace kt::forms
