// The floating signature toolbar and its owner-drawn drop-down menus.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/geometry.h"

namespace kt::forms {
class CommandButton;
class Control;
class Form;
class Menu;
class Painter;
struct MenuItemState;
}  // namespace kt::forms

namespace kt::signctl {

/// Which window owns a toolbar: the menus of the zoom window draw their frames in
/// fixed colours.
enum class ToolBarOwner { Control, Zoom };
enum class ToolBarLayout { Vertical, Horizontal };

/// What the owner's pen looks like now, for the menus' check marks.
struct PenState {
    std::uint32_t color = 0;
    std::int32_t width = 2;
};

/// The toolbar's buttons inside its floating window: 32783, 32788, 32791, 32784,
/// 32786, 32785, 32787 with separators after the first, the fourth and the sixth,
/// the drop-down arrows on 32784, 32785, 32786 and 32787, and the two hidden buttons
/// 32789 and 32790. Each button shows its picture and has its command text as tooltip.
class CSignToolBar {
public:
    explicit CSignToolBar(kt::forms::Form& frame);

    /// Places the buttons in a row or a column and sizes the window to them; the
    /// window's title becomes "签名工具条".
    void layout(ToolBarLayout layout);
    ToolBarLayout currentLayout() const { return m_layout; }
    /// The button of command `id`; nullptr for a number that is no button.
    kt::forms::CommandButton* button(int id) const;
    /// The control name of a command's button, "tb32783".
    static std::string buttonName(int id);

private:
    kt::forms::Form& m_frame;
    ToolBarLayout m_layout = ToolBarLayout::Vertical;
};

/// The small tool window that carries the toolbar, a child of the owning window:
/// button clicks go to the owner's command handler at once; drop-down arrows open
/// the owner-drawn menus at the button's lower left corner, with the owner's pen
/// colour and width checked; the chosen item arrives as a command too.
class CSignMiniFrame {
public:
    using CommandHandler = std::function<void(int)>;
    using PenQuery = std::function<PenState()>;

    CSignMiniFrame(kt::forms::Control& owner, ToolBarOwner ownerKind, CommandHandler onCommand, PenQuery pen);
    ~CSignMiniFrame();
    CSignMiniFrame(const CSignMiniFrame&) = delete;
    CSignMiniFrame& operator=(const CSignMiniFrame&) = delete;

    /// Floats the toolbar with its top-left corner at `screen` (pixels), laid out as
    /// `layout`, shows it above its owner and gives it the focus.
    void showAt(kt::forms::Point screen, ToolBarLayout layout);
    void hide();
    bool visible() const;
    kt::forms::Form& frame() { return *m_frame; }
    CSignToolBar& toolBar() { return *m_toolBar; }
    bool ownedByZoom() const { return m_ownerKind == ToolBarOwner::Zoom; }

    /// The drop-down menu of button `id` (32784 eraser sizes, 32785 widths, 32786
    /// colours, 32787 seal commands), with the check mark of the owner's pen; null for
    /// other buttons.
    std::shared_ptr<kt::forms::Menu> buildMenu(int id);
    /// Builds and shows that menu below the button; the choice runs as a command.
    void dropDown(int id);

    /// The tooltip text of a tool: the command's text, at most 80 characters; "" for
    /// other numbers.
    static std::string toolTipText(int id);

    /// Draws one owner-drawn menu item of command `id` in `rect`.
    static void drawMenuItem(kt::forms::Painter& painter, const kt::forms::Rect& rect, int id,
                             const kt::forms::MenuItemState& state, ToolBarOwner ownerKind);

private:
    kt::forms::Control& m_owner;
    ToolBarOwner m_ownerKind;
    CommandHandler m_onCommand;
    PenQuery m_pen;
    std::shared_ptr<kt::forms::Form> m_frame;
    std::unique_ptr<CSignToolBar> m_toolBar;
};

}  // namespace kt::signctl
