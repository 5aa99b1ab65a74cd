/*
 * Shows the document held by the office process and passes mouse and keyboard input on to it.
 * Painting works out a layout, asks the office for a picture of the visible part, keeps it until
 * invalidate marks it stale, and draws the caret on top. Mouse mapping, scrolling and caret
 * following all use the layout stored by the last successful paint. Three units meet here: pixels
 * for drawing, screen twips in mouse events, and document twips for the scroll offset, the caret
 * and the office.
 */
#include "documentview.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framercontrol.h"
#include "platform/forms/application.h"
#include "platform/forms/painter.h"
#include "platform/forms/screen.h"

namespace kt::dsoframer {

namespace {

constexpr kt::forms::Color kWorkspace = 0x808080;  // the grey around the page (BGR)
constexpr kt::forms::Color kWhite = 0xFFFFFF;
constexpr int kMargin = 8;         // pixels of grey beside the page
constexpr int kTitleHeight = 20;   // the title strip, when shown

// LibreOfficeKit's key codes and event types.
constexpr int kLokKeyInput = 0, kLokKeyUp = 1;
constexpr int kLokMouseDown = 0, kLokMouseUp = 1;
constexpr int kLokButtonLeft = 1;

// Returns 0 for a key the office gets no code for. Cursor movements lie below 1280 and the other
// keys from 1280 up, and keyDown relies on that split.
int lokKey(int vk) {
    using namespace kt::forms::KeyCode;
    switch (vk) {
        case Down: return 1024;
        case Up: return 1025;
        case Left: return 1026;
        case Right: return 1027;
        case Home: return 1028;
        case End: return 1029;
        case PageUp: return 1030;
        case PageDown: return 1031;
        case Return: return 1280;
        case Escape: return 1281;
        case Tab: return 1282;
        case Back: return 1283;
        case Delete: return 1286;
        default: return 0;
    }
}

float screenTwipsPerPixel() { return kt::forms::Application::instance().screen().twipsPerPixelX(); }

}  // namespace

void DocumentView::invalidate() {
    m_valid = false;
    if (site()) site()->invalidate();
}

void DocumentView::reset() {
    m_scrollTwips = 0;
    m_message.clear();
    invalidate();
}

void DocumentView::setMessage(std::string text) {
    m_message = std::move(text);
    invalidate();
}

// Fits the page width to the view; scale is document twips per pixel. A view 816 wide leaves 800
// for the page, so a page of 12000 twips gives 15. Without a known width 15 is used, and sizes are
// at least 1, so later divisions by scale are never by zero.
DocumentView::Layout DocumentView::layout(int viewWidth, int viewHeight) const {
    Layout l;
    const auto& doc = m_frame.document();
    const int top = m_frame.titlebar() ? kTitleHeight : 0;
    l.left = kMargin;
    l.top = top + kMargin;
    l.width = std::max(1, viewWidth - 2 * kMargin);
    l.height = std::max(1, viewHeight - l.top);
    l.scale = doc && doc->widthTwips > 0 ? double(doc->widthTwips) / l.width : 15.0;
    return l;
}

void DocumentView::paint(kt::forms::Painter& p) {
    p.fillRect({0, 0, p.width(), p.height()}, kWorkspace);
    const auto& doc = m_frame.document();
    if (m_frame.titlebar()) {
        p.fillRect({0, 0, p.width(), kTitleHeight}, 0x6B3A1F);
        const std::string title = doc ? (doc->hostName.empty() ? std::string("新文档") : doc->hostName) : std::string();
        p.drawText({6, 0, p.width() - 12, kTitleHeight}, title, kt::forms::Font{"宋体", 9.0f}, kWhite,
                   kt::forms::TextFlag::Left | kt::forms::TextFlag::VCenter);
    }
    if (!doc) {
        if (!m_message.empty())
            p.drawText({0, 0, p.width(), p.height()}, m_message, kt::forms::Font{"宋体", 10.5f}, kWhite,
                       kt::forms::TextFlag::Center | kt::forms::TextFlag::WordWrap);
        return;
    }
    Layout l = layout(p.width(), p.height());
    // Only the part of the page that is there: below its end the grey shows.
    const long docHeightPx = long(doc->heightTwips / l.scale);
    const int scrollPx = int(m_scrollTwips / l.scale);
    // At scale 15 a page of 15840 twips is 1056 pixels high; scrolled by 9000 twips, or 600
    // pixels, 456 remain, and a view 500 high gets a tile of 456.
    l.height = int(std::clamp<long>(docHeightPx - scrollPx, 1, l.height));
    if (!m_valid || m_tile.width() != l.width || m_tile.height() != l.height) {
        try {
            OfficeProcess& office = m_frame.process();
            // The pixel buffer is requested at full size, four bytes a pixel, before the paint
            // command that fills it.
            office.tile(std::size_t(l.width) * std::size_t(l.height) * 4);
            auto reply = m_frame.office({"paint", std::to_string(l.width), std::to_string(l.height), "0",
                                         std::to_string(m_scrollTwips), std::to_string(long(l.width * l.scale)),
                                         std::to_string(long(l.height * l.scale))},
                                        std::chrono::seconds(30));
            // The office paints BGRA, which is ARGB in a little-endian word.
            m_tile = kt::forms::Image(l.width, l.height);
            std::memcpy(m_tile.data(), m_frame.process().tile(std::size_t(l.width) * l.height * 4),
                        std::size_t(l.width) * l.height * 4);
            if (!reply.empty())
                std::sscanf(reply[0].c_str(), "%d, %d, %d, %d", &m_caret[0], &m_caret[1], &m_caret[2], &m_caret[3]);
            // Set only after the picture has been copied, so a failed request leaves the tile
            // stale and the next paint asks again.
            m_valid = true;
        } catch (const std::exception&) {
            // A crash is reported by the next call; the view shows what is left.
            return;
        }
    }
    // Stored only once there is a picture to draw, so that clicks are mapped with the layout it
    // was drawn in.
    m_layout = l;
    m_twipsPerPixel = l.scale;
    p.drawImage({l.left, l.top, m_tile.width(), m_tile.height()}, m_tile);
    // The caret the office reports, in document twips.
    if (m_caret[3] > 0 && site() && site()->hasFocus()) {
        const int x = l.left + int(m_caret[0] / l.scale);
        const int y = l.top + int((m_caret[1] - m_scrollTwips) / l.scale);
        const int h = std::max(1, int(m_caret[3] / l.scale));
        // A caret scrolled partly above the page is cut at the page's top edge, and one wholly
        // above it is not drawn.
        if (y + h > l.top) p.drawLine({x, std::max(y, l.top)}, {x, y + h}, 0x000000, 1);
    }
}

// With the page at 8, 8, scale 15 and a scroll of 3000, pixel 108, 58 becomes 1500, 3750. Points
// left of, right of or above the page are refused and leave tx and ty unset.
bool DocumentView::toDocument(int x, int y, int& tx, int& ty) const {
    if (!m_frame.document() || x < m_layout.left || y < m_layout.top || x >= m_layout.left + m_layout.width)
        return false;
    tx = int((x - m_layout.left) * m_layout.scale);
    ty = int((y - m_layout.top) * m_layout.scale) + m_scrollTwips;
    return true;
}

void DocumentView::sendMouse(int type, const kt::forms::MouseEvent& e) {
    int tx, ty;
    const float tpp = screenTwipsPerPixel();
    // Event positions are screen twips: at 15 to the pixel, 1620 is pixel 108.
    if (!toDocument(int(e.x / tpp), int(e.y / tpp), tx, ty)) return;
    try {
        m_frame.office({"mouse", std::to_string(type), std::to_string(tx), std::to_string(ty), "1",
                        std::to_string(kLokButtonLeft), "0"});
        invalidate();
    } catch (const std::exception&) {
    }
}

void DocumentView::mouseDown(const kt::forms::MouseEvent& e) {
    if (site() && site()->canTakeFocus() && site()->isShown() && !site()->hasFocus()) {
        // A failure to take the focus is dropped so that the click still reaches the office.
        try { site()->setFocus(); } catch (...) {}
    }
    sendMouse(kLokMouseDown, e);
}

void DocumentView::mouseUp(const kt::forms::MouseEvent& e) { sendMouse(kLokMouseUp, e); }

kt::forms::PointF DocumentView::toView(int tx, int ty) const {
    const float tpp = screenTwipsPerPixel();
    return {float((m_layout.left + tx / m_layout.scale) * tpp), float((m_layout.top + (ty - m_scrollTwips) / m_layout.scale) * tpp)};
}

void DocumentView::scrollBy(int pixels) {
    const auto& doc = m_frame.document();
    if (!doc) return;
    const int maxScroll = std::max<long>(0, doc->heightTwips - long(m_layout.height * m_layout.scale));
    // Pixels become twips at the drawn scale: 10 pixels at scale 15 move 150 twips, held between 0
    // and maxScroll.
    m_scrollTwips = std::clamp(m_scrollTwips + int(pixels * m_layout.scale), 0, maxScroll);
    invalidate();
}

// A delta of 120 gives -60 pixels, towards the start of the document.
void DocumentView::mouseWheel(const kt::forms::MouseWheelEvent& e) { scrollBy(-e.delta / 120 * 60); }

// Asks the office for the caret and adjusts only the scroll offset; repainting is left to the
// caller, as are exceptions from the office.
void DocumentView::followCaret() {
    auto reply = m_frame.office({"cursor"});
    if (reply.empty() ||
        std::sscanf(reply[0].c_str(), "%d, %d, %d, %d", &m_caret[0], &m_caret[1], &m_caret[2], &m_caret[3]) != 4)
        return;
    // The caret stays in sight: the view scrolls when it moved above or below it.
    const int visible = int(m_layout.height * m_layout.scale);
    if (m_caret[3] <= 0 || visible <= 0) return;
    // Moving up leaves one caret height above it, moving down one below. With 9000 twips visible
    // from 0, a caret at 9100 of height 300 ends at 9400, so the scroll becomes 9100 + 600 - 9000
    // = 700.
    if (m_caret[1] < m_scrollTwips) m_scrollTwips = std::max(0, m_caret[1] - m_caret[3]);
    else if (m_caret[1] + m_caret[3] > m_scrollTwips + visible) m_scrollTwips = m_caret[1] + 2 * m_caret[3] - visible;
}

void DocumentView::sendKey(int charCode, int keyCode) {
    const auto& doc = m_frame.document();
    if (!doc || doc->readOnly || doc->protectedReadOnly) return;  // a read-only document takes no edits
    try {
        m_frame.office({"key", std::to_string(kLokKeyInput), std::to_string(charCode), std::to_string(keyCode)});
        // Every press is followed by its release. If either call throws, documentChanged is not
        // reached.
        m_frame.office({"key", std::to_string(kLokKeyUp), std::to_string(charCode), std::to_string(keyCode)});
        followCaret();
        m_frame.documentChanged();
    } catch (const std::exception&) {}
}

void DocumentView::keyDown(kt::forms::KeyEvent& e) {
    const int code = lokKey(e.keyCode);
    // Keys without a code are left alone here; printable characters arrive through keyPress.
    if (code == 0) return;
    const auto& doc = m_frame.document();
    const bool moves = code < 1280;
    if (moves && doc) {
        // Moving the cursor is no edit.
        try {
            m_frame.office({"key", std::to_string(kLokKeyInput), "0", std::to_string(code)});
            m_frame.office({"key", std::to_string(kLokKeyUp), "0", std::to_string(code)});
            followCaret();
            invalidate();
        } catch (const std::exception&) {}
        return;
    }
    // Return and Tab also carry their characters, 13 and 9. keyPress drops everything below 32, so
    // they are not sent a second time.
    sendKey(e.keyCode == kt::forms::KeyCode::Return ? 13 : (e.keyCode == kt::forms::KeyCode::Tab ? 9 : 0), code);
}

void DocumentView::keyPress(int& ascii) {
    if (ascii < 32) return;  // control characters came as keys
    sendKey(ascii, 0);
}

}  // namespace kt::dsoframer
