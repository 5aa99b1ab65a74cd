// A tooltip window with tools: rectangles of a control that show a text.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "geometry.h"

namespace kt::forms {

class Control;

/// A tooltip window owned by one control, with tools (id → rectangle in the
/// control's pixels and a text). Mouse moves relayed to it show the text of the tool
/// under the pointer and hide the tip elsewhere, as the system's tooltip control does.
/// A destroyed owner makes every call do nothing.
class ToolTip {
public:
    explicit ToolTip(Control& owner);
    ~ToolTip();
    ToolTip(const ToolTip&) = delete;
    ToolTip& operator=(const ToolTip&) = delete;

    /// Adds or replaces tool `id`.
    void setTool(int id, const Rect& rect, std::string text);
    void setToolRect(int id, const Rect& rect);
    void setToolText(int id, std::string text);
    void removeTool(int id);
    bool hasTool(int id) const { return m_tools.count(id) != 0; }
    std::size_t toolCount() const { return m_tools.size(); }

    bool active() const { return m_active; }
    void setActive(bool active);
    /// Delay before the tip shows, in milliseconds (kept for the backend; the model
    /// shows at once).
    int delay() const { return m_delay; }
    void setDelay(int ms) { m_delay = ms; }

    /// A mouse move at `pos` (pixels of the owner).
    void relayMouseMove(Point pos);
    void hide();
    /// The text shown now, "" when hidden.
    const std::string& shownText() const { return m_shown; }

private:
    struct Tool {
        Rect rect;
        std::string text;
    };
    std::weak_ptr<Control> m_owner;
    std::map<int, Tool> m_tools;
    bool m_active = true;
    int m_delay = 500;
    std::string m_shown;
};

}  // namespace kt::forms
