/*
 * Finds the stroke or seal under the mouse and shows its signer and time in a tooltip. Each mouse
 * move is passed to a search that tries the strokes in list order, then the seals, and takes the
 * first hit. A move that hits nothing leaves the tool's last rectangle and text in place.
 */
#include "signtooltip.h"

#include <cmath>

#include "numbers.h"
#include "platform/forms/tooltip.h"

namespace kt::signctl {

namespace {

constexpr double kTolerance = 8.0;

template <class T>
std::string tipOf(const T& item) {
    std::string name = item.user ? item.user->name : item.authorName;
    if (item.user && name.empty()) name = "無名氏";
    return "签名用户:" + name + "  " + "签名时间:" + (item.user ? item.user->date : item.timeText);
}

// Tests the stored points, not the lines between them, scaling both axes by the width ratio. With
// fw 400 and cx 800 the scale is 2 and the tolerance 16: a point at x = 100 lies at 200 and
// matches a mouse at 215, not at 216.
bool nearStroke(const CSignLine& l, int cx, int mx, int my) {
    const double s = l.fw != 0 ? double(cx) / double(l.fw) : 1.0;
    const double tolerance = kTolerance * s;
    for (const auto& p : l.points) {
        if (std::abs(double(truncToInt32(s * p.x - mx))) < tolerance &&
            std::abs(double(truncToInt32(s * p.y - my))) < tolerance)
            return true;
    }
    return false;
}

// Takes the smaller of the two ratios, so the seal's whole frame fits: 400 x 200 in 800 x 300
// gives 1.5.
double sealScale(const CSignImage& seal, int cx, int cy) {
    if (seal.fw == 0 || seal.fh == 0 || cy == 0) return 1.0;
    if (double(cx) / double(cy) >= double(seal.fw) / double(seal.fh)) return double(cy) / double(seal.fh);
    return double(cx) / double(seal.fw);
}

bool onSeal(const CSignImage& seal, int cx, int cy, int mx, int my) {
    const double s = sealScale(seal, cx, cy);
    const double left = seal.x * s, top = seal.y * s;
    return mx >= left && my >= top && mx < left + seal.w * s && my < top + seal.h * s;
}

}  // namespace

std::optional<std::string> signTipText(const SignStore& store, int cx, int cy, int mx, int my) {
    for (const auto& l : store.lines)
        if (nearStroke(*l, cx, mx, my)) return tipOf(*l);
    for (const auto& s : store.seals)
        if (onSeal(*s, cx, cy, mx, my)) return tipOf(*s);
    return std::nullopt;
}

SignToolTip::SignToolTip(kt::forms::Control& owner) : m_owner(owner) { recreate(); }

SignToolTip::~SignToolTip() = default;

void SignToolTip::recreate() {
    m_tip = std::make_unique<kt::forms::ToolTip>(m_owner);
    m_tip->setActive(true);
    m_tip->setTool(kTool, kt::forms::Rect{}, "");
    m_tip->setDelay(kDelayMs);
}

void SignToolTip::destroy() { m_tip.reset(); }

void SignToolTip::mouseMoved(const SignStore& store, int cx, int cy, kt::forms::Point mouse) {
    // Also brings the tooltip back after destroy().
    if (!m_tip || !m_tip->hasTool(kTool)) recreate();
    // Every message reaches the tooltip window first, so that it follows the mouse.
    m_tip->relayMouseMove(mouse);
    std::optional<std::string> text = signTipText(store, cx, cy, mouse.x, mouse.y);
    if (!text) return;
    m_tip->setToolRect(kTool, kt::forms::Rect{mouse.x - m_half, mouse.y - m_half, 2 * m_half, 2 * m_half});
    m_tip->setToolText(kTool, std::move(*text));
    m_tip->relayMouseMove(mouse);
}

}  // namespace kt::signctl
