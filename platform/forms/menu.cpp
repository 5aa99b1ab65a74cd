// Menu: items, item arrays, lookup and choosing.
#include "menu.h"

#include <algorithm>

#include "error.h"
#include "common/dispatch.h"

namespace kt::forms {

namespace {

// A negative index means the item is not an array element: ("mnuProp", 3) gives "mnuProp(3)",
// ("mnuProp", -1) gives "mnuProp".
std::string label(std::string_view name, int index) {
    std::string s(name);
    if (index >= 0)
        s += "(" + std::to_string(index) + ")";
    return s;
}

}  // namespace

std::shared_ptr<Menu> Menu::create(std::string name, std::string caption) {
    return std::shared_ptr<Menu>(new Menu(std::move(name), std::move(caption), -1));
}

Menu::Menu(std::string name, std::string caption, int index)
    : m_name(std::move(name)), m_caption(std::move(caption)), m_index(index) {}

std::string Menu::path() const {
    const std::string own = label(m_name, m_index);
    return m_parent ? m_parent->path() + "." + own : own;
}

// Unnamed items skip the duplicate check, so a menu can hold several separators without names. For
// named items the pair of name and index must be unique, with case ignored in the name.
Menu& Menu::addItem(std::string name, std::string caption, int index) {
    if (!name.empty() && findItem(name, index))
        throw FormsError("menu \"" + path() + "\" already has an item \"" + label(name, index) + "\"");
    std::shared_ptr<Menu> item(new Menu(std::move(name), std::move(caption), index));
    // The parent owns the item through m_items; the item points back with a plain pointer, so
    // ownership forms no cycle.
    item->m_parent = this;
    m_items.push_back(item);
    return *item;
}

Menu& Menu::addSeparator(std::string name) { return addItem(std::move(name), "-"); }

Menu* Menu::findItem(std::string_view name, int index) {
    for (const auto& item : m_items)
        if (item->m_index == index && kt::equalsNoCase(item->m_name, name))
            return item.get();
    return nullptr;
}

Menu& Menu::item(std::string_view name, int index) {
    if (Menu* m = findItem(name, index))
        return *m;
    std::string msg = "menu \"" + path() + "\" has no item \"" + label(name, index) + "\"";
    if (m_items.empty()) {
        msg += "; it has no items";
    } else {
        msg += "; it has: ";
        for (std::size_t i = 0; i < m_items.size(); ++i)
            msg += (i ? ", " : "") + label(m_items[i]->m_name, m_items[i]->m_index);
    }
    throw FormsError(msg);
}

void Menu::removeItem(std::string_view name, int index) {
    Menu& victim = item(name, index);
    // Someone may still hold a shared_ptr to the item, so its link to this menu is cut before the
    // list lets go of it. The erase compares addresses and therefore removes exactly the item
    // found above.
    victim.m_parent = nullptr;
    std::erase_if(m_items, [&](const auto& p) { return p.get() == &victim; });
}

// Counts elements, not the highest index: indexes 0 and 5 give 2. A plain item of the same name
// has index -1 and is left out.
int Menu::arrayCount(std::string_view name) const {
    return static_cast<int>(std::count_if(m_items.begin(), m_items.end(), [&](const auto& i) {
        return i->m_index >= 0 && kt::equalsNoCase(i->m_name, name);
    }));
}

std::vector<Menu*> Menu::visibleItems() const {
    std::vector<Menu*> out;
    for (const auto& item : m_items)
        if (item->m_visible)
            out.push_back(item.get());
    return out;
}

// Of a pair "&&" the first writes one "&" and the second is skipped; a lone "&" is dropped, also
// at the end. "Save && E&xit" becomes "Save & Exit".
std::string Menu::displayText() const {
    std::string out;
    for (std::size_t i = 0; i < m_caption.size(); ++i) {
        if (m_caption[i] == '&') {
            if (i + 1 < m_caption.size() && m_caption[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += m_caption[i];
    }
    return out;
}

void Menu::choose() {
    if (isSeparator())
        throw FormsError("menu item \"" + path() + "\" is a separator and cannot be chosen");
    // The root of a pop-up menu is usually hidden from the menu bar; only the items on
    // the way to this one must be visible and enabled.
    for (const Menu* m = this; m && m->m_parent; m = m->m_parent) {
        if (!m->m_visible)
            throw FormsError("menu item \"" + path() + "\" is hidden and cannot be chosen");
        if (!m->m_enabled)
            throw FormsError("menu item \"" + path() + "\" is disabled and cannot be chosen");
    }
    // The loop above stops before the root, so a root's own visible and enabled flags are not
    // checked. A root without items gets past this test and raises Click.
    if (!m_items.empty() && !m_parent)
        throw FormsError("menu \"" + path() + "\" has items; choose one of them");
    if (!m_items.empty())
        throw FormsError("menu item \"" + path() + "\" opens a submenu; choose one of its items");
    // A Click handler may remove this very item from its menu; the extra reference keeps the
    // object, and the onClick being raised, alive until the handlers return.
    auto keep = shared_from_this();
    onClick();
}

}  // namespace kt::forms
