// SSTab
//   TabStrip   - geometry and painting of the row of tabs, pressing and keys
//   SSTab      - member table, pages, selection and visibility, events
#include "sstab.h"

#include <algorithm>
#include <cmath>

#include "common/comerror.h"
#include "guids.h"
#include "platform/forms/application.h"
#include "platform/forms/painter.h"
#include "platform/forms/picturebox.h"
#include "platform/forms/screen.h"
#include "platform/forms/usercontrol.h"

namespace kt::tabctl {

namespace {

// Keeps a stack of pages and a painted row of tabs in step. TabStrip reads the tabs and the
// selection from its owner and turns presses and arrow keys into setTab, which the Tab property
// uses too. setTab switches the visible page, repaints the row and then fires Click. The rest
// depends on m_tab naming an existing entry of m_tabs, which setTabs ensures when it removes tabs.
// Handlers on the surface and the pages call back into the control, so the destructor has to
// detach them.
constexpr const char* kSource = "SSTab";
constexpr forms::Color kWhite = 0xFFFFFF;
constexpr forms::Color kShadow = 0x808080;
constexpr forms::Color kDarkShadow = 0x404040;
// The smallest number the width is divided by: one or two visible tabs still get a third each,
// while five get a fifth.
constexpr int kTabsPerRow = 3;

std::string nextSurfaceName() {
    static int count = 0;
    return "SSTab" + std::to_string(++count);
}

// Rounds down rather than towards zero: at 15 twips per pixel, -1 twip gives pixel -1, where a
// plain cast would give 0 and count as inside the row.
forms::Point toPx(float xTwips, float yTwips) {
    const auto& s = forms::app().screen();
    return {static_cast<int>(std::floor(xTwips / s.twipsPerPixelX())), static_cast<int>(std::floor(yTwips / s.twipsPerPixelY()))};
}

}  // namespace

// --- TabStrip ----------------------------------------------------------------------------------

forms::Rect TabStrip::tabRect(int index) const {
    const forms::Size size = site() ? site()->sizePixels() : forms::Size{};
    // Hidden tabs take no slot, so the tabs after them move left. A hidden tab or an unknown index
    // keeps slot -1 and gets an empty rectangle.
    int shown = 0, slot = -1;
    for (int i = 0; i < m_owner.tabs(); ++i) {
        if (!m_owner.m_tabs[static_cast<std::size_t>(i)].visible) continue;
        if (i == index) slot = shown;
        ++shown;
    }
    if (slot < 0) return {};
    const int per = size.width / std::max(kTabsPerRow, shown);
    forms::Rect r{slot * per, 3, per, size.height - 3};
    // The selected tab grows over its neighbours and up to the top edge. At 780 pixels with two
    // tabs, each is 260 wide; tab 1 sits at left 260, top 3, and when selected at left 258, top 0,
    // width 264. The first tab has no left neighbour and grows only to the right.
    if (index == m_owner.tab()) r = {r.left - (slot > 0 ? 2 : 0), 0, r.width + (slot > 0 ? 4 : 2), size.height};
    return r;
}

void TabStrip::paint(forms::Painter& p) {
    const int W = p.width(), H = p.height();
    p.fillRect({0, 0, W, H}, forms::SystemColor::ButtonFace);
    // The page's top edge, broken under the selected tab.
    p.fillRect({0, H - 1, W, 1}, kWhite);
    const forms::Font font = site() ? site()->font() : forms::Font{};
    auto drawTab = [&](int i) {
        const forms::Rect r = tabRect(i);
        if (r.isEmpty()) return;
        const bool selected = i == m_owner.tab();
        // The fill also wipes the edge of a neighbour drawn earlier. White on the left and top
        // with grey and dark lines on the right makes the tab look raised; the single pixels cut
        // its corners.
        p.fillRect(r, forms::SystemColor::ButtonFace);
        p.fillRect({r.left + 2, r.top, r.width - 4, 1}, kWhite);
        p.fillRect({r.left + 1, r.top + 1, 1, 1}, kWhite);
        p.fillRect({r.left, r.top + 2, 1, r.height - 2}, kWhite);
        p.fillRect({r.right() - 2, r.top + 1, 1, 1}, kDarkShadow);
        p.fillRect({r.right() - 1, r.top + 2, 1, r.height - 2}, kDarkShadow);
        p.fillRect({r.right() - 2, r.top + 2, 1, r.height - 2}, kShadow);
        // The fill covered the page's top edge here. Other tabs draw it again, while the selected
        // one leaves it open.
        if (!selected) p.fillRect({r.left, r.bottom() - 1, r.width, 1}, kWhite);
        p.drawText({r.left + 4, r.top + 2, r.width - 8, r.height - 4}, m_owner.tabCaption(i), font, 0, forms::TextFlag::Center);
        if (selected && site() && site()->hasFocus())
            p.drawRect({r.left + 4, r.top + 4, r.width - 8, r.height - 7}, kShadow);
    };
    // The selected tab comes last because its wider rectangle overlaps the tabs beside it.
    for (int i = 0; i < m_owner.tabs(); ++i)
        if (i != m_owner.tab()) drawTab(i);
    drawTab(m_owner.tab());
}

void TabStrip::mouseDown(const forms::MouseEvent& e) {
    if (e.button != forms::MouseButton::Left) return;
    // Mouse positions arrive in twips, but tabRect works in pixels.
    const forms::Point pt = toPx(e.x, e.y);
    // The selected tab is drawn over its neighbours, so it is tested first.
    if (tabRect(m_owner.tab()).contains(pt)) return;
    for (int i = 0; i < m_owner.tabs(); ++i) {
        if (tabRect(i).contains(pt)) {
            // Click handlers run inside setTab and may release the control, so nothing here
            // touches the owner afterwards.
            m_owner.setTab(i);
            return;
        }
    }
}

void TabStrip::keyDown(forms::KeyEvent& e) {
    if (e.keyCode != forms::KeyCode::Left && e.keyCode != forms::KeyCode::Right) return;
    const int step = e.keyCode == forms::KeyCode::Left ? -1 : 1;
    // Hidden tabs are skipped because setTab refuses them: with tab 1 hidden, Right goes from 0 to
    // 2. There is no wrapping, so the key does nothing at either end.
    for (int i = m_owner.tab() + step; i >= 0 && i < m_owner.tabs(); i += step) {
        if (m_owner.tabVisible(i)) {
            m_owner.setTab(i);
            return;
        }
    }
}

void TabStrip::focusChanged(bool gained) {
    // The focus frame is part of paint, so the row is redrawn on gain and loss.
    if (site()) site()->invalidate();
    m_owner.fireFocus(gained);
}

// --- SSTab -------------------------------------------------------------------------------------

const TypeInfo& SSTab::info() {
    static const TypeInfo t =
        Members<SSTab>("ISSTab", kIidSSTab)
            .help("Tab control")
            .prop("Tab", kTab, VT_I2, [](SSTab& s) { return Variant(static_cast<std::int16_t>(s.tab())); },
                  [](SSTab& s, Variant& v) { s.setTab(v.i2()); })
            .prop("Tabs", kTabs, VT_I2, [](SSTab& s) { return Variant(static_cast<std::int16_t>(s.tabs())); },
                  [](SSTab& s, Variant& v) { s.setTabs(v.i2()); })
            .getIndexed("TabCaption", kTabCaption, {in("Index", VT_I2)}, VT_BSTR,
                        [](SSTab& s, Args a) { return Variant(s.tabCaption(a[0].i2())); })
            .putIndexed("TabCaption", kTabCaption, {in("Index", VT_I2)}, VT_BSTR,
                        [](SSTab& s, Args a) { s.setTabCaption(a[0].i2(), a[1].bstr().utf8()); })
            .getIndexed("TabVisible", kTabVisible, {in("Index", VT_I2)}, VT_BOOL,
                        [](SSTab& s, Args a) { return Variant(s.tabVisible(a[0].i2())); })
            .putIndexed("TabVisible", kTabVisible, {in("Index", VT_I2)}, VT_BOOL,
                        [](SSTab& s, Args a) { s.setTabVisible(a[0].i2(), a[1].boolValue()); })
            .prop("TabHeight", kTabHeight, VT_I4, [](SSTab& s) { return Variant(static_cast<std::int32_t>(s.tabHeight())); },
                  [](SSTab& s, Variant& v) { s.setTabHeight(v.i4()); })
            .events("DSSTabEvents", kIidSSTabEvents,
                    {{"Click", kEvClick, {in("PreviousTab", VT_I2)}},
                     {"GotFocus", kEvGotFocus, {}},
                     {"LostFocus", kEvLostFocus, {}}})
            .build();
    return t;
}

SSTab::SSTab() : m_strip(*this), m_surface(forms::UserControl::create(nextSurfaceName())) {
    m_surface->setLibraryName("TabDlg");
    m_site = &m_surface->add<forms::Site>("Tabs");
    m_site->setView(&m_strip);
    m_resizeId = m_surface->onResize.connect([this] { layout(); });
    // Comes last because setTabs uses both the surface and the site.
    setTabs(3);
}

SSTab::~SSTab() {
    // The host's form may hold the surface longer than the control lives.
    m_surface->onResize.disconnect(m_resizeId);
    // The strip is a member and dies with the control, so the site must let go of it. The paint
    // handlers below hold this as well.
    m_site->setView(nullptr);
    for (Tab& t : m_tabs) t.page->onPaint.disconnectAll();
}

// Must run before an index is cast to size_t, where -1 would turn into a huge position.
void SSTab::checkIndex(int index) const {
    if (index < 0 || index >= tabs()) raiseVb(381, "无效的选项卡索引", kSource);
}

forms::Container& SSTab::childContainer() { return page(m_tab); }

forms::PictureBox& SSTab::page(int index) {
    checkIndex(index);
    return *m_tabs[static_cast<std::size_t>(index)].page;
}

void SSTab::layout() {
    const float w = m_surface->scaleWidth(), h = m_surface->scaleHeight();
    // Pages start at the control's own origin, behind the row of tabs, so children use the
    // control's coordinates. The row is never taller than the control.
    for (Tab& t : m_tabs) t.page->move(0, 0, w, h);
    m_site->move(0, 0, w, std::min(h, static_cast<float>(m_tabHeight)));
}

void SSTab::paintPage(forms::Painter& p) const {
    const int W = p.width(), H = p.height();
    // The page also lies behind the tabs, so its frame starts below them: 330 twips at 15 per
    // pixel is 22 pixels. The strip paints the top edge.
    const int top = static_cast<int>(std::lround(m_tabHeight / forms::app().screen().twipsPerPixelY()));
    if (H <= top) return;
    p.fillRect({0, top, 1, H - top}, kWhite);
    p.fillRect({W - 1, top, 1, H - top}, kDarkShadow);
    p.fillRect({W - 2, top, 1, H - top - 1}, kShadow);
    p.fillRect({0, H - 1, W, 1}, kDarkShadow);
    p.fillRect({1, H - 2, W - 2, 1}, kShadow);
}

void SSTab::showSelectedPage() {
    for (int i = 0; i < tabs(); ++i) {
        const Tab& t = m_tabs[static_cast<std::size_t>(i)];
        // Both conditions count: once the last visible tab is hidden, m_tab still names it, but no
        // page is shown.
        t.page->setVisible(i == m_tab && t.visible);
    }
    m_site->invalidate();
}

void SSTab::setTab(int index) {
    checkIndex(index);
    if (!m_tabs[static_cast<std::size_t>(index)].visible) raiseVb(vberr::InvalidPropertyValue, {}, kSource);
    // Selecting the current tab again fires no Click.
    if (index == m_tab) return;
    const int previous = m_tab;
    m_tab = index;
    showSelectedPage();
    // A Click handler may drop the last outside reference; this one keeps the object alive until
    // fire returns. The selection is already changed by then, so the handler reads the new tab and
    // gets the old one as its argument.
    Ref<SSTab> keep(this);
    Variant args[1] = {Variant(static_cast<std::int16_t>(previous))};
    fire(kEvClick, Args(args));
}

void SSTab::setTabs(int count) {
    if (count < 1) raiseVb(vberr::InvalidPropertyValue, {}, kSource);
    while (tabs() > count) {
        // The surface needs the page itself, so it is removed there before its entry, with the
        // pointer, goes.
        m_surface->remove(*m_tabs.back().page);
        m_tabs.pop_back();
    }
    while (tabs() < count) {
        // The count before the new entry is its index, so names and captions run from "Page0" and
        // "Tab 0". Tabs leave only at the end, so a name is free again when its index returns.
        const int i = tabs();
        auto& page = m_surface->add<forms::PictureBox>("Page" + std::to_string(i));
        page.setBorderStyle(0);
        page.setBackColor(forms::SystemColor::ButtonFace);
        page.setTabStop(false);
        page.onPaint.connect([this](forms::Painter& p) { paintPage(p); });
        m_tabs.push_back({"Tab " + std::to_string(i), true, &page});
    }
    // Pages cover the whole control, so the row of tabs has to be brought in front of newly added
    // ones.
    m_site->zOrder(forms::ZOrderPosition::Front);
    // Sets the field directly, so this move fires no Click: with tab 4 selected, a count of 2
    // leaves tab 1 selected.
    if (m_tab >= count) m_tab = count - 1;
    layout();
    showSelectedPage();
}

// The reference points into m_tabs; copy the text if it must outlive a change to the tabs.
const std::string& SSTab::tabCaption(int index) const {
    checkIndex(index);
    return m_tabs[static_cast<std::size_t>(index)].caption;
}

void SSTab::setTabCaption(int index, std::string caption) {
    checkIndex(index);
    m_tabs[static_cast<std::size_t>(index)].caption = std::move(caption);
    m_site->invalidate();
}

bool SSTab::tabVisible(int index) const {
    checkIndex(index);
    return m_tabs[static_cast<std::size_t>(index)].visible;
}

void SSTab::setTabVisible(int index, bool visible) {
    checkIndex(index);
    m_tabs[static_cast<std::size_t>(index)].visible = visible;
    // setTab then shows the new page and fires Click. If no other tab is visible, both loops run
    // out and m_tab stays.
    if (!visible && index == m_tab) {
        // The selection moves to the next visible tab, else to the one before.
        for (int i = index + 1; i < tabs(); ++i)
            if (m_tabs[static_cast<std::size_t>(i)].visible) return setTab(i);
        for (int i = index - 1; i >= 0; --i)
            if (m_tabs[static_cast<std::size_t>(i)].visible) return setTab(i);
    }
    // Needed for unselected tabs too, because the number of visible tabs changes the slots and
    // widths in the row.
    showSelectedPage();
}

void SSTab::setTabHeight(int twips) {
    if (twips < 0) raiseVb(vberr::InvalidPropertyValue, {}, kSource);
    m_tabHeight = twips;
    layout();
}

void SSTab::fireFocus(bool gained) {
    // Holds the control while the handlers run, as setTab does.
    Ref<SSTab> keep(this);
    fire(gained ? kEvGotFocus : kEvLostFocus);
}

}  // namespace kt::tabctl
