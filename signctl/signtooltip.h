// Tooltips over strokes and seals: who signed and when.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/forms/geometry.h"
#include "signstore.h"

namespace kt::forms {
class Control;
class ToolTip;
}  // namespace kt::forms

namespace kt::signctl {

/// The tip of the first stroke that has a point near (mx, my), else of the first
/// seal whose rectangle holds it, for a client of cx x cy; nullopt over nothing.
/// A stroke is near when, with s = cx / fw, |trunc(s * px - mx)| < 8 * s and the same
/// for y. A seal's rectangle is scaled by cy / fh when cx / cy >= fw / fh, otherwise
/// by cx / fw. Objects without a frame (or a control without a size) are tested
/// unscaled. The text is "签名用户:" + name + "  签名时间:" + time: the signer record's
/// name ("無名氏" when empty) and date when the object has one, else its author name
/// and time text.
std::optional<std::string> signTipText(const SignStore& store, int cx, int cy, int mx, int my);

/// The control's tooltip window with its one tool (id 1), following the mouse.
class SignToolTip {
public:
    static constexpr int kTool = 1;
    static constexpr int kDelayMs = 500;

    explicit SignToolTip(kt::forms::Control& owner);
    ~SignToolTip();

    /// Makes the tooltip window again: activated, tool 1 with no text and an empty
    /// rectangle, automatic delay 500 ms.
    void recreate();
    /// Destroys the tooltip window (as when the control's window goes).
    void destroy();
    /// How far the tool's rectangle reaches around the mouse: 2 pixels on the
    /// control, 5 in the zoom window.
    void setToolHalfSize(int pixels) { m_half = pixels; }
    /// A mouse move at `mouse` (pixels of the control): relayed to the window, and
    /// when a stroke or seal lies there its text goes into tool 1, whose rectangle
    /// becomes the 4 x 4 pixels around the mouse, and the move is relayed again so
    /// that the tip shows. Over nothing the tool is left as it was. A window that has
    /// lost its tool is made again first.
    void mouseMoved(const SignStore& store, int cx, int cy, kt::forms::Point mouse);

    /// The window, or nullptr after destroy().
    const kt::forms::ToolTip* window() const { return m_tip.get(); }

private:
    kt::forms::Control& m_owner;
    std::unique_ptr<kt::forms::ToolTip> m_tip;
    int m_half = 2;
};

}  // namespace kt::signctl
