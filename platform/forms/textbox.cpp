// TextBox: text, selection and the editing keys.
#include "textbox.h"

#include <algorithm>

#include "error.h"
#include "utf8.h"

namespace kt::forms {

// Keeps the text as UTF-32, so that positions count characters, and converts to UTF-8 at the
// interface. Typing, Backspace, Delete and setSelText pass through replaceSelection, which hands
// the new text to assign; setText goes to assign directly. Throughout, the selection has to stay
// inside the text: start plus length never exceeds its size.
TextBox::TextBox(std::string name, int index) : Control(ControlKind::TextBox, std::move(name), index) {
    setForeColor(SystemColor::WindowText);
}

std::string TextBox::text() const { return detail::toUtf8(m_text); }

// The caret goes to 0 before the text changes, so an old selection can't point past the end of a
// shorter text.
void TextBox::setText(std::string_view text) {
    m_selStart = 0;
    m_selLength = 0;
    assign(detail::toUtf32(text));
}

void TextBox::assign(std::u32string text) {
    // Change is raised only when the text really changes; the caret may have moved
    // either way.
    const bool differs = text != m_text;
    m_text = std::move(text);
    changed(Change::Text);
    if (differs) {
        // A Change handler may drop the last other reference to this box; this one keeps it alive
        // until the event has finished.
        auto keep = weak_from_this().lock();
        onChange();
    }
}

void TextBox::setSelStart(int value) {
    if (value < 0)
        throw FormsError("invalid property value: SelStart of \"" + path() + "\" cannot be negative");
    m_selStart = std::min(value, static_cast<int>(m_text.size()));
    m_selLength = 0;
    changed(Change::Text);
}

void TextBox::setSelLength(int value) {
    if (value < 0)
        throw FormsError("invalid property value: SelLength of \"" + path() + "\" cannot be negative");
    // Limited to what follows the caret: in "3/12" with the start at 2, a length of 5 becomes 2.
    m_selLength = std::min(value, static_cast<int>(m_text.size()) - m_selStart);
    changed(Change::Text);
}

std::string TextBox::selText() const {
    return detail::toUtf8(std::u32string_view(m_text).substr(static_cast<std::size_t>(m_selStart),
                                                                 static_cast<std::size_t>(m_selLength)));
}

void TextBox::setSelText(std::string_view text) { replaceSelection(detail::toUtf32(text)); }

void TextBox::setMultiLine(bool value) {
    m_multiLine = value;
    changed(Change::Appearance);
}

// Edits a copy, because assign compares it with the old text. The caret is moved first, so a
// Change handler already sees its final place: replacing "12" in "3/12" by "x" leaves it at 3.
void TextBox::replaceSelection(std::u32string_view with) {
    std::u32string t = m_text;
    t.replace(static_cast<std::size_t>(m_selStart), static_cast<std::size_t>(m_selLength), with);
    m_selStart += static_cast<int>(with.size());
    m_selLength = 0;
    assign(std::move(t));
}

void TextBox::defaultKeyDown(KeyEvent& e) {
    const int size = static_cast<int>(m_text.size());
    const int selEnd = m_selStart + m_selLength;
    switch (e.keyCode) {
    case KeyCode::Left:
        // With a selection, Left only collapses it to its start, and Right to its end, without a
        // further step.
        m_selStart = m_selLength ? m_selStart : std::max(m_selStart - 1, 0);
        m_selLength = 0;
        changed(Change::Text);
        break;
    case KeyCode::Right:
        m_selStart = m_selLength ? selEnd : std::min(m_selStart + 1, size);
        m_selLength = 0;
        changed(Change::Text);
        break;
    case KeyCode::Home:
        m_selStart = 0;
        m_selLength = 0;
        changed(Change::Text);
        break;
    case KeyCode::End:
        m_selStart = size;
        m_selLength = 0;
        changed(Change::Text);
        break;
    case KeyCode::Delete:
        if (m_locked)
            break;
        // Without a selection the next character is selected and removed. At the end of the text
        // nothing is selected, the text stays equal and Change isn't raised.
        if (!m_selLength && m_selStart < size)
            m_selLength = 1;
        replaceSelection({});
        break;
    default:
        break;
    }
}

void TextBox::defaultKeyPress(int& ascii) {
    if (m_locked)
        return;
    if (ascii == 8) {
        if (!m_selLength && m_selStart > 0) {
            --m_selStart;
            m_selLength = 1;
        }
        replaceSelection({});
        return;
    }
    if (ascii == 13) {
        if (m_multiLine)
            replaceSelection(U"\r\n");
        return;
    }
    if (ascii < 32 || ascii == 127)
        return;  // control characters (Esc, Ctrl+letters) type nothing
    // The selected characters are about to be replaced, so they don't count: a full box with one
    // character selected still accepts a key.
    if (m_maxLength > 0 && static_cast<int>(m_text.size()) - m_selLength >= m_maxLength)
        return;
    const char32_t c = static_cast<char32_t>(ascii);
    replaceSelection(std::u32string_view(&c, 1));
}

}  // namespace kt::forms
