// The signature toolbar.
//
// Contents:
//   CSignToolBar    - the buttons, their pictures, tooltips and layout
//   CSignMiniFrame  - the floating window, command forwarding, drop-down menus
//   menu items      - measuring and drawing the owner-drawn items
#include "signtoolbar.h"

#include <algorithm>
#include <array>

#include "platform/forms/application.h"
#include "platform/forms/color.h"
#include "platform/forms/commandbutton.h"
#include "platform/forms/error.h"
#include "platform/forms/form.h"
#include "platform/forms/menu.h"
#include "platform/forms/painter.h"
#include "signart.h"
#include "signcommands.h"

namespace kt::signctl {

namespace {

using kt::forms::Rect;

/// The toolbar resource: 0 is a separator.
constexpr std::array<int, 12> kLayout = {cmd::kPen,   0,         cmd::kUndo,       cmd::kClear,
                                         cmd::kEraser, 0,        cmd::kColor,      cmd::kWidth,
                                         0,           cmd::kChooseSeal, cmd::kFullToolbar, cmd::kSimpleToolbar};

constexpr int kButton = 23;     // a button's face: 16 x 16 picture and its border
constexpr int kSeparator = 6;
constexpr int kMargin = 2;

// These four ids must match the cases of buildMenu: an arrow on another button would open nothing,
// because dropDown returns when it gets no menu.
bool hasArrow(int id) {
    return id == cmd::kEraser || id == cmd::kWidth || id == cmd::kColor || id == cmd::kChooseSeal;
}

// Buttons named here are still created and wired to the command handler, but stay invisible and
// take no room in the layout.
bool hidden(int id) { return id == cmd::kFullToolbar || id == cmd::kSimpleToolbar; }

float twipsX() { return kt::forms::app().screen().twipsPerPixelX(); }
float twipsY() { return kt::forms::app().screen().twipsPerPixelY(); }

}  // namespace

// --- CSignToolBar ---------------------------------------------------------------

CSignToolBar::CSignToolBar(kt::forms::Form& frame) : m_frame(frame) {
    // The frame must already measure in pixels here, since the closing layout call moves the
    // buttons in pixel units.
    const int scale = screenScale();
    for (int id : kLayout) {
        if (id == 0) continue;
        auto& b = m_frame.add<kt::forms::CommandButton>(buttonName(id));
        b.setPicture(commandPicture(id, scale));
        b.setToolTipText(CSignMiniFrame::toolTipText(id));
        b.setDropDownArrow(hasArrow(id));
        b.setTabStop(false);
        b.setVisible(!hidden(id));
    }
    layout(ToolBarLayout::Vertical);
}

std::string CSignToolBar::buttonName(int id) { return "tb" + std::to_string(id); }

// Looks the button up by control name. The frame throws FormsError for a name it does not have,
// which becomes nullptr here; a control of another type gives nullptr through the cast.
kt::forms::CommandButton* CSignToolBar::button(int id) const {
    try {
        return dynamic_cast<kt::forms::CommandButton*>(&m_frame.control(buttonName(id)));
    } catch (const kt::forms::FormsError&) {
        return nullptr;
    }
}

// Walks the layout table with a running position `along` the bar, while `across` keeps the largest
// extent the other way. Vertically the seven visible buttons take 7 * 23, the three separators 3 *
// 6 and the margins 2 * 2, so the height is 183 pixels. Calling it again simply places everything
// anew.
void CSignToolBar::layout(ToolBarLayout layout) {
    m_layout = layout;
    int along = kMargin, across = 0;
    for (int id : kLayout) {
        if (id == 0) {
            along += kSeparator;
            continue;
        }
        kt::forms::CommandButton* b = button(id);
        if (!b || hidden(id)) continue;
        // An arrow widens the button in both layouts, so in a column it affects only the width of
        // the bar.
        const int w = kButton + (hasArrow(id) ? kt::forms::CommandButton::kArrowWidth : 0);
        if (layout == ToolBarLayout::Horizontal) {
            b->move(float(along), float(kMargin), float(w), float(kButton));
            along += w;
            across = std::max(across, kButton);
        } else {
            b->move(float(kMargin), float(along), float(w), float(kButton));
            along += kButton;
            across = std::max(across, w);
        }
    }
    along += kMargin;
    across += 2 * kMargin;
    const int cw = layout == ToolBarLayout::Horizontal ? along : across;
    const int ch = layout == ToolBarLayout::Horizontal ? across : along;
    // The frame's own size is set in twips, unlike the button positions inside it, hence the
    // conversion.
    m_frame.setWidth(float(cw) * twipsX());
    m_frame.setHeight(float(ch) * twipsY());
    // The floating window shows the toolbar's title.
    m_frame.setCaption("签名工具条");
}

// --- CSignMiniFrame ---------------------------------------------------------------

namespace {

// The counter gives each frame its own name, frmSignToolBar1, then frmSignToolBar2, and so on
// through the run of the program.
std::string nextFrameName() {
    static int count = 0;
    return "frmSignToolBar" + std::to_string(++count);
}

}  // namespace

CSignMiniFrame::CSignMiniFrame(kt::forms::Control& owner, ToolBarOwner ownerKind, CommandHandler onCommand,
                               PenQuery pen)
    : m_owner(owner), m_ownerKind(ownerKind), m_onCommand(std::move(onCommand)), m_pen(std::move(pen)),
      m_frame(kt::forms::Form::create(nextFrameName())) {
    // Has to come before the toolbar is constructed, because that already places the buttons in
    // pixels.
    m_frame->setScaleMode(kt::forms::ScaleMode::Pixels);
    m_frame->setBorderStyle(kt::forms::BorderStyle::FixedToolWindow);
    m_frame->setMinButton(false);
    m_frame->setMaxButton(false);
    m_frame->setLibraryName(owner.libraryName());
    m_toolBar = std::make_unique<CSignToolBar>(*m_frame);
    for (int id : kLayout) {
        if (id == 0) continue;
        // Not null here: the toolbar's constructor made a button for each nonzero id of this same
        // table.
        kt::forms::CommandButton* b = m_toolBar->button(id);
        // Commands go on to the owner synchronously, the drop-down arrows open menus.
        b->onClick.connect([this, id] { m_onCommand(id); });
        if (hasArrow(id)) b->onDropDown.connect([this, id] { dropDown(id); });
    }
    // The frame's close box only hides it; the toolbar lives as long as its owner.
    m_frame->onQueryUnload.connect([this](bool& cancel, kt::forms::UnloadMode mode) {
        // Only the close box is turned into hiding. Other unload modes are not cancelled, so that
        // the frame can still really go away.
        if (mode == kt::forms::UnloadMode::FormControlMenu) {
            cancel = true;
            m_frame->hide();
        }
    });
}

// Unloads explicitly because the form is held by a shared_ptr, and another holder could otherwise
// keep it loaded with handlers that point to this destroyed object.
CSignMiniFrame::~CSignMiniFrame() {
    if (m_frame->isLoaded()) m_frame->unload();
}

// Lays out first, so that the frame has its final size before it is moved and shown. The pixel
// position is turned into twips: at 15 twips per pixel, x = 100 becomes 1500. A frame that is
// already visible is only moved and brought to the front.
void CSignMiniFrame::showAt(kt::forms::Point screen, ToolBarLayout layout) {
    m_toolBar->layout(layout);
    m_frame->move(float(screen.x) * twipsX(), float(screen.y) * twipsY());
    if (!m_frame->visible() || !m_frame->isLoaded()) m_frame->show(kt::forms::ShowMode::Modeless, &m_owner);
    m_frame->zOrder(kt::forms::ZOrderPosition::Front);
    if (kt::forms::CommandButton* b = m_toolBar->button(cmd::kPen); b && b->isShown()) {
        try {
            b->setFocus();
        } catch (const kt::forms::FormsError&) {
            // A frame that cannot take the focus now still shows.
        }
    }
}

void CSignMiniFrame::hide() {
    if (m_frame->isLoaded() && m_frame->visible()) m_frame->hide();
}

bool CSignMiniFrame::visible() const { return m_frame->isLoaded() && m_frame->visible(); }

std::string CSignMiniFrame::toolTipText(int id) {
    std::string text(commandText(id));
    // The tooltip buffer holds 80 characters; cut on a character boundary.
    std::size_t chars = 0, i = 0;
    // Counts UTF-8 characters, taking each one's length from its lead byte: 签 starts with 0xE7 and
    // so advances by 3. Eighty such characters keep 240 bytes, where a plain cut at 80 bytes would
    // split one.
    while (i < text.size() && chars < 80) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++chars;
    }
    // A sequence cut short at the end can carry i past the text; without the min, resize would pad
    // the text with null characters.
    text.resize(std::min(i, text.size()));
    return text;
}

// Builds a fresh menu at each call, so the check marks show the pen as it is at that moment;
// without a pen query the PenState defaults apply. The click handlers keep `this`, so no item may
// be chosen once this object is gone.
std::shared_ptr<kt::forms::Menu> CSignMiniFrame::buildMenu(int id) {
    std::vector<int> items;
    switch (id) {
    case cmd::kEraser: items = {cmd::kSmallEraser, cmd::kBigEraser}; break;
    case cmd::kWidth: items = {cmd::kThinnest, cmd::kThin, cmd::kMedium, cmd::kThick, cmd::kThickest}; break;
    case cmd::kColor: items = {cmd::kRed, cmd::kBlue, cmd::kBlack}; break;
    case cmd::kChooseSeal: items = {cmd::kOpenSeal, 0, cmd::kDeleteSeal}; break;
    default: return nullptr;
    }
    const PenState pen = m_pen ? m_pen() : PenState{};
    auto menu = kt::forms::Menu::create("mnuSign" + std::to_string(id));
    const ToolBarOwner ownerKind = m_ownerKind;
    for (int item : items) {
        if (item == 0) {
            menu->addSeparator();
            continue;
        }
        kt::forms::Menu& m = menu->addItem("mnu" + std::to_string(item), std::string(commandText(item)));
        m.setId(item);
        // Compared as 64-bit values, so that a large unsigned colour cannot turn negative. When no
        // item has the pen's colour, none is checked.
        if (id == cmd::kColor) m.setChecked(commandColor(item) == std::int64_t(pen.color));
        // Relies on the width commands being numbered from kBlack by pen width: width 2 checks
        // command kBlack + 2. Renumbering the commands breaks the check mark; a width without an
        // item checks nothing.
        if (id == cmd::kWidth) m.setChecked(item == cmd::kBlack + pen.width);
        m.onMeasure = [] { return kt::forms::Size{65, 20}; };
        // Captures the id and owner kind by value and not `this`, so drawing does not depend on
        // the frame object.
        m.onDraw = [item, ownerKind](kt::forms::Painter& p, const Rect& r, const kt::forms::MenuItemState& s) {
            drawMenuItem(p, r, item, s, ownerKind);
        };
        m.onClick.connect([this, item] { m_onCommand(item); });
    }
    return menu;
}

// The local shared_ptr keeps the menu alive during the popup call. A button without a menu, or an
// id without a button, does nothing.
void CSignMiniFrame::dropDown(int id) {
    std::shared_ptr<kt::forms::Menu> menu = buildMenu(id);
    kt::forms::CommandButton* b = m_toolBar->button(id);
    if (!menu || !b) return;
    const Rect r = b->screenRect();
    b->popupMenuAtScreen(*menu, kt::forms::Point{r.left, r.bottom()});
}

// --- menu items -------------------------------------------------------------------

namespace {

// Draws one-pixel edges inside the rectangle; right() and bottom() lie one past the last pixel,
// hence the - 1. The bottom and right edges come last and so own the two shared corners.
void frame3d(kt::forms::Painter& p, const Rect& r, kt::forms::Color topLeft, kt::forms::Color bottomRight) {
    const int l = r.left, t = r.top, rr = r.right() - 1, b = r.bottom() - 1;
    p.fillRect(Rect{l, t, r.width, 1}, topLeft);
    p.fillRect(Rect{l, t, 1, r.height}, topLeft);
    p.fillRect(Rect{l, b, r.width, 1}, bottomRight);
    p.fillRect(Rect{rr, t, 1, r.height}, bottomRight);
}

}  // namespace

// Splits the item into a square for the picture, as wide as the item is high, and the rest for the
// text: 65 x 20 gives a 20-pixel square and 45 pixels of text, or 44 in the zoom window.
void CSignMiniFrame::drawMenuItem(kt::forms::Painter& p, const Rect& rect, int id,
                                  const kt::forms::MenuItemState& state, ToolBarOwner ownerKind) {
    namespace sc = kt::forms::SystemColor;
    const bool zoom = ownerKind == ToolBarOwner::Zoom;
    const kt::forms::Color light = zoom ? 0xF0F0F0 : sc::ButtonHighlight;
    const kt::forms::Color dark = zoom ? 0x787878 : sc::ButtonShadow;
    const Rect square{rect.left, rect.top, rect.height, rect.height};
    const int textLeft = square.right() + (zoom ? 1 : 0);
    const Rect text{textLeft, rect.top, rect.right() - textLeft, rect.height};
    kt::forms::Color ink = 0;
    if (state.selected) {
        ink = 0xFFFFFF;
        p.fillRect(text, sc::Highlight);
        // Light above and dark below looks raised, for the selected item; the unselected checked
        // item swaps the two and looks sunken.
        if (!state.checked) frame3d(p, square.adjusted(1), light, dark);
    } else {
        p.fillRect(rect.adjusted(1), sc::MenuBar);
        if (state.checked) frame3d(p, square.adjusted(1), dark, light);
    }
    // The inset of 2 leaves 16 x 16 in a 20-pixel square. Without a picture the item still shows
    // its text.
    if (auto pic = commandPicture(id, screenScale()); pic && !pic->isNull()) p.drawImage(square.adjusted(2), *pic);
    p.drawText(text, commandText(id), kt::forms::Font{}, state.enabled ? ink : kt::forms::Color(sc::GrayText),
               kt::forms::TextFlag::Center);
}

}  // namespace kt::signctl
