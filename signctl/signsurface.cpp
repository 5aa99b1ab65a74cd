// The signing surface.
//
// Contents:
//   set-up          - events of the view, size, focus
//   pen             - strokes begun, continued (live segments), committed
//   eraser          - eraser moves
//   seals           - choosing (GetSeal or the file dialog), placing, deleting
//   commands        - the toolbar's commands, undo, clear
//   toolbar         - showing and hiding the floating toolbar
//   painting        - the off-screen picture, partial repaints, cursors
#include "signsurface.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <QPainter>
#include <QPen>

#include "numbers.h"
#include "platform/forms/application.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/error.h"
#include "platform/forms/events.h"
#include "platform/forms/painter.h"
#include "platform/forms/usercontrol.h"
#include "signeraser.h"
#include "signpainter.h"
#include "signtoolbar.h"

namespace kt::signctl {

namespace {

using kt::forms::MouseEvent;
using kt::forms::Point;
using kt::forms::Rect;
namespace Style = kt::forms::MsgBoxStyle;

constexpr int kSealHalf = 16;  // the seal cursor's centre marks the middle of the box

const char kNoPermission[] = "你没有盖章的权限!";
const char kOutOfBounds[] = "对不起,您的图章位置超出边界!";
const char kTooBig[] = "对不起,您的图章太大!";
const char kTip[] = "提示";
const char kBadFormat[] = "格式错误";
const char kOnlyBmpIco[] = "只能读取BMP和ICO文件!";
const char kOnlyPictures[] = "只能读取BMP、ICO、GIF、JPG,JPEG文件!";
const char kSealFilter[] = "Bitmap Files(*.bmp)|*.bmp|Icon Files(*.ico)|*.ico|All Files(*.*)|*.*";

/// The seal type code of an extension (lower case), -1 when it is not a picture.
int sealTypeOf(const std::string& ext) {
    // The position in the table is the code, from 0 for "bmp" to 4 for "jpeg", so reordering it
    // changes the codes stored with seals. The extension must come without its dot.
    static const char* const kTypes[] = {"bmp", "ico", "gif", "jpg", "jpeg"};
    for (int i = 0; i < 5; ++i)
        if (ext == kTypes[i]) return i;
    return -1;
}

std::string lower(std::string s) {
    // std::tolower is undefined for negative values other than EOF, and bytes above 127 are
    // negative where char is signed; hence the cast.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The result shares the image's pixels instead of copying them: drawing into it changes the image,
// and it must not outlive that image.
QImage wrap(kt::forms::Image& image) {
    return QImage(reinterpret_cast<uchar*>(image.data()), image.width(), image.height(), image.bytesPerLine(),
                  QImage::Format_ARGB32);
}

Rect unite(const Rect& a, const Rect& b) {
    // Empty rectangles are left out of the min and max; one standing at the origin would otherwise
    // stretch every union to the top left corner.
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    const int l = std::min(a.left, b.left), t = std::min(a.top, b.top);
    return Rect{l, t, std::max(a.right(), b.right()) - l, std::max(a.bottom(), b.bottom()) - t};
}

Rect intersect(const Rect& a, const Rect& b) {
    const int l = std::max(a.left, b.left), t = std::max(a.top, b.top);
    const int r = std::min(a.right(), b.right()), btm = std::min(a.bottom(), b.bottom());
    // Rectangles that merely touch do not intersect: a right edge of 10 against a left edge of 10
    // gives an empty result.
    if (r <= l || btm <= t) return {};
    return Rect{l, t, r - l, btm - t};
}

}  // namespace

void PenTools::copyFrom(const PenTools& other) {
    color = other.color;
    width = other.width;
    mode = other.mode;
    bigEraser = other.bigEraser;
    // A new object takes the picture, so two tool sets never own the same one. The other set's
    // sealPicture must not be null.
    sealPicture = std::make_unique<CSignImage>();
    sealPicture->copyPictureFrom(*other.sealPicture);
    sealType = other.sealType;
    boxWidth = other.boxWidth;
    boxHeight = other.boxHeight;
    sealPlaced = other.sealPlaced;
}

// --- set-up ----------------------------------------------------------------------

SignSurface::SignSurface(SurfaceKind kind, kt::forms::UserControl& view, SignStore& store, PenTools& tools,
                         SurfaceOwner& owner)
    : m_kind(kind), m_view(view), m_store(store), m_tools(tools), m_owner(owner), m_toolTip(view) {
    if (kind == SurfaceKind::Zoom) m_toolTip.setToolHalfSize(5);
    // The handlers capture this, so the surface has to stay at its address while they are
    // connected. Each id is kept for the destructor, which disconnects by it.
    m_ids[0] = m_view.onPaint.connect([this](kt::forms::Painter& p) { paint(p); });
    m_ids[1] = m_view.onResize.connect([this] { resized(); });
    m_ids[2] = m_view.onMouseDown.connect([this](const MouseEvent& e) { mouseDown(e); });
    m_ids[3] = m_view.onMouseMove.connect([this](const MouseEvent& e) { mouseMove(e); });
    m_ids[4] = m_view.onMouseUp.connect([this](const MouseEvent& e) { mouseUp(e); });
    m_ids[5] = m_view.onDblClick.connect([this] { doubleClick(); });
    m_ids[6] = m_view.onLostFocus.connect([this] { lostFocus(); });
    // Takes the size the view has now; the resize handler covers later changes only.
    const kt::forms::Size s = m_view.sizePixels();
    m_cx = s.width;
    m_cy = s.height;
}

SignSurface::~SignSurface() {
    // The host's form may hold the view longer than the surface lives.
    m_view.onPaint.disconnect(m_ids[0]);
    m_view.onResize.disconnect(m_ids[1]);
    m_view.onMouseDown.disconnect(m_ids[2]);
    m_view.onMouseMove.disconnect(m_ids[3]);
    m_view.onMouseUp.disconnect(m_ids[4]);
    m_view.onDblClick.disconnect(m_ids[5]);
    m_view.onLostFocus.disconnect(m_ids[6]);
}

// The zoom surface scales against this size. Until both sides are positive it draws at scale 1 and
// places no seals.
void SignSurface::setControlSize(int cx, int cy) {
    m_controlCx = cx;
    m_controlCy = cy;
    repaint();
}

void SignSurface::resized() {
    hideToolBar();
    const kt::forms::Size s = m_view.sizePixels();
    m_cx = s.width;
    m_cy = s.height;
    // Only marks the picture stale. The next paint or pen segment builds it at the new size.
    m_pictureValid = false;
}

void SignSurface::lostFocus() {
    // Only when the focus left every window of the application, not when it went to
    // the toolbar itself.
    if (kt::forms::app().focused() == nullptr) hideToolBar();
}

// --- input -----------------------------------------------------------------------

void SignSurface::mouseDown(const MouseEvent& e) {
    const Point p{truncToInt32(e.x), truncToInt32(e.y)};
    if (e.button == kt::forms::MouseButton::Left) {
        if (m_owner.locked()) return;
        m_view.setCapture();
        if (toolBarVisible()) m_toolTip.recreate();
        // A pen turned round erases while it touches; the chosen tool stays.
        m_eraserEnd = m_tools.mode == ToolMode::Pen && kt::forms::app().pointer() == kt::forms::PointerKind::PenEraser;
        updateCursor();
        // A press removes nothing by itself, neither with the pen's eraser end nor in eraser mode;
        // erasing starts with the first move.
        if (m_eraserEnd) return;
        if (m_tools.mode == ToolMode::Pen) beginStroke(p);
        else if (m_tools.mode == ToolMode::Seal) placeSeal(p);
    } else if (e.button == kt::forms::MouseButton::Right) {
        m_view.releaseCapture();
        if (m_owner.locked()) return;
        // Leaving the eraser or seal tool takes one right click; the toolbar opens only on a right
        // click made in pen mode.
        if (m_tools.mode != ToolMode::Pen) m_tools.mode = ToolMode::Pen;
        else showToolBar();
        updateCursor();
    }
}

void SignSurface::mouseMove(const MouseEvent& e) {
    const Point p{truncToInt32(e.x), truncToInt32(e.y)};
    // Comes before the lock test, so a locked surface still passes pointer moves to the tooltip.
    m_toolTip.mouseMoved(m_store, m_cx, m_cy, p);
    if (m_owner.locked()) return;
    if (m_kind == SurfaceKind::Zoom && !toolBarVisible() && !m_view.hasFocus() && m_view.isShown()) {
        // Taking the focus under the pointer is optional here: when setFocus fails, the move is
        // handled all the same.
        try {
            m_view.setFocus();
        } catch (const kt::forms::FormsError&) {
        }
    }
    updateCursor();
    // Holding Shift or Ctrl suspends drawing and erasing without lifting the pen. The next plain
    // move then draws a straight segment from the last accepted point.
    const bool leftOnly = e.button == kt::forms::MouseButton::Left &&
                          (e.shift & (kt::forms::ShiftState::Shift | kt::forms::ShiftState::Ctrl)) == 0;
    if (!leftOnly) return;
    // Tested first, because the mode still says Pen while the eraser end is in use.
    if (m_eraserEnd) {
        erase(p);
    } else if (m_tools.mode == ToolMode::Pen && m_penDown) {
        // Outside the window the point is skipped and the pen stays down.
        if (p.x >= 0 && p.x <= m_cx && p.y >= 0 && p.y <= m_cy) continueStroke(p);
    } else if (m_tools.mode == ToolMode::Eraser) {
        erase(p);
    }
}

void SignSurface::mouseUp(const MouseEvent& e) {
    if (e.button != kt::forms::MouseButton::Left) return;
    if (m_owner.locked()) return;
    // Cleared before updateCursor, so the cursor returns to that of the chosen tool.
    m_eraserEnd = false;
    updateCursor();
    // The stroke enters the store only here, even if it has a single point. Until then it lives in
    // m_current, where undo, the eraser and a rebuild of the picture do not see it.
    if (m_tools.mode == ToolMode::Pen && m_penDown) {
        m_penDown = false;
        m_store.lines.push_back(std::move(m_current));
        m_owner.fireChange();
    }
    m_view.releaseCapture();
}

void SignSurface::doubleClick() {
    if (m_owner.locked()) return;
    if (m_kind == SurfaceKind::Control) hideToolBar();
    m_owner.surfaceDoubleClicked();
}

// Drops an unfinished stroke without storing it or telling the host. Clearing m_cursorSet makes
// updateCursor set the icon again even if its kind is unchanged.
void SignSurface::windowReturned() {
    cancelStroke();
    m_toolTip.recreate();
    m_cursorSet = false;
    updateCursor();
    repaint();
}

// --- pen -------------------------------------------------------------------------

void SignSurface::beginStroke(Point p) {
    auto line = std::make_unique<CSignLine>();
    line->ownerId = m_owner.entryId();
    line->authorName = m_owner.displayName();
    line->color = m_tools.color;
    line->width = m_tools.width;
    // Points are pixels of this frame, so its size is recorded with them. A stroke begun on a 400
    // x 200 surface keeps these numbers when the surface is resized later.
    line->fw = m_cx;
    line->fh = m_cy;
    line->points.push_back(CSignPoint{p.x, p.y});
    m_current = std::move(line);
    m_lastPoint = CSignPoint{p.x, p.y};
    // The flag and m_current go together: while m_penDown is set, m_current holds a stroke, and
    // continueStroke uses it without a test.
    m_penDown = true;
}

void SignSurface::continueStroke(Point p) {
    // The segment goes straight into the window's picture; only its pixels are
    // brought to the screen.
    ensurePicture();
    if (!m_picture.isNull()) {
        QImage view = wrap(m_picture);
        QPainter painter(&view);
        painter.setRenderHint(QPainter::Antialiasing, false);
        // Widths up to 1 become 0, which in Qt is a cosmetic pen, one pixel wide under any
        // transform.
        const int w = m_tools.width > 1 ? m_tools.width : 0;
        painter.setPen(QPen(QColor::fromRgb(colorRefToRgb(m_tools.color)), w, Qt::SolidLine, Qt::RoundCap,
                            Qt::RoundJoin));
        painter.drawLine(QPoint(m_lastPoint.x, m_lastPoint.y), QPoint(p.x, p.y));
    }
    // The margin is half the pen width plus 2 pixels, for the round caps. At width 5 it is 4, so a
    // move from (10, 10) to (13, 10) refreshes a rectangle at (6, 6) that is 12 wide and 9 high.
    const int grow = std::max(1, m_tools.width) / 2 + 2;
    const Rect r{std::min(m_lastPoint.x, p.x) - grow, std::min(m_lastPoint.y, p.y) - grow,
                 std::abs(p.x - m_lastPoint.x) + 2 * grow + 1, std::abs(p.y - m_lastPoint.y) + 2 * grow + 1};
    const Rect visible = intersect(r, Rect{0, 0, m_cx, m_cy});
    addPending(visible);
    m_view.invalidate(visible);
    m_current->points.push_back(CSignPoint{p.x, p.y});
    // The next segment starts here. A point skipped by mouseMove never arrives, so the line then
    // runs straight across the gap.
    m_lastPoint = CSignPoint{p.x, p.y};
}

// Segments already drawn stay in the picture until it is rebuilt, which is why windowReturned
// repaints afterwards.
void SignSurface::cancelStroke() {
    m_penDown = false;
    m_current.reset();
}

// --- eraser ------------------------------------------------------------------------

void SignSurface::erase(Point p) {
    const Rect square = eraserSquare(p.x, p.y, m_tools.bigEraser);
    // The two surfaces hand erasePass different rules, so they can differ over a stroke that is
    // left with a single point.
    const EmptyStroke rule = m_kind == SurfaceKind::Zoom ? EmptyStroke::OnePointOrFewer : EmptyStroke::NoPoints;
    // The picture is rebuilt only when the pass reports a change, whereas the host is told of
    // every eraser move.
    if (erasePass(m_store, m_owner.entryId(), square, m_cx, m_cy, rule)) repaint();
    m_owner.fireChange();
}

// --- seals -------------------------------------------------------------------------

void SignSurface::openSeal() {
    // Checked ahead of both ways to choose a file, so without the permission neither the host nor
    // the dialog is asked.
    if (!m_owner.bSeal()) {
        message(kNoPermission, Style::Information, kTip);
        return;
    }
    if (m_owner.bJava()) {
        const std::string answer = m_owner.askHostForSealFile();
        // An empty answer ends the command without a message, as a cancelled dialog does further
        // down.
        if (answer.empty()) return;
        const std::size_t dot = answer.rfind('.');
        if (dot == std::string::npos) {
            message(kOnlyBmpIco, Style::Critical, kBadFormat);
            return;
        }
        const int type = sealTypeOf(lower(answer.substr(dot + 1)));
        if (type < 0) {
            message(kOnlyPictures, Style::Critical, kBadFormat);
            return;
        }
        loadSealFile(answer, type);
        return;
    }
    kt::forms::FileDialogRequest request;
    request.owner = &m_view;
    request.kind = kt::forms::FileDialogKind::Open;
    request.filters = kt::forms::parseFileFilter(kSealFilter);
    request.flags = kt::forms::FileDialogFlags::HideReadOnly;
    std::optional<kt::forms::FileDialogResult> chosen = kt::forms::showFileDialog(request);
    if (!chosen || chosen->files.empty()) return;
    const std::string& path = chosen->files.front();
    // The folder is cut off first, so that a dot in a folder name does not start the extension:
    // "a.b/seal" leaves "seal", which has none and gives type -1.
    const std::size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    const int type = dot == std::string::npos ? -1 : sealTypeOf(lower(name.substr(dot + 1)));
    // Needed in spite of the dialog's filters, because "All Files" lets any name through.
    if (type < 0) {
        message(kOnlyPictures, Style::Critical, kBadFormat);
        return;
    }
    loadSealFile(path, type);
}

void SignSurface::loadSealFile(const std::string& path, int typeCode) {
    m_tools.sealType = typeCode;
    // Shorter than 10 bytes cannot be a picture: the mode stays, nothing is said.
    if (m_tools.sealPicture->loadFromFile(path) >= 10) {
        m_tools.mode = ToolMode::Seal;
        updateCursor();
    }
}

void SignSurface::placeSeal(Point p) {
    // The click marks the middle of a 32 x 32 box, so a click at (100, 50) puts the corner at (84,
    // 34).
    const int left = p.x - kSealHalf, top = p.y - kSealHalf;
    const CSignImage& picture = *m_tools.sealPicture;
    auto seal = std::make_unique<CSignImage>();
    // The placed seal takes the picture over into its own object, since the tool's picture is
    // loaded anew when another file is chosen.
    seal->copyPictureFrom(picture);
    seal->typeCode = m_tools.sealType;
    seal->workItemId = m_owner.workItemId();
    seal->ownerId = m_owner.sealEntryId();
    seal->authorName = m_owner.displayName();
    seal->w = picture.pixelWidth();
    seal->h = picture.pixelHeight();
    Rect covered;
    if (m_kind == SurfaceKind::Control) {
        // The box may end exactly on the edge: with a box 32 wide on a surface 200 wide, left may
        // run from 0 to 168.
        if (left < 0 || top < 0 || left + m_tools.boxWidth > m_cx || top + m_tools.boxHeight > m_cy) {
            message(kOutOfBounds, Style::Information, kTip);
            return;
        }
        seal->x = left;
        seal->y = top;
        seal->fw = m_cx;
        seal->fh = m_cy;
        covered = Rect{left, top, seal->w, seal->h};
    } else {
        // These cases end without a message. The control's size must be positive because the
        // factors below divide by it.
        if (left < 0 || top < 0 || m_controlCx <= 0 || m_controlCy <= 0) return;
        // The width factor serves for both directions. A surface 1200 wide for a control 300 wide
        // gives f = 4, so both its sides must be at least 129 pixels.
        const double f = double(m_cx) / double(m_controlCx);
        if (32 * f + 1 > m_cx || m_cy < 32 * f + 1) {
            message(kTooBig, Style::Information, kTip);
            return;
        }
        if (m_cx < left + 32 || m_cy < top + 32) {
            message(kOutOfBounds, Style::Information, kTip);
            return;
        }
        // Stored in the control's frame, so that the control shows it unscaled.
        seal->x = truncToInt32(double(m_controlCx) / m_cx * left);
        // Shrinks by the ratio of the heights: for a control 100 high shown at 400, a top of 84 is
        // stored as 21.
        seal->y = truncToInt32(double(m_controlCy) / m_cy * top);
        seal->fw = m_controlCx;
        seal->fh = m_controlCy;
        // The seal's size is in the control's frame, so it is scaled up again to get the area in
        // this surface's pixels.
        covered = Rect{left, top, truncToInt32(double(m_cx) / m_controlCx * seal->w),
                       truncToInt32(double(m_cy) / m_controlCy * seal->h)};
    }
    m_store.seals.push_back(std::move(seal));
    // The seal is not drawn into the picture here; the next paint rebuilds the picture from the
    // store, now including it.
    m_pictureValid = false;
    addPending(intersect(covered, Rect{0, 0, m_cx, m_cy}));
    m_view.invalidate();
    m_owner.fireChange();
    // Remembered for deleteOwnSeals. The mode stays Seal, so each further click can place another
    // one.
    m_tools.sealPlaced = true;
}

void SignSurface::deleteOwnSeals() {
    if (!m_owner.bSeal()) {
        message(kNoPermission, Style::Information, kTip);
        return;
    }
    const std::int32_t owner = m_owner.sealEntryId();
    // The index moves on only past seals that stay, because erase pulls the next one into the same
    // place. The host is told once per seal removed, while the loop is still running.
    for (std::size_t i = 0; i < m_store.seals.size();) {
        if (m_store.seals[i]->ownerId != owner) {
            ++i;
            continue;
        }
        m_store.seals.erase(m_store.seals.begin() + std::ptrdiff_t(i));
        m_owner.fireChange();
    }
    // Goes back to the pen only if a seal has been placed with these tools; otherwise the chosen
    // mode stays, even when seals were deleted.
    if (m_tools.sealPlaced) m_tools.mode = ToolMode::Pen;
    repaint();
}

// --- commands ------------------------------------------------------------------------

void SignSurface::command(int id) {
    switch (id) {
    case cmd::kPen: m_tools.mode = ToolMode::Pen; break;
    case cmd::kEraser: m_tools.mode = ToolMode::Eraser; break;
    case cmd::kSmallEraser:
        m_tools.mode = ToolMode::Eraser;
        m_tools.bigEraser = false;
        break;
    case cmd::kBigEraser:
        m_tools.mode = ToolMode::Eraser;
        m_tools.bigEraser = true;
        break;
    case cmd::kUndo: undoLastStroke(); break;
    case cmd::kClear: clearOwn(); break;
    case cmd::kRed:
    case cmd::kBlue:
    case cmd::kBlack: m_tools.color = std::uint32_t(commandColor(id)); break;
    case cmd::kThinnest:
    case cmd::kThin:
    case cmd::kMedium:
    case cmd::kThick:
    // The width is the distance of the id from kBlack, so renumbering these commands changes the
    // pen widths.
    case cmd::kThickest: m_tools.width = id - cmd::kBlack; break;
    case cmd::kChooseSeal:
    case cmd::kOpenSeal: openSeal(); break;
    case cmd::kDeleteSeal: deleteOwnSeals(); break;
    default: return;  // the colour and width buttons themselves, the hidden buttons
    }
    // Mode and eraser size decide the cursor, so the handled commands all end here.
    updateCursor();
}

void SignSurface::undoLastStroke() {
    // Looks at the newest stroke of the whole store only. If that one belongs to another owner,
    // nothing is undone, even when older strokes of this owner exist.
    if (m_store.lines.empty() || m_store.lines.back()->ownerId != m_owner.entryId()) return;
    m_store.lines.pop_back();
    m_owner.fireChange();
    repaint();
}

void SignSurface::clearOwn() {
    const bool zoom = m_kind == SurfaceKind::Zoom;
    const char* question = zoom ? "你确认要清除你的笔迹与图章吗？" : "您确认要清除您的笔迹与图章吗？";
    // Any answer other than Yes leaves the store as it is.
    if (message(question, Style::YesNo | Style::Question, "确认清除") != kt::forms::MsgBoxResult::Yes) return;
    // Both ids are read once before anything is removed, so the whole pass compares against the
    // same owners even though the host is called in between.
    const std::int32_t lineOwner = m_owner.entryId(), sealOwner = m_owner.sealEntryId();
    // The zoom window tells the host of every object removed, the control once.
    auto removeOwned = [&](auto& list, std::int32_t owner) {
        for (std::size_t i = 0; i < list.size();) {
            if (list[i]->ownerId != owner) {
                ++i;
                continue;
            }
            list.erase(list.begin() + std::ptrdiff_t(i));
            if (zoom) m_owner.fireChange();
        }
    };
    removeOwned(m_store.lines, lineOwner);
    removeOwned(m_store.seals, sealOwner);
    // The control reports the clearing even when it had nothing to remove.
    if (!zoom) m_owner.fireChange();
    repaint();
}

// --- toolbar ---------------------------------------------------------------------------

CSignMiniFrame& SignSurface::toolBar() {
    // Made on first use and then kept. Its callbacks refer back to this surface, and the pen state
    // is read at the moment the toolbar asks, so it sees the current colour and width.
    if (!m_toolBar) {
        const ToolBarOwner ownerKind = m_kind == SurfaceKind::Zoom ? ToolBarOwner::Zoom : ToolBarOwner::Control;
        m_toolBar = std::make_unique<CSignMiniFrame>(
            m_view, ownerKind, [this](int id) { command(id); },
            [this] { return PenState{m_tools.color, m_tools.width}; });
    }
    return *m_toolBar;
}

// Asks without creating a toolbar; before the first showToolBar the answer is false.
bool SignSurface::toolBarVisible() const { return m_toolBar && m_toolBar->visible(); }

void SignSurface::showToolBar() {
    Point at = m_view.toScreen(kt::forms::PointF{0, 0});
    // The control's toolbar opens up and to the left of its corner: a corner at (500, 300) on the
    // screen gives (440, 230). The zoom surface uses the corner itself.
    if (m_kind == SurfaceKind::Control) {
        at.x -= 60;
        at.y -= 70;
    }
    toolBar().showAt(at, ToolBarLayout::Horizontal);
}

void SignSurface::hideToolBar() {
    if (m_toolBar) m_toolBar->hide();
}

// --- painting --------------------------------------------------------------------------

void SignSurface::ensurePicture() {
    // A valid picture of the right size is kept as it is, including the live segments that
    // continueStroke drew into it.
    if (m_pictureValid && m_picture.width() == m_cx && m_picture.height() == m_cy) return;
    m_picture = kt::forms::Image(m_cx, m_cy);
    m_pictureValid = true;
    // The picture can still be null after this call, so continueStroke and paint test it again
    // before they use it.
    if (m_picture.isNull()) return;
    QImage view = wrap(m_picture);
    view.fill(colorRefToRgb(m_owner.backColor()));
    QPainter painter(&view);
    double sx = 1.0, sy = 1.0;
    if (m_kind == SurfaceKind::Zoom && m_controlCx > 0 && m_controlCy > 0) {
        // One factor per direction, surface over control: 1200 x 400 for a control of 300 x 100
        // gives 4 for both. The control surface stays at 1.
        sx = double(m_cx) / m_controlCx;
        sy = double(m_cy) / m_controlCy;
    }
    paintSigns(painter, m_store, m_cx, m_cy, sx, sy);
}

void SignSurface::repaint() {
    // Rebuilding waits for the next use of the picture, so several repaints in a row cost one
    // rebuild.
    m_pictureValid = false;
    addPending(Rect{0, 0, m_cx, m_cy});
    m_view.invalidate();
}

// Gathers the areas invalidated since the last paint into one enclosing rectangle; paint empties
// it.
void SignSurface::addPending(const Rect& r) { m_pending = unite(m_pending, r); }

const kt::forms::Image& SignSurface::picture() {
    // Brings the picture up to date first. The caller gets a reference to the member, whose
    // content changes with later strokes and rebuilds.
    ensurePicture();
    return m_picture;
}

void SignSurface::paint(kt::forms::Painter& painter) {
    m_pending = {};
    ensurePicture();
    if (m_picture.isNull()) return;
    const Rect all{0, 0, m_picture.width(), m_picture.height()};
    // Clipping to the picture keeps the row copies below within its pixels.
    const Rect dirty = intersect(painter.dirtyRect(), all);
    if (dirty.isEmpty()) return;
    if (dirty == all) {
        painter.drawImage(all, m_picture);
        return;
    }
    // A part: copy just its rows out of the picture.
    kt::forms::Image part(dirty.width, dirty.height);
    // The offsets count pixels, not bytes. In a picture 200 wide, a part at left 5 and top 3
    // starts at 3 * 200 + 5 = 605.
    for (int y = 0; y < dirty.height; ++y)
        std::copy_n(m_picture.data() + std::size_t(dirty.top + y) * std::size_t(all.width) + std::size_t(dirty.left),
                    dirty.width, part.data() + std::size_t(y) * std::size_t(dirty.width));
    painter.drawImage(dirty, part);
}

void SignSurface::updateCursor() {
    CursorKind kind = CursorKind::Pen;
    // The pen's eraser end gets an eraser cursor although the mode is still Pen, and bigEraser
    // sets its size too.
    if (m_tools.mode == ToolMode::Eraser || m_eraserEnd) kind = m_tools.bigEraser ? CursorKind::BigEraser : CursorKind::SmallEraser;
    else if (m_tools.mode == ToolMode::Seal) kind = CursorKind::Seal;
    // This runs on each mouse move of an unlocked surface, so the icon is made and set only when
    // the kind changes or m_cursorSet was cleared.
    if (m_cursorSet && kind == m_cursor) return;
    const CursorPicture c = signCursor(kind, screenScale());
    m_view.setMouseIcon(c.image, c.hotSpot);
    m_view.setMousePointer(kt::forms::MousePointer::Custom);
    m_cursor = kind;
    m_cursorSet = true;
}

int SignSurface::message(const std::string& text, int style, const std::string& caption) {
    // The view is passed as the owner of the box; the returned value is the answer that clearOwn
    // compares with Yes.
    return kt::forms::msgBox(&m_view, text, style, caption);
}

}  // namespace kt::signctl
