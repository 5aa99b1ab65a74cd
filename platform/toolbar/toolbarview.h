// The painted face of the toolbar: layout, painting and user input.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/forms/geometry.h"
#include "platform/forms/site.h"

namespace kt::forms {
class Menu;
}

namespace kt::toolbar {

class ActiveBar2;
class Band;
class Tool;

/// The view of the toolbar's main band (ActiveBar2::mainBand) in a site: tools laid
/// out from the left at the screen's scale, tools that do not fit behind a chevron
/// that opens them as a menu. Buttons show their icon (or their caption when they have
/// none), edit tools their caption as a label before the field. The tooltip is the
/// tool's ToolTipText, or its caption when it has none.
///
/// Input: a left press and release on the same enabled tool clicks it; on the arrow of
/// a drop-down button it opens the tool's band as a menu, and the tool chosen there is
/// clicked; on a combo's arrow it raises ComboDrop and opens the entries. Pressing on
/// an edit tool gives it the keyboard: typed characters, Backspace, Delete, Left,
/// Right, Home and End edit its text; Up and Down move a combo's selection (raising
/// ComboSelChange); every key raises ToolKeyDown first. Hidden tools are not laid out
/// and disabled ones take no input.
class ToolbarView : public forms::SiteView {
public:
    explicit ToolbarView(ActiveBar2& bar);
    ~ToolbarView() override;

    /// Where a tool lies, in pixels of the site: the whole tool, and for drop-down
    /// buttons and combos the part with the arrow. Empty when the tool is not shown
    /// (hidden, on no shown band, or behind the chevron).
    struct Item {
        Tool* tool = nullptr;
        forms::Rect rect;    // whole tool
        forms::Rect field;   // edit field of a text or combo tool
        forms::Rect arrow;   // drop-down arrow
        forms::Rect label;   // caption of an edit tool
    };
    std::optional<Item> itemOf(const Tool& tool) const;
    /// The chevron's rectangle, empty when every tool fits.
    forms::Rect chevron() const { return m_chevron; }
    /// The edit tool that has the keyboard, or nullptr.
    Tool* focusTool() const { return m_focusTool; }
    /// The caret's position in the focus tool's text (in UTF-16 units).
    int caret() const { return m_caret; }
    /// The scale of the screen: 1 at 96 dpi, 2 at 192 dpi.
    float scale() const;

    /// Lays out again and repaints.
    void update();
    /// Drops every reference to a tool that is being removed.
    void forget(const Tool* tool);

    void paint(forms::Painter& painter) override;
    void mouseDown(const forms::MouseEvent& e) override;
    void mouseMove(const forms::MouseEvent& e) override;
    void mouseUp(const forms::MouseEvent& e) override;
    void keyDown(forms::KeyEvent& e) override;
    void keyPress(int& ascii) override;
    void focusChanged(bool gained) override;
    void resized() override;
    std::string_view viewType() const override { return "ActiveBar2"; }
    /// A shown tool by key: a drop-down button's own part ("btnView"), or its arrow
    /// ("btnView:arrow").
    std::optional<forms::Rect> partRect(std::string_view name) const override;

private:
    void layout();
    int px(float logical) const;
    forms::Point toPixels(const forms::MouseEvent& e) const;
    const Item* hit(forms::Point p) const;
    void paintItem(forms::Painter& painter, const Item& item) const;
    void paintButtonFace(forms::Painter& painter, const forms::Rect& r, bool hot, bool down) const;
    void setFocusTool(Tool* tool);
    void openBand(Tool& tool, const forms::Rect& under);
    void openCombo(Tool& tool, const forms::Rect& under);
    void openChevron();
    /// Shows `menu` under `under` (pixels of the site) and returns the chosen item.
    forms::Menu* popup(forms::Menu& menu, const forms::Rect& under);
    void moveComboSelection(Tool& tool, int step);
    void editKey(Tool& tool, int keyCode);
    void updateToolTip(forms::Point p);

    ActiveBar2& m_bar;
    std::vector<Item> m_items;
    std::vector<Tool*> m_overflow;
    forms::Rect m_chevron;
    Tool* m_hot = nullptr;
    Tool* m_pressed = nullptr;
    bool m_pressedArrow = false;
    Tool* m_focusTool = nullptr;
    int m_caret = 0;
    bool m_hasFocus = false;
};

}  // namespace kt::toolbar
