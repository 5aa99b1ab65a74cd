// A label: a caption that takes no focus.
#pragma once

#include <string>

#include "control.h"

namespace kt::forms {

/// A label. Alignment 0 left, 1 right, 2 centre; back style 0 transparent, 1 opaque.
class Label : public Control {
public:
    const std::string& caption() const { return m_caption; }
    void setCaption(std::string caption);
    int alignment() const { return m_alignment; }
    void setAlignment(int alignment);
    int backStyle() const { return m_backStyle; }
    void setBackStyle(int style);
    bool wordWrap() const { return m_wordWrap; }
    void setWordWrap(bool value);
    int borderStyle() const { return m_borderStyle; }
    void setBorderStyle(int style);

protected:
    Label(std::string name, int index);
    friend class Container;

private:
    std::string m_caption;
    int m_alignment = 0;
    int m_backStyle = 1;
    bool m_wordWrap = true;
    int m_borderStyle = 0;
};

}  // namespace kt::forms
