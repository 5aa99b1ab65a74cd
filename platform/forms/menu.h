// Menus and menu items, with item arrays, check marks and owner-drawn items.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "events.h"
#include "geometry.h"

namespace kt::forms {

class Container;
class Painter;

/// How an owner-drawn item is to be drawn.
struct MenuItemState {
    bool selected = false;  // under the pointer or keyboard selection
    bool checked = false;
    bool enabled = true;
};

/// A menu or menu item. A menu whose items are all hidden-at-design pop-ups is used
/// with Control::popupMenu; item arrays (one name, several indexes) are grown and
/// shrunk at run time with addItem and removeItem. Items with caption "-" are
/// separators. Command ids (id) are for owners that identify items by number.
class Menu : public std::enable_shared_from_this<Menu> {
public:
    /// A stand-alone menu (a pop-up built at run time, owned by whoever builds it).
    static std::shared_ptr<Menu> create(std::string name, std::string caption = {});

    const std::string& name() const { return m_name; }
    int index() const { return m_index; }
    /// "mnuPopUP.mnuPropName(3)".
    std::string path() const;
    Menu* parent() const { return m_parent; }

    const std::string& caption() const { return m_caption; }
    void setCaption(std::string caption) { m_caption = std::move(caption); }
    bool isSeparator() const { return m_caption == "-"; }
    bool visible() const { return m_visible; }
    void setVisible(bool v) { m_visible = v; }
    bool enabled() const { return m_enabled; }
    void setEnabled(bool v) { m_enabled = v; }
    bool checked() const { return m_checked; }
    void setChecked(bool v) { m_checked = v; }
    int id() const { return m_id; }
    void setId(int id) { m_id = id; }

    /// Adds an item at the end (index >= 0 for an element of an item array). Throws
    /// FormsError when an item of that name and index exists already.
    Menu& addItem(std::string name, std::string caption, int index = -1);
    /// Adds a separator.
    Menu& addSeparator(std::string name = {});
    /// Removes an item (Unload of an array element); FormsError when it is missing.
    void removeItem(std::string_view name, int index = -1);
    /// The item with this name and index among the items of this menu (not deeper);
    /// throws FormsError naming the menu and the item.
    Menu& item(std::string_view name, int index = -1);
    Menu* findItem(std::string_view name, int index = -1);
    const std::vector<std::shared_ptr<Menu>>& items() const { return m_items; }
    /// The number of elements of an item array (UBound + 1 when indexes are dense).
    int arrayCount(std::string_view name) const;

    /// Items a pop-up of this menu offers: visible ones, separators included.
    std::vector<Menu*> visibleItems() const;

    /// The caption without its access-key marker ("&C" shows "C", "&&" shows "&").
    std::string displayText() const;

    /// Owner drawing: when set, backends ask for the item's size in pixels and call
    /// onDraw to paint it in `rect` of a painter.
    std::function<Size()> onMeasure;
    std::function<void(Painter&, const Rect&, const MenuItemState&)> onDraw;
    bool isOwnerDrawn() const { return static_cast<bool>(onDraw); }

    Event<> onClick;
    /// Raises Click as choosing the item does. Throws FormsError when the item is
    /// hidden, disabled, a separator or has items of its own (a user cannot choose it).
    void choose();

private:
    friend class Container;
    Menu(std::string name, std::string caption, int index);

    std::string m_name;
    std::string m_caption;
    int m_index;
    int m_id = 0;
    bool m_visible = true;
    bool m_enabled = true;
    bool m_checked = false;
    Menu* m_parent = nullptr;
    std::vector<std::shared_ptr<Menu>> m_items;
};

}  // namespace kt::forms
