// PageView: scrolling, input, painting of the visible part.
#include "pageview.h"

#include <algorithm>
#include <cmath>

#include "platform/forms/application.h"
#include "platform/forms/painter.h"

namespace kt::imgedit {

namespace {

// Keeps a scroll position over a zoomed page image, turns mouse, wheel and key input into
// scrolling, selections or lines, and paints the part in view. Selection, line and scroll position
// are pixels of the page as zoomed, so painting subtracts the scroll position and mouse input adds
// it. Position changes go through scrollTo, which clamps them to the current page, zoom and view
// size. State changes end in changed(), which invalidates the site and then runs the listeners.
constexpr std::uint32_t kBackArgb = 0xFF808080;  // the workspace around a page
constexpr forms::Color kScrollTrack = forms::rgb(0xE0, 0xE0, 0xE0);
constexpr forms::Color kScrollThumb = forms::rgb(0x90, 0x90, 0x90);
constexpr int kScrollBar = 6;

}  // namespace

PageView::PageView() = default;
PageView::~PageView() = default;

void PageView::setPage(std::shared_ptr<const imaging::Image> page, bool keepScroll) {
    m_page = std::move(page);
    m_selection.reset();
    m_line.reset();
    m_dragging = false;
    if (!keepScroll) m_scrollX = m_scrollY = 0;
    // Clamps a kept position to the new page's size; with no page the shown size is 0, so the
    // position returns to 0.
    scrollTo(m_scrollX, m_scrollY);
    // Needed besides scrollTo, which notifies only when the position moves.
    changed();
}

void PageView::setZoom(double zoom) {
    // Written as a negation so that NaN is refused too; m_zoom is the divisor of the next change.
    if (!(zoom > 0)) return;
    // The point of the page at the top left stays there.
    m_scrollX = static_cast<int>(std::lround(m_scrollX * zoom / m_zoom));
    m_scrollY = static_cast<int>(std::lround(m_scrollY * zoom / m_zoom));
    m_zoom = zoom;
    // Must follow the assignment of m_zoom, because the limits come from the size at the new zoom.
    scrollTo(m_scrollX, m_scrollY);
    changed();
}

void PageView::setScaling(DisplayScaling s) {
    m_scaling = s;
    changed();
}

int PageView::shownWidth() const { return m_page ? shownSize(m_page->width(), m_zoom) : 0; }
int PageView::shownHeight() const { return m_page ? shownSize(m_page->height(), m_zoom) : 0; }
int PageView::viewWidth() const { return site() ? site()->sizePixels().width : 0; }
int PageView::viewHeight() const { return site() ? site()->sizePixels().height : 0; }

// The largest offset is the shown size less the view size: 1000 pixels in a view of 400 scroll
// from 0 to 600. A page smaller than the view stays at 0. Returns whether the position moved.
bool PageView::scrollTo(int x, int y) {
    const int nx = std::clamp(x, 0, std::max(0, shownWidth() - viewWidth()));
    const int ny = std::clamp(y, 0, std::max(0, shownHeight() - viewHeight()));
    if (nx == m_scrollX && ny == m_scrollY) return false;
    m_scrollX = nx;
    m_scrollY = ny;
    changed();
    return true;
}

void PageView::userScroll(int dx, int dy) { userScrollTo(m_scrollX + dx, m_scrollY + dy); }

// Unlike scrollTo, this reports to onScroll, even when clamping left the position where it was.
void PageView::userScrollTo(int x, int y) {
    if (!m_page) return;
    scrollTo(x, y);
    if (onScroll) onScroll();
}

void PageView::setLineColor(std::uint32_t oleColor) { m_lineColor = oleColor & 0xFFFFFF; }
void PageView::setLineWidth(int w) { m_lineWidth = std::clamp(w, 1, 64); }

void PageView::setLine(std::optional<Line> line) {
    m_line = line;
    changed();
}

void PageView::setSelection(forms::Rect r) {
    if (r.width == 0 || r.height == 0)
        m_selection.reset();
    else {
        // A negative extent is turned round: left 50 with width -20 becomes left 30 with width 20.
        if (r.width < 0) r = {r.left + r.width, r.top, -r.width, r.height};
        if (r.height < 0) r = {r.left, r.top + r.height, r.width, -r.height};
        m_selection = r;
    }
    changed();
}

void PageView::setNotice(std::string text) {
    m_notice = std::move(text);
    changed();
}

int PageView::addListener(Listener l) {
    m_listeners.emplace_back(++m_lastListener, std::move(l));
    return m_lastListener;
}

void PageView::removeListener(int id) {
    std::erase_if(m_listeners, [id](const auto& e) { return e.first == id; });
}

void PageView::changed() {
    if (site()) site()->invalidate();
    // Iterates over a copy, so a listener may add or remove listeners while it runs; one removed
    // during the round is still called in it.
    const auto listeners = m_listeners;
    for (const auto& [id, l] : listeners) l();
}

forms::Image PageView::renderViewport() const {
    const int w = viewWidth(), h = viewHeight();
    if (!m_page) return forms::Image(w, h, kBackArgb);
    return renderRegion(*m_page, m_zoom, m_scaling, m_scrollX, m_scrollY, w, h, kBackArgb);
}

void PageView::paintOverlay(forms::Painter& painter) const {
    if (m_selection) {
        const forms::Rect r{m_selection->left - m_scrollX, m_selection->top - m_scrollY, m_selection->width,
                            m_selection->height};
        // A black frame with a white one inside it stays visible on dark and light pages alike.
        painter.drawRect(r, forms::rgb(0, 0, 0), 1);
        painter.drawRect(r.adjusted(1), forms::rgb(255, 255, 255), 1);
    }
    if (m_line) {
        const forms::Point a{m_line->from.x - m_scrollX, m_line->from.y - m_scrollY};
        const forms::Point b{m_line->to.x - m_scrollX, m_line->to.y - m_scrollY};
        painter.drawLine(a, b, m_lineColor, m_lineWidth);
    }
    if (!m_notice.empty()) {
        // The notice is placed in view coordinates, so it stays at the top while the page scrolls.
        const forms::Rect band{0, 0, viewWidth(), 22};
        painter.fillRect(band, forms::rgb(0xFF, 0xF4, 0xC0));
        painter.drawRect(band, forms::rgb(0xC0, 0x90, 0x00), 1);
        painter.drawText(band.adjusted(3), m_notice, forms::Font{}, forms::rgb(0x60, 0x30, 0x00),
                         forms::TextFlag::Left | forms::TextFlag::VCenter);
    }
}

void PageView::paint(forms::Painter& painter) {
    const forms::Image view = renderViewport();
    painter.drawImage({0, 0, view.width(), view.height()}, view);
    paintOverlay(painter);
    // Where the visible part lies on the page, as thin bars along the edges.
    const int w = viewWidth(), h = viewHeight();
    if (m_page && shownHeight() > h && h > 0) {
        const int sh = shownHeight();
        painter.fillRect({w - kScrollBar, 0, kScrollBar, h}, kScrollTrack);
        // Position and length are scaled by view over page: a view of 400 on a page of 1600
        // scrolled to 800 gives a thumb at 200, 100 long. The length never drops below 8 pixels.
        painter.fillRect({w - kScrollBar, m_scrollY * h / sh, kScrollBar, std::max(8, h * h / sh)}, kScrollThumb);
    }
    if (m_page && shownWidth() > w && w > 0) {
        const int sw = shownWidth();
        painter.fillRect({0, h - kScrollBar, w, kScrollBar}, kScrollTrack);
        painter.fillRect({m_scrollX * w / sw, h - kScrollBar, std::max(8, w * w / sw), kScrollBar}, kScrollThumb);
    }
}

// Converts from the site's units through twips to pixels, then adds the scroll position. At 1 twip
// per unit and 15 twips per pixel, x 1500 scrolled by 40 gives 140.
forms::Point PageView::toShown(const forms::MouseEvent& e) const {
    const forms::Screen& screen = forms::app().screen();
    const float tx = site() ? site()->twipsPerUnitX() : 1.0f;
    const float ty = site() ? site()->twipsPerUnitY() : 1.0f;
    return {static_cast<int>(std::lround(e.x * tx / screen.twipsPerPixelX())) + m_scrollX,
            static_cast<int>(std::lround(e.y * ty / screen.twipsPerPixelY())) + m_scrollY};
}

namespace {
int twips(float v, float perUnit) { return static_cast<int>(std::lround(v * perUnit)); }
}  // namespace

void PageView::mouseDown(const forms::MouseEvent& e) {
    if (e.button == forms::MouseButton::Left && m_page) {
        m_dragging = true;
        m_dragStart = toShown(e);
        m_selection.reset();
        if (m_tool == DrawingTool::StraightLine) m_line = Line{m_dragStart, m_dragStart};
        changed();
    }
    if (onMouseDown && site())
        onMouseDown(e.button, e.shift, twips(e.x, site()->twipsPerUnitX()), twips(e.y, site()->twipsPerUnitY()));
}

void PageView::mouseMove(const forms::MouseEvent& e) {
    // The button is tested as a mask here, so a drag goes on while other buttons are held as well.
    if (!m_dragging || !(e.button & forms::MouseButton::Left)) return;
    const forms::Point p = toShown(e);
    if (m_tool == DrawingTool::StraightLine)
        m_line = Line{m_dragStart, p};
    else
        m_selection = forms::Rect{std::min(p.x, m_dragStart.x), std::min(p.y, m_dragStart.y),
                                  std::abs(p.x - m_dragStart.x), std::abs(p.y - m_dragStart.y)};
    if (m_selection && (m_selection->width == 0 || m_selection->height == 0)) m_selection.reset();
    changed();
}

void PageView::mouseUp(const forms::MouseEvent& e) {
    if (m_dragging && e.button == forms::MouseButton::Left) {
        forms::MouseEvent held = e;
        held.button = forms::MouseButton::Left;
        // Takes in the release position as a last move. The copy has the left button set because
        // mouseMove tests for it, and m_dragging may be cleared only afterwards, or the move would
        // be ignored.
        mouseMove(held);
        m_dragging = false;
    }
    if (onMouseUp && site())
        onMouseUp(e.button, e.shift, twips(e.x, site()->twipsPerUnitX()), twips(e.y, site()->twipsPerUnitY()));
}

void PageView::mouseWheel(const forms::MouseWheelEvent& e) {
    // Integer division drops part notches: a delta of 60 does nothing, while 240 moves two steps
    // towards the top, or towards the left with Shift.
    const int notches = e.delta / 120;
    if (notches == 0) return;
    if (e.shift & forms::ShiftState::Shift)
        userScroll(-notches * kLineStep, 0);
    else
        userScroll(0, -notches * kLineStep);
}

void PageView::keyDown(forms::KeyEvent& e) {
    if (onKeyDown) onKeyDown(e.keyCode, e.shift);
    // A page step is one line step short of the view height, so some of the previous view stays
    // visible; in a very low view it is still one line step.
    const int page = std::max(kLineStep, viewHeight() - kLineStep);
    switch (e.keyCode) {
    case forms::KeyCode::PageDown: userScroll(0, page); break;
    case forms::KeyCode::PageUp: userScroll(0, -page); break;
    case forms::KeyCode::Down: userScroll(0, kLineStep); break;
    case forms::KeyCode::Up: userScroll(0, -kLineStep); break;
    case forms::KeyCode::Right: userScroll(kLineStep, 0); break;
    case forms::KeyCode::Left: userScroll(-kLineStep, 0); break;
    case forms::KeyCode::Home: userScrollTo(0, 0); break;
    // The target lies past the end on purpose; scrollTo clamps it to the last full view.
    case forms::KeyCode::End: userScrollTo(m_scrollX, shownHeight()); break;
    default: break;
    }
}

void PageView::focusChanged(bool gained) {
    if (onFocus) onFocus(gained);
}

void PageView::resized() {
    // A larger view shortens the scroll range: with 1000 pixels shown, growing from 400 to 700
    // pulls a position of 600 back to 300.
    scrollTo(m_scrollX, m_scrollY);
    changed();
}

}  // namespace kt::imgedit
