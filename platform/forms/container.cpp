// Container: children, naming scopes, lookup by path, hit testing and menus.
#include "container.h"

#include <algorithm>

#include "application.h"
#include "error.h"
#include "form.h"
#include "menu.h"
#include "common/dispatch.h"

namespace kt::forms {

namespace {

// Keeps the tree of controls and menus and the lookups over it. A control enters through insert,
// which checks the tree and naming rules, links the child and realizes it if this container has a
// peer; remove takes the same steps back in reverse. splitPath cuts paths at the dots,
// parseSegment reads each part, and the lookups go one step down per part. forEachInScope defines
// what a naming scope covers, so lookup and clash check agree.
struct Segment {
    std::string_view name;
    // -1 stands for a name without an index, the same value a control outside an array carries, so
    // "cmd" does not match "cmd(0)".
    int index = -1;
};

// "name" or "name(3)".
Segment parseSegment(std::string_view s, std::string_view whole) {
    Segment seg{s, -1};
    const auto open = s.find('(');
    if (open != std::string_view::npos) {
        if (s.back() != ')')
            throw FormsError("malformed control path \"" + std::string(whole) + "\"");
        seg.name = s.substr(0, open);
        // For "name(3)" open is 4 and the size 7, so one character from position 5 is taken. The
        // test for the closing bracket comes first and keeps the length from going below zero.
        const std::string digits(s.substr(open + 1, s.size() - open - 2));
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
            throw FormsError("malformed index in control path \"" + std::string(whole) + "\"");
        seg.index = std::stoi(digits);
    }
    if (seg.name.empty())
        throw FormsError("malformed control path \"" + std::string(whole) + "\"");
    return seg;
}

std::vector<std::string_view> splitPath(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The bound includes the end of the path, so "a." gives "a" and an empty part, which
    // parseSegment then rejects. The parts are views and live no longer than the path's text.
    while (start <= path.size()) {
        const auto dot = path.find('.', start);
        parts.push_back(path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return parts;
}

// Visits the controls of `c`'s subtree that belong to its naming scope: children of
// nested forms and user controls are a scope of their own and are not visited.
template <class F>
void forEachInScope(const Container& c, F&& f) {
    for (const auto& child : c.controls()) {
        // A nested form or user control is itself visited, since its name belongs to this scope;
        // only its children are left out. A parent comes before its children, siblings from back
        // to front.
        f(*child);
        if (auto* sub = dynamic_cast<const Container*>(child.get()); sub && !sub->isNamingScope())
            forEachInScope(*sub, f);
    }
}

// Climbs to the nearest form or user control. In a subtree not yet placed in one, the topmost
// container serves as the scope.
const Container& scopeOf(const Container& c) {
    const Container* s = &c;
    while (!s->isNamingScope() && s->container())
        s = s->container();
    return *s;
}

std::string label(const Control& c) { return c.index() >= 0 ? c.name() + "(" + std::to_string(c.index()) + ")" : c.name(); }

}  // namespace

Container::Container(ControlKind kind, std::string name, int index, ScaleMode mode)
    : Control(kind, std::move(name), index), m_scaleMode(mode) {}

Container::~Container() {
    // Children's windows live inside this one's: take them down first.
    unrealize();
    // Callers may hold their own references to children, so a child can outlive this container and
    // must not keep a pointer to it.
    for (auto& child : m_children)
        child->m_container = nullptr;
}

void Container::setScaleMode(ScaleMode mode) { m_scaleMode = mode; }

float Container::scaleWidth() const { return boundsTwips().width / twipsPerUnitX(); }
float Container::scaleHeight() const { return boundsTwips().height / twipsPerUnitY(); }

void Container::checkNameFree(const Control& child) const {
    const Container& scope = scopeOf(*this);
    auto clash = [&](const Control& c) {
        if (&c != &child && c.index() == child.index() && kt::equalsNoCase(c.name(), child.name()))
            throw FormsError("\"" + scope.path() + "\" already has a control named \"" + label(child) + "\"");
    };
    if (&scope != &child)
        forEachInScope(scope, clash);
    // Names of a scope that a new subtree brings along must not clash either.
    if (auto* sub = dynamic_cast<const Container*>(&child); sub && !sub->isNamingScope())
        forEachInScope(*sub, [&](const Control& inner) {
            forEachInScope(scope, [&](const Control& c) {
                if (c.index() == inner.index() && kt::equalsNoCase(c.name(), inner.name()))
                    throw FormsError("\"" + scope.path() + "\" already has a control named \"" + label(inner) + "\"");
            });
        });
}

void Container::insert(std::shared_ptr<Control> child) {
    if (child->m_name.empty())
        throw FormsError("a control needs a name (in \"" + path() + "\")");
    if (child->m_kind == ControlKind::Form)
        throw FormsError("a form cannot be placed inside \"" + path() + "\"");
    // Walks up from this container: placing a box into itself or one of its own descendants would
    // close the tree into a loop, and the upward walks elsewhere would not end.
    for (const Control* c = this; c; c = c->container())
        if (c == child.get())
            throw FormsError("\"" + child->path() + "\" cannot be placed inside itself");
    checkNameFree(*child);
    child->m_container = this;
    m_children.push_back(child);
    // The child must be linked before this, because Control::realize looks at the container's
    // peer. Without a peer here, the child waits for Container::realize.
    if (peer())
        child->realize();
}

void Container::adopt(const std::shared_ptr<Control>& child) {
    if (!child)
        throw FormsError("no control to place in \"" + path() + "\"");
    if (child->m_container == this)
        return;
    // Removing first matters even within one form: a box moved between two containers would
    // otherwise find its own inner controls still in the scope and clash with them.
    if (child->m_container)
        child->m_container->remove(*child);
    insert(child);
}

std::shared_ptr<Control> Container::remove(Control& child) {
    auto it = std::find_if(m_children.begin(), m_children.end(), [&](const auto& p) { return p.get() == &child; });
    if (it == m_children.end())
        throw FormsError("\"" + child.path() + "\" is not a control of \"" + path() + "\"");
    // The list may hold the last reference to the child; this one keeps it alive through the erase
    // and up to the caller.
    std::shared_ptr<Control> held = *it;
    for (Control* f = app().focused(); f; f = f->container())
        if (f == &child) {
            app().moveFocus(nullptr);
            break;
        }
    held->unrealize();
    m_children.erase(it);
    held->m_container = nullptr;
    return held;
}

// A well-formed path that leads nowhere gives nullptr, but a malformed part throws once the walk
// reaches it. "picBar.cmd" finds picBar anywhere in the scope, then searches only below it.
Control* Container::findControl(std::string_view path) {
    if (path.empty())
        return this;
    Control* current = this;
    for (std::string_view part : splitPath(path)) {
        auto* scope = dynamic_cast<Container*>(current);
        if (!scope)
            return nullptr;
        const Segment seg = parseSegment(part, path);
        Control* found = nullptr;
        forEachInScope(*scope, [&](const Control& c) {
            if (!found && c.index() == seg.index && kt::equalsNoCase(c.name(), seg.name))
                found = const_cast<Control*>(&c);
        });
        if (!found)
            return nullptr;
        current = found;
    }
    return current;
}

Control& Container::control(std::string_view path) {
    if (Control* c = findControl(path))
        return *c;
    // Say which part is missing and what is there instead.
    Container* scope = this;
    for (std::string_view part : splitPath(path)) {
        const Segment seg = parseSegment(part, path);
        Control* found = nullptr;
        std::vector<std::string> names;
        bool isArray = false;
        forEachInScope(*scope, [&](const Control& c) {
            names.push_back(label(c));
            if (kt::equalsNoCase(c.name(), seg.name)) {
                if (c.index() == seg.index)
                    found = const_cast<Control*>(&c);
                else if (c.index() >= 0)
                    isArray = true;
            }
        });
        if (!found) {
            std::string msg = "no control named \"" + std::string(part) + "\" in \"" + scope->path() + "\"";
            if (isArray && seg.index < 0)
                msg += " (it is a control array: give an index, as \"" + std::string(seg.name) + "(0)\")";
            std::sort(names.begin(), names.end());
            msg += names.empty() ? "; it has no controls" : "; it has: ";
            for (std::size_t i = 0; i < names.size(); ++i)
                msg += (i ? ", " : "") + names[i];
            throw FormsError(msg);
        }
        scope = dynamic_cast<Container*>(found);
        if (!scope)
            throw FormsError("\"" + found->path() + "\" holds no controls (looking for \"" + std::string(path) + "\")");
    }
    throw FormsError("no control \"" + std::string(path) + "\" in \"" + this->path() + "\"");
}

void Container::throwWrongKind(const Control& c) {
    throw FormsError("\"" + c.path() + "\" is not a control of the kind asked for");
}

Control& Container::childAt(PointF p) {
    // Goes from the top down, so of overlapping siblings the front one wins. A hidden or disabled
    // one is passed over, and the point can hit what lies behind it.
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        Control& c = **it;
        if (!c.visible() || !c.enabled())
            continue;
        const RectF b = c.boundsTwips();
        if (!b.contains(p))
            continue;
        // Child bounds are relative to the parent's client origin: a point at (1600, 450) over a
        // box at (1500, 300) becomes (100, 150) inside it. The box answers with itself if no child
        // is there, so siblings behind it are not tried.
        if (auto* sub = dynamic_cast<Container*>(&c))
            return sub->childAt({p.x - b.left, p.y - b.top});
        return c;
    }
    return *this;
}

Menu& Container::addMenu(std::string name, std::string caption, int index) {
    for (const auto& m : m_menus)
        if (m->index() == index && kt::equalsNoCase(m->name(), name))
            throw FormsError("\"" + path() + "\" already has a menu named \"" + name + "\"");
    std::shared_ptr<Menu> menu(new Menu(std::move(name), std::move(caption), index));
    m_menus.push_back(menu);
    return *menu;
}

namespace {

// Searches depth first, an item before its own items, so an item is found by its name alone,
// without the menus above it.
Menu* findMenuIn(const std::vector<std::shared_ptr<Menu>>& menus, const Segment& seg) {
    for (const auto& m : menus) {
        if (m->index() == seg.index && kt::equalsNoCase(m->name(), seg.name))
            return m.get();
        if (Menu* inner = findMenuIn(m->items(), seg))
            return inner;
    }
    return nullptr;
}

}  // namespace

Menu& Container::menu(std::string_view path) {
    const std::vector<std::shared_ptr<Menu>>* level = &m_menus;
    Menu* current = nullptr;
    for (std::string_view part : splitPath(path)) {
        const Segment seg = parseSegment(part, path);
        current = findMenuIn(*level, seg);
        if (!current)
            throw FormsError("no menu item \"" + std::string(part) + "\" in \"" + this->path() + "\"" +
                             (path.find('.') != std::string_view::npos ? " (looking for \"" + std::string(path) + "\")" : ""));
        level = &current->items();
    }
    if (!current)
        throw FormsError("no menu item \"\" in \"" + this->path() + "\"");
    return *current;
}

void Container::realize() {
    Control::realize();
    // The backend may show nothing and give no peer; then the children can have none either.
    if (!peer())
        return;
    for (auto& child : m_children)
        child->realize();
}

void Container::unrealize() {
    for (auto& child : m_children)
        child->unrealize();
    Control::unrealize();
}

}  // namespace kt::forms
