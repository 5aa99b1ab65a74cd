// A text box with text, caret, selection and editing keys.
#pragma once

#include <string>
#include <string_view>

#include "control.h"

namespace kt::forms {

/// A text box. Text is UTF-8 at the interface; SelStart and SelLength count
/// characters. The editing itself (typed characters replacing the selection,
/// Backspace, Delete, Left, Right, Home, End) happens here, in the model, after the
/// key events ran, so both backends edit the same way and a KeyPress handler that sets
/// KeyAscii to 0 keeps the character out. Change is raised whenever the text changes,
/// by typing or by setText.
class TextBox : public Control {
public:
    std::string text() const;
    void setText(std::string_view text);
    /// Caret position (characters before the caret); clamped to the text.
    int selStart() const { return m_selStart; }
    void setSelStart(int value);
    int selLength() const { return m_selLength; }
    void setSelLength(int value);
    std::string selText() const;
    /// Replaces the selection, leaving the caret after the new text.
    void setSelText(std::string_view text);
    /// 0 for no limit; typing stops at the limit, setText does not.
    int maxLength() const { return m_maxLength; }
    void setMaxLength(int value) { m_maxLength = value; }
    bool multiLine() const { return m_multiLine; }
    void setMultiLine(bool value);
    /// Read-only text box: keys move the caret but change nothing.
    bool locked() const { return m_locked; }
    void setLocked(bool value) { m_locked = value; }

    bool canTakeFocus() const override { return true; }

    Event<> onChange;

protected:
    TextBox(std::string name, int index);
    friend class Container;
    void defaultKeyDown(KeyEvent& e) override;
    void defaultKeyPress(int& ascii) override;

private:
    void replaceSelection(std::u32string_view with);
    void assign(std::u32string text);

    std::u32string m_text;
    int m_selStart = 0;
    int m_selLength = 0;
    int m_maxLength = 0;
    bool m_multiLine = false;
    bool m_locked = false;
};

}  // namespace kt::forms
