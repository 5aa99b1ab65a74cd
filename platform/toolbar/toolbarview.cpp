// The painted face of the toolbar.
//
// Contents:
//   metrics       - sizes at 96 dpi, text width estimate, colours
//   layout        - tools along the bar, the chevron for those that do not fit
//   painting      - bar, separators, buttons, edit fields, arrows
//   input         - pressing, clicking, menus of drop-down bands and combos,
//                   keyboard focus and editing, tooltips
#include "toolbarview.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "activebar.h"
#include "common/bstr.h"
#include "dispids.h"
#include "icons.h"
#include "platform/forms/application.h"
#include "platform/forms/menu.h"
#include "platform/forms/painter.h"
#include "platform/forms/screen.h"

namespace kt::toolbar {

using forms::Point;
using forms::Rect;

namespace {

// --- metrics ---------------------------------------------------------------------

constexpr int kPad = 3;          // bar edges
// All sizes here are logical pixels at 96 dpi and must go through px() before they meet real
// coordinates; layout() and the painting code do this for each one.
constexpr int kButton = 23;      // square button
constexpr int kButtonHeight = 22;
constexpr int kIcon = 16;
constexpr int kArrow = 11;       // drop-down part of a drop-down button
constexpr int kSeparator = 8;
constexpr int kFieldHeight = 20;
constexpr int kComboArrow = 15;
constexpr int kDefaultField = 60;
constexpr int kChevron = 14;

const forms::Color kHotFill = forms::rgb(0xE5, 0xF1, 0xFB);
const forms::Color kHotFrame = forms::rgb(0x7E, 0xB4, 0xEA);
const forms::Color kDownFill = forms::rgb(0xCC, 0xE4, 0xF7);
const forms::Color kDownFrame = forms::rgb(0x56, 0x9D, 0xE5);
const forms::Color kFieldFrame = forms::rgb(0xA0, 0xA6, 0xAE);
const forms::Color kFocusFrame = forms::rgb(0x33, 0x80, 0xD6);

/// The width of text in the toolbar's font at 96 dpi: Chinese characters are a full
/// em (12 pixels at 9 points), others about half of one. Painting centres text in the
/// space this gives, so a font that is a little wider or narrower still fits.
int textWidth(const std::string& utf8) {
    // Works on UTF-16 units, so "OK" gives 14 and two Chinese characters give 24. A character
    // outside the basic plane is two surrogates, both above the threshold, and counts 24.
    int w = 0;
    for (char16_t c : kt::utf8ToUtf16(utf8))
        w += c >= 0x2E80 ? 12 : 7;
    return w;
}

std::string toolTipOf(const Tool& t) { return t.toolTipText().empty() ? t.caption() : t.toolTipText(); }

bool isEdit(const Tool& t) { return t.kind() == ToolKind::TextBox || t.kind() == ToolKind::ComboBox; }

/// Menu captions treat "&" as the access-key marker; entries show it as it is.
std::string menuCaption(const std::string& text) {
    // Doubles each marker, so "A&B" becomes "A&&B". Going byte by byte is fine for UTF-8, because
    // the byte for "&" cannot occur inside a multi-byte character.
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '&')
            out += '&';
    }
    return out;
}

}  // namespace

ToolbarView::ToolbarView(ActiveBar2& bar) : m_bar(bar) {}
ToolbarView::~ToolbarView() = default;

// 1440 twips make an inch, so 15 twips per pixel is 96 dpi and gives 1.0, while 10 twips per pixel
// is 144 dpi and gives 1.5. A screen that reports zero or less falls back to 1.0 and avoids the
// division.
float ToolbarView::scale() const {
    const float tpp = forms::app().screen().twipsPerPixelX();
    return tpp > 0 ? 15.0f / tpp : 1.0f;
}

// Rounds to the nearest pixel with halves away from zero: at scale 1.5 a 23 pixel button becomes
// 35, not 34. Parts rounded one by one can differ from their rounded sum, so layout() adds up
// widths that are already rounded.
int ToolbarView::px(float logical) const { return static_cast<int>(std::lround(logical * scale())); }

// Rebuilds m_items before asking for a repaint, so any Item pointer or reference taken earlier,
// such as one from hit(), is dead after this call.
void ToolbarView::update() {
    layout();
    if (site())
        site()->invalidate();
}

// Drops the raw pointers the view holds for hover, press and focus when they refer to this tool.
// It raises no lost-focus event, unlike setFocusTool().
void ToolbarView::forget(const Tool* tool) {
    if (m_hot == tool) m_hot = nullptr;
    if (m_pressed == tool) m_pressed = nullptr;
    if (m_focusTool == tool) m_focusTool = nullptr;
}

void ToolbarView::resized() { layout(); }

// Returns a copy, so the caller's result survives the next layout(). A tool that is hidden or
// pushed into the overflow has no item and gives nullopt.
std::optional<ToolbarView::Item> ToolbarView::itemOf(const Tool& tool) const {
    for (const auto& item : m_items)
        if (item.tool == &tool)
            return item;
    return std::nullopt;
}

std::optional<forms::Rect> ToolbarView::partRect(std::string_view name) const {
    constexpr std::string_view kArrow = ":arrow";
    // The name must be longer than the suffix, so "font:arrow" asks for the arrow of "font", while
    // a bare ":arrow" is looked up as an ordinary key.
    const bool arrow = name.size() > kArrow.size() && name.substr(name.size() - kArrow.size()) == kArrow;
    if (arrow) name.remove_suffix(kArrow.size());
    for (const auto& item : m_items) {
        if (!item.tool || item.tool->key() != name) continue;
        if (arrow) return item.arrow.width > 0 ? std::optional<forms::Rect>(item.arrow) : std::nullopt;
        forms::Rect r = item.rect;
        // For a drop-down button the plain name means the main part only: at 96 dpi an icon button
        // is 34 wide and 23 remain without its arrow. A combo box also has an arrow, but its field
        // width is not zero, so its whole rectangle is returned.
        if (item.arrow.width > 0 && item.field.width == 0) r.width -= item.arrow.width;
        return r;
    }
    return std::nullopt;
}

// --- layout --------------------------------------------------------------------------

void ToolbarView::layout() {
    // Old results are cleared before the early return, so a view without a band or a site has
    // nothing to paint or hit.
    m_items.clear();
    m_overflow.clear();
    m_chevron = {};
    Band* band = m_bar.mainBand();
    if (!band || !site())
        return;
    const forms::Size size = site()->sizePixels();

    // Shown tools; separators only between shown tools, never two in a row.
    std::vector<Tool*> shown;
    for (const auto& t : band->tools()) {
        if (!t->visible())
            continue;
        // Hidden tools are skipped before this test, so separators on both sides of a hidden group
        // collapse into one: A, separator, hidden B, separator, C is shown as A, separator, C.
        // Leading separators are dropped too.
        if (t->kind() == ToolKind::Separator && (shown.empty() || shown.back()->kind() == ToolKind::Separator))
            continue;
        shown.push_back(t.get());
    }
    // The loop cannot know that a separator will be the last shown tool, so a trailing one is
    // removed here. One pop is enough because two in a row were already prevented.
    if (!shown.empty() && shown.back()->kind() == ToolKind::Separator)
        shown.pop_back();

    // First pass: only widths are worked out, with positions left at zero, because the total must
    // be known before it is decided whether the chevron needs room.
    std::vector<Item> items;
    for (Tool* t : shown) {
        Item item;
        item.tool = t;
        int w = 0;
        const bool hasIcon = !t->icon().empty();
        switch (t->kind()) {
        case ToolKind::Separator: w = px(kSeparator); break;
        case ToolKind::Button:
        case ToolKind::DropDown:
            // A caption sets the width only when there is no icon: "Save" takes 28 + 10 = 38
            // pixels at 96 dpi. A button with neither icon nor caption stays square.
            w = (hasIcon || t->caption().empty()) ? px(kButton) : px(textWidth(t->caption()) + 10);
            if (t->kind() == ToolKind::DropDown)
                w += px(kArrow);
            break;
        case ToolKind::TextBox:
        case ToolKind::ComboBox: {
            // The 6 extra pixels separate the label from the field. Without a caption the label is
            // zero wide and the field starts at the tool's left edge.
            const int label = t->caption().empty() ? 0 : px(textWidth(t->caption()) + 6);
            // A combo box without a width of its own gets 60 + 6 for the text and 15 for the
            // arrow, 81 pixels at 96 dpi. With the caption "Font" (28 + 6) the whole tool is 115
            // wide.
            const int field = px((t->width() > 0 ? t->width() : kDefaultField) + 6) +
                              (t->kind() == ToolKind::ComboBox ? px(kComboArrow) : 0);
            w = label + field;
            item.label = {0, 0, label, 0};
            // The left value is an offset from the start of the tool for now; the second pass adds
            // the tool's x to it.
            item.field = {label, 0, field, 0};
            break;
        }
        }
        item.rect = {0, 0, w, 0};
        items.push_back(item);
    }

    // Counts the padding at both ends, so a total that fits the bar also passes the limit test
    // below for each tool, and the chevron appears only when it is needed.
    int total = px(kPad) * 2;
    for (const auto& i : items)
        total += i.rect.width;
    // Room for the chevron is reserved only on overflow. In a bar 100 wide at 96 dpi, four icon
    // buttons need 98 and the limit is 97; five need 121, the limit falls to 83, and three are
    // placed before the fourth would end at 95.
    const int limit = total > size.width ? size.width - px(kPad) - px(kChevron) : size.width - px(kPad);

    const int h = px(kButtonHeight);
    // Centres the buttons vertically; a bar lower than a button starts them at 0 rather than at a
    // negative position.
    const int top = std::max(0, (size.height - h) / 2);
    int x = px(kPad);
    bool full = false;
    for (auto& item : items) {
        // Once one tool does not fit, all later ones overflow as well, even narrower ones, so the
        // visible tools remain an unbroken beginning of the band in its own order.
        if (!full && x + item.rect.width > limit)
            full = true;
        if (full) {
            if (item.tool->kind() != ToolKind::Separator)
                m_overflow.push_back(item.tool);
            continue;
        }
        const Tool& t = *item.tool;
        item.rect = {x, top, item.rect.width, h};
        if (isEdit(t)) {
            const int fh = px(kFieldHeight);
            const int ft = std::max(0, (size.height - fh) / 2);
            item.label = {x, top, item.label.width, h};
            // Turns the stored offset into a bar position. The field is lower than a button, so it
            // is centred with its own top.
            item.field = {x + item.field.left, ft, item.field.width, fh};
            if (t.kind() == ToolKind::ComboBox)
                item.arrow = {item.field.right() - px(kComboArrow), ft, px(kComboArrow), fh};
        } else if (t.kind() == ToolKind::DropDown) {
            // The arrow lies inside item.rect, at its right end. hit() therefore finds the tool
            // over either part, and callers test item.arrow to tell them apart.
            item.arrow = {item.rect.right() - px(kArrow), top, px(kArrow), h};
        }
        x += item.rect.width;
        m_items.push_back(item);
    }
    if (full)
        m_chevron = {size.width - px(kPad) - px(kChevron), top, px(kChevron), h};
}

// --- painting ------------------------------------------------------------------------

void ToolbarView::paintButtonFace(forms::Painter& p, const Rect& r, bool hot, bool down) const {
    // Pressed wins over hovered. With neither, nothing is drawn and the bar's background shows
    // through, which gives buttons their flat look at rest.
    if (down) {
        p.fillRect(r, kDownFill);
        p.drawRect(r, kDownFrame);
    } else if (hot) {
        p.fillRect(r, kHotFill);
        p.drawRect(r, kHotFrame);
    }
}

namespace {

void downTriangle(forms::Painter& p, const Rect& r, forms::Color c, float s) {
    // Each row is two pixels narrower than the one above: at scale 1 the width is 7 and the four
    // rows measure 7, 5, 3 and 1. The minimum of 5 keeps the shape recognisable at small scales.
    const int w = std::max(5, static_cast<int>(std::lround(7 * s)));
    const int rows = (w + 1) / 2;
    const int x0 = r.left + (r.width - w) / 2;
    const int y0 = r.top + (r.height - rows) / 2;
    for (int i = 0; i < rows; ++i)
        p.fillRect({x0 + i, y0 + i, w - 2 * i, 1}, c);
}

}  // namespace

void ToolbarView::paintItem(forms::Painter& p, const Item& item) const {
    const Tool& t = *item.tool;
    const float s = scale();
    const bool enabled = t.enabled();
    // m_hot may point to a disabled tool, since mouseMove() records it for any tool but a
    // separator; the highlight is withheld here instead.
    const bool hot = enabled && m_hot == &t;
    const forms::Color textColor = enabled ? forms::SystemColor::ButtonText : forms::SystemColor::GrayText;
    forms::Font font;
    font.size *= s;

    if (t.kind() == ToolKind::Separator) {
        // A dark line with a light one directly to its right looks like an engraved groove.
        const int cx = item.rect.left + item.rect.width / 2;
        p.fillRect({cx - 1, item.rect.top + px(2), 1, item.rect.height - px(4)}, forms::SystemColor::ButtonShadow);
        p.fillRect({cx, item.rect.top + px(2), 1, item.rect.height - px(4)}, forms::SystemColor::ButtonHighlight);
        return;
    }

    if (isEdit(t)) {
        if (!item.label.isEmpty() || item.label.width > 0)
            p.drawText({item.label.left, item.label.top, item.label.width - px(3), item.label.height}, t.caption(),
                       font, textColor, forms::TextFlag::Right | forms::TextFlag::VCenter);
        // Both conditions are needed: the tool must be the chosen one, and the control itself must
        // hold the keyboard focus.
        const bool focused = m_focusTool == &t && m_hasFocus;
        const Rect f = item.field;
        p.fillRect(f, enabled ? forms::SystemColor::WindowBackground : forms::SystemColor::ButtonFace);
        p.drawRect(f, focused ? kFocusFrame : kFieldFrame);
        const int textRight = t.kind() == ToolKind::ComboBox ? item.arrow.left : f.right();
        // Leaves 3 pixels free on the left and 2 on the right, before the combo arrow or the
        // field's edge.
        const Rect textRect{f.left + px(3), f.top, textRight - f.left - px(5), f.height};
        p.drawText(textRect, t.text(), font, enabled ? forms::SystemColor::WindowText : forms::SystemColor::GrayText,
                   forms::TextFlag::Left | forms::TextFlag::VCenter);
        if (focused) {
            // m_caret counts UTF-16 units, so the text is cut in that form and only the part
            // before the caret is measured. With the caret after "ab" at scale 1, it stands 14 + 1
            // pixels into the text rectangle.
            const std::u16string u = kt::utf8ToUtf16(t.text());
            // One pixel clear of the text before it: the width is an estimate.
            const int cx = textRect.left + px(1) +
                           static_cast<int>(textWidth(kt::utf16ToUtf8(u.substr(0, static_cast<std::size_t>(m_caret)))) * s);
            // Text longer than the field does not scroll, so the caret is held at the right edge
            // instead of running over the arrow or the next tool.
            p.fillRect({std::min(cx, textRect.right()), f.top + px(3), std::max(1, px(1)), f.height - px(6)},
                       forms::SystemColor::WindowText);
        }
        if (t.kind() == ToolKind::ComboBox) {
            const Rect a = item.arrow.adjusted(1);
            p.fillRect(a, hot && m_pressed == &t ? kDownFill : (hot ? kHotFill : forms::SystemColor::ButtonFace));
            downTriangle(p, a, textColor, s);
        }
        return;
    }

    const bool down = enabled && m_pressed == &t;
    Rect main = item.rect;
    if (t.kind() == ToolKind::DropDown)
        main.width -= item.arrow.width;
    // The two halves share one m_pressed tool; m_pressedArrow decides which of them looks pushed
    // in, while both light up together on hover.
    paintButtonFace(p, main, hot, down && !m_pressedArrow);
    if (t.kind() == ToolKind::DropDown) {
        paintButtonFace(p, item.arrow, hot, down && m_pressedArrow);
        if (hot)
            p.fillRect({item.arrow.left, item.arrow.top + 1, 1, item.arrow.height - 2}, kHotFrame);
        downTriangle(p, item.arrow, textColor, s * 0.8f);
    }
    if (!t.icon().empty()) {
        const int size = px(kIcon);
        const forms::Image& img = icons::image(t.icon(), size, enabled);
        // The icon moves right and down with the press, by at least one pixel so that the movement
        // is visible at small scales.
        const int off = down && !m_pressedArrow ? std::max(1, px(1)) : 0;
        p.drawImage({main.left + (main.width - size) / 2 + off, main.top + (main.height - size) / 2 + off, size, size},
                    img);
    } else {
        p.drawText(main, t.caption(), font, textColor, forms::TextFlag::Center);
    }
}

void ToolbarView::paint(forms::Painter& p) {
    const Rect all{0, 0, p.width(), p.height()};
    p.fillRect(all, forms::SystemColor::ButtonFace);
    p.fillRect({0, 0, all.width, 1}, forms::SystemColor::ButtonHighlight);
    p.fillRect({0, all.height - 1, all.width, 1}, forms::SystemColor::ButtonShadow);
    // A grip at the left edge, as docked bars have.
    for (int y = px(5); y + px(2) < all.height - px(4); y += px(3))
        p.fillRect({px(1), y, std::max(1, px(1.5f)), std::max(1, px(1.5f))}, forms::SystemColor::ButtonShadow);
    for (const auto& item : m_items)
        paintItem(p, item);
    if (!m_chevron.isEmpty()) {
        paintButtonFace(p, m_chevron, m_hot == nullptr && false, false);
        // Draws two ">" shapes side by side, each from two strokes that meet at the vertical
        // centre. At 96 dpi they start at cx - 4 and cx.
        const int cx = m_chevron.left + m_chevron.width / 2, cy = m_chevron.top + m_chevron.height / 2;
        for (int k = 0; k < 2; ++k) {
            const int x = cx - px(4) + k * px(4);
            p.drawLine({x, cy - px(3)}, {x + px(3), cy}, forms::SystemColor::ButtonText, std::max(1, px(1)));
            p.drawLine({x + px(3), cy}, {x, cy + px(3)}, forms::SystemColor::ButtonText, std::max(1, px(1)));
        }
    }
}

// --- input ---------------------------------------------------------------------------

Point ToolbarView::toPixels(const forms::MouseEvent& e) const {
    const float tpp = forms::app().screen().twipsPerPixelX();
    const float tppY = forms::app().screen().twipsPerPixelY();
    // Converts control units to twips and then to pixels. floor() matters just outside the bar: a
    // position of -0.5 becomes -1, where a plain cast would give 0 and count as inside.
    return {static_cast<int>(std::floor(e.x * site()->twipsPerUnitX() / tpp)),
            static_cast<int>(std::floor(e.y * site()->twipsPerUnitY() / tppY))};
}

// The result points into m_items and is valid only until the next layout(). Tools in the overflow
// are not found, as they have no rectangle.
const ToolbarView::Item* ToolbarView::hit(Point p) const {
    for (const auto& item : m_items)
        if (item.rect.contains(p))
            return &item;
    return nullptr;
}

void ToolbarView::setFocusTool(Tool* tool) {
    // Choosing the same field again does nothing, so the caret stays where it is and the focus
    // events are not repeated.
    if (tool == m_focusTool)
        return;
    // The references keep both tools alive through the events below, whose handlers may change the
    // bar.
    kt::Ref<Tool> old(m_focusTool);
    kt::Ref<Tool> now(tool);
    m_focusTool = tool;
    // The caret starts behind the last character. Focus and caret are set before any event, so a
    // handler that looks at the view finds the new state.
    m_caret = tool ? static_cast<int>(kt::utf8ToUtf16(tool->text()).size()) : 0;
    update();
    if (old)
        m_bar.fireTool(dispid::kEvToolLostFocus, *old);
    // The lost-focus handler may have moved the focus again; the event for gaining it is raised
    // only if this tool still has it.
    if (now && m_focusTool == now.get())
        m_bar.fireTool(dispid::kEvToolGotFocus, *now);
}

void ToolbarView::mouseDown(const forms::MouseEvent& e) {
    if (e.button != forms::MouseButton::Left || !site())
        return;
    const Point p = toPixels(e);
    // The chevron is not an item, so it is tested before hit().
    if (m_chevron.contains(p)) {
        setFocusTool(nullptr);
        openChevron();
        return;
    }
    const Item* item = hit(p);
    // A press on empty space, a separator or a disabled tool still ends editing in the current
    // field.
    if (!item || item->tool->kind() == ToolKind::Separator || !item->tool->enabled()) {
        setFocusTool(nullptr);
        return;
    }
    // setFocusTool() can rebuild m_items and raise events, after which item would dangle. The tool
    // is therefore held by a reference and its rectangles are copied first.
    kt::Ref<Tool> tool(item->tool);
    const Item where = *item;
    if (isEdit(*tool)) {
        setFocusTool(tool.get());
        // The focus is checked again because a handler for the focus events may have moved it
        // elsewhere; the list then stays closed.
        if (tool->kind() == ToolKind::ComboBox && where.arrow.contains(p) && m_focusTool == tool.get())
            openCombo(*tool, where.field);
        return;
    }
    setFocusTool(nullptr);
    if (tool->kind() == ToolKind::DropDown && where.arrow.contains(p)) {
        // Menus open on the press, as the system's do.
        m_pressed = tool.get();
        m_pressedArrow = true;
        update();
        // The call returns only when the menu has closed, so the arrow is drawn pressed for as
        // long as the menu is open. Clearing m_pressed afterwards means that a later mouseUp()
        // raises no click for the drop-down itself.
        openBand(*tool, where.rect);
        m_pressed = nullptr;
        m_pressedArrow = false;
        update();
        return;
    }
    // An ordinary press only marks the button; the click is decided in mouseUp(), so the user can
    // still slide off and release elsewhere.
    m_pressed = tool.get();
    m_pressedArrow = false;
    update();
}

void ToolbarView::mouseMove(const forms::MouseEvent& e) {
    if (!site())
        return;
    const Point p = toPixels(e);
    const Item* item = hit(p);
    Tool* hot = item && item->tool->kind() != ToolKind::Separator ? item->tool : nullptr;
    // Layout and repaint run only when the tool under the pointer changes, not on every movement.
    if (hot != m_hot) {
        m_hot = hot;
        update();
    }
    // Passes the point and not item, because update() above may have replaced the item list; the
    // tip does its own lookup.
    updateToolTip(p);
}

void ToolbarView::updateToolTip(Point p) {
    const Item* item = hit(p);
    std::string text;
    if (item && item->tool->kind() != ToolKind::Separator)
        text = toolTipOf(*item->tool);
    const Rect r = site()->screenRect();
    // The tip is placed to the right of and below the pointer, in screen pixels. Over a separator
    // or empty space the text is empty.
    forms::app().setToolTip(site(), text, {r.left + p.x + px(12), r.top + p.y + px(18)});
}

void ToolbarView::mouseUp(const forms::MouseEvent& e) {
    if (e.button != forms::MouseButton::Left || !site())
        return;
    // Takes over the pressed tool and clears the member before the event, so a handler finds the
    // view already released.
    kt::Ref<Tool> pressed(m_pressed);
    m_pressed = nullptr;
    if (!pressed)
        return;
    update();
    const Item* item = hit(toPixels(e));
    // The click counts only if the button is released over the tool it was pressed on, and that
    // tool is still usable and still belongs to this bar. Since item.rect includes the arrow, a
    // press on the main part released over the arrow also clicks.
    if (item && item->tool == pressed.get() && pressed->enabled() && pressed->visible() &&
        pressed->owner() == &m_bar)
        m_bar.fireTool(dispid::kEvClick, *pressed);
}

void ToolbarView::focusChanged(bool gained) {
    m_hasFocus = gained;
    if (!gained)
        setFocusTool(nullptr);
    // Needed even after setFocusTool(), which returns early without repainting when no tool had
    // the focus.
    update();
}

// Takes a rectangle in bar pixels and opens the menu at its lower left corner. The tip is cleared
// first so that it does not cover the menu. The callers match the returned entry against their own
// and do nothing if none matches.
forms::Menu* ToolbarView::popup(forms::Menu& menu, const Rect& under) {
    const Rect r = site()->screenRect();
    forms::app().setToolTip(site(), "", {});
    return site()->popupMenuAtScreen(menu, {r.left + under.left, r.top + under.bottom()});
}

namespace {

/// A menu of tools: items named by key (a tool without a key by its position).
struct ToolMenu {
    // Owns the entries that items points to, so the ToolMenu must outlive both the popup call and
    // the lookup in toolOf().
    std::shared_ptr<forms::Menu> menu;
    std::vector<std::pair<forms::Menu*, kt::Ref<Tool>>> items;

    ToolMenu(const std::string& name, const std::vector<Tool*>& tools, float scale) : menu(forms::Menu::create(name)) {
        for (std::size_t i = 0; i < tools.size(); ++i) {
            Tool* t = tools[i];
            if (!t->visible())
                continue;
            if (t->kind() == ToolKind::Separator) {
                menu->addSeparator();
                continue;
            }
            std::string itemName = t->key();
            // A key that is already taken also falls back to the position, so entry names stay
            // distinct when two tools share a key. The position counts hidden tools and separators
            // too.
            if (itemName.empty() || menu->findItem(itemName))
                itemName = "tool" + std::to_string(i);
            const std::string caption = t->caption().empty() ? t->toolTipText() : t->caption();
            forms::Menu& item = menu->addItem(itemName, menuCaption(caption));
            item.setEnabled(t->enabled());
            if (!t->icon().empty()) {
                const std::string icon = t->icon();
                // Both callbacks capture copies of the strings and the scale, not the tool, so
                // drawing does not depend on the tool's later state. The caption "OK" asks for 14
                // + 56 by 24 pixels at scale 1.
                item.onMeasure = [caption, scale] {
                    return forms::Size{static_cast<int>(std::lround((textWidth(caption) + 56) * scale)),
                                       static_cast<int>(std::lround(24 * scale))};
                };
                item.onDraw = [caption, icon, scale](forms::Painter& p, const Rect& r, const forms::MenuItemState& st) {
                    const auto s = [scale](float v) { return static_cast<int>(std::lround(v * scale)); };
                    p.fillRect(r, st.selected && st.enabled ? kHotFill : forms::SystemColor::MenuBar);
                    if (st.selected && st.enabled)
                        p.drawRect(r, kHotFrame);
                    const int size = s(kIcon);
                    p.drawImage({r.left + s(6), r.top + (r.height - size) / 2, size, size},
                                icons::image(icon, size, st.enabled));
                    forms::Font font;
                    font.size *= scale;
                    p.drawText({r.left + s(30), r.top, r.width - s(34), r.height}, caption, font,
                               st.enabled ? forms::SystemColor::MenuText : forms::SystemColor::GrayText,
                               forms::TextFlag::Left | forms::TextFlag::VCenter);
                };
            }
            // Separators and hidden tools are not recorded, so an empty list means there is
            // nothing to choose, and the callers then open no menu.
            items.push_back({&item, kt::Ref<Tool>(t)});
        }
    }
    kt::Ref<Tool> toolOf(forms::Menu* chosen) const {
        for (const auto& [item, tool] : items)
            if (item == chosen)
                return tool;
        return {};
    }
};

}  // namespace

void ToolbarView::openBand(Tool& tool, const Rect& under) {
    Band* band = m_bar.findBand(tool.subBand());
    if (!band)
        return;
    std::vector<Tool*> tools;
    // Hidden tools are passed along as well; ToolMenu leaves them out.
    for (const auto& t : band->tools())
        tools.push_back(t.get());
    ToolMenu menu(band->key().empty() ? "band" : band->key(), tools, scale());
    if (menu.items.empty())
        return;
    kt::Ref<Tool> chosen = menu.toolOf(popup(*menu.menu, under));
    // The tool may have been disabled or taken off the bar while the menu was open, so its state
    // is checked again. The reference kept by the menu makes that check possible.
    if (chosen && chosen->enabled() && chosen->owner() == &m_bar)
        m_bar.fireTool(dispid::kEvClick, *chosen);
}

void ToolbarView::openChevron() {
    std::vector<Tool*> tools;
    // Edit fields are left out, because a menu entry offers no place to type. If nothing else
    // overflowed, the chevron opens no menu.
    for (Tool* t : m_overflow)
        if (!isEdit(*t))
            tools.push_back(t);
    ToolMenu menu("chevron", tools, scale());
    if (menu.items.empty())
        return;
    kt::Ref<Tool> chosen = menu.toolOf(popup(*menu.menu, m_chevron));
    if (chosen && chosen->enabled() && chosen->owner() == &m_bar)
        m_bar.fireTool(dispid::kEvClick, *chosen);
}

void ToolbarView::openCombo(Tool& tool, const Rect& under) {
    kt::Ref<Tool> keep(&tool);
    // Raised before the list is read, so a handler can fill it at the last moment. The handler may
    // also remove or change the tool, hence the checks that follow.
    m_bar.fireTool(dispid::kEvComboDrop, tool);
    if (tool.owner() != &m_bar || tool.kind() != ToolKind::ComboBox || tool.listCount() == 0)
        return;
    auto menu = forms::Menu::create(tool.key().empty() ? "list" : tool.key());
    std::vector<forms::Menu*> entries;
    for (int i = 0; i < tool.listCount(); ++i) {
        forms::Menu& item = menu->addItem("item" + std::to_string(i), menuCaption(tool.list(i)));
        item.setChecked(i == tool.listIndex());
        entries.push_back(&item);
    }
    forms::Menu* chosen = popup(*menu, under);
    // Entries are added in list order, so the position of the chosen one is its list index.
    // Closing the menu without a choice finds nothing and leaves the selection alone.
    const auto it = std::find(entries.begin(), entries.end(), chosen);
    if (it == entries.end())
        return;
    tool.setListIndex(static_cast<int>(it - entries.begin()));
    m_caret = static_cast<int>(kt::utf8ToUtf16(tool.text()).size());
    // Raised even if the user picks the entry that was already selected, unlike in
    // moveComboSelection().
    m_bar.fireTool(dispid::kEvComboSelChange, tool);
}

void ToolbarView::moveComboSelection(Tool& tool, int step) {
    const int n = tool.listCount();
    if (n == 0)
        return;
    // Without a selection, Down starts at the first entry and Up at the last: with three entries,
    // 0 or 2. Otherwise the step is clamped, so Down on index 2 stays at 2 and returns below
    // without an event.
    const int next = std::clamp(tool.listIndex() < 0 ? (step > 0 ? 0 : n - 1) : tool.listIndex() + step, 0, n - 1);
    if (next == tool.listIndex())
        return;
    tool.setListIndex(next);
    m_caret = static_cast<int>(kt::utf8ToUtf16(tool.text()).size());
    m_bar.fireTool(dispid::kEvComboSelChange, tool);
}

void ToolbarView::editKey(Tool& tool, int keyCode) {
    std::u16string text = kt::utf8ToUtf16(tool.text());
    const int len = static_cast<int>(text.size());
    // The text may have been replaced since the caret was last set, so the caret is brought back
    // into range before it is used as an index.
    m_caret = std::clamp(m_caret, 0, len);
    switch (keyCode) {
    case forms::KeyCode::Left: m_caret = std::max(0, m_caret - 1); break;
    case forms::KeyCode::Right: m_caret = std::min(len, m_caret + 1); break;
    case forms::KeyCode::Home: m_caret = 0; break;
    case forms::KeyCode::End: m_caret = len; break;
    case forms::KeyCode::Delete:
        if (m_caret < len) {
            text.erase(static_cast<std::size_t>(m_caret), 1);
            tool.setText(kt::utf16ToUtf8(text));
        }
        break;
    case forms::KeyCode::Up:
    case forms::KeyCode::Down:
        if (tool.kind() == ToolKind::ComboBox)
            moveComboSelection(tool, keyCode == forms::KeyCode::Down ? 1 : -1);
        break;
    default: break;
    }
    update();
}

void ToolbarView::keyDown(forms::KeyEvent& e) {
    if (!m_focusTool || !m_focusTool->enabled())
        return;
    kt::Ref<Tool> tool(m_focusTool);
    // The handler sees the key first and may replace it; editing uses the code it returns. Zero
    // cancels the key and is passed back through e.keyCode.
    const int code = m_bar.fireKeyDown(*tool, e.keyCode, e.shift);
    if (code == 0) {
        e.keyCode = 0;
        return;
    }
    // The handler may have moved the focus, in which case the key must not edit the field that
    // lost it.
    if (m_focusTool == tool.get())
        editKey(*tool, code);
}

void ToolbarView::keyPress(int& ascii) {
    if (!m_focusTool || !m_focusTool->enabled())
        return;
    Tool& tool = *m_focusTool;
    std::u16string text = kt::utf8ToUtf16(tool.text());
    m_caret = std::clamp(m_caret, 0, static_cast<int>(text.size()));
    if (ascii == 8) {
        if (m_caret > 0) {
            // The caret steps back first and the unit it then stands before is removed: in "abc"
            // with the caret at 2, "b" goes and the caret ends at 1.
            text.erase(static_cast<std::size_t>(--m_caret), 1);
            tool.setText(kt::utf16ToUtf8(text));
        }
        return;
    }
    // Control characters are not text; Delete and the arrow keys are handled in editKey().
    if (ascii < 32 || ascii == 127)
        return;
    std::u16string typed;
    if (ascii > 0xFFFF) {
        // A code point above the basic plane is stored as a surrogate pair: 0x1F600 leaves 0xF600,
        // which splits into 0xD83D and 0xDE00.
        const char32_t c = static_cast<char32_t>(ascii) - 0x10000;
        typed = {static_cast<char16_t>(0xD800 + (c >> 10)), static_cast<char16_t>(0xDC00 + (c & 0x3FF))};
    } else {
        typed = {static_cast<char16_t>(ascii)};
    }
    text.insert(static_cast<std::size_t>(m_caret), typed);
    // Advances by UTF-16 units, so the caret moves by two after a surrogate pair and lands behind
    // the whole character.
    m_caret += static_cast<int>(typed.size());
    tool.setText(kt::utf16ToUtf8(text));
}

}  // namespace kt::toolbar
