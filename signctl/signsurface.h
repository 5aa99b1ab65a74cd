// SignSurface: the signing surface of the control and of its zoom window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/forms/geometry.h"
#include "platform/forms/image.h"
#include "signart.h"
#include "signcommands.h"
#include "signimage.h"
#include "signline.h"
#include "signstore.h"
#include "signtooltip.h"

namespace kt::forms {
class Painter;
class UserControl;
struct MouseEvent;
}  // namespace kt::forms

namespace kt::signctl {

class CSignMiniFrame;

/// The pen settings and the chosen tool of one surface: what the zoom window takes
/// from the control when it opens and hands back when it closes.
struct PenTools {
    std::uint32_t color = 0;  // ForeColor, 0x00BBGGRR
    std::int32_t width = 2;   // PenWidth
    ToolMode mode = ToolMode::Pen;
    bool bigEraser = false;
    std::unique_ptr<CSignImage> sealPicture = std::make_unique<CSignImage>();
    std::int32_t sealType = 0;  // 0 bmp, 1 ico, 2 gif, 3 jpg, 4 jpeg
    int boxWidth = 32;          // the box of the seal bounds check
    int boxHeight = 32;
    bool sealPlaced = false;

    /// Copies every field, the seal picture through its file form.
    void copyFrom(const PenTools& other);
};

/// What the window that owns a surface provides: the control's properties, its
/// events, and what a double click does there.
class SurfaceOwner {
public:
    virtual ~SurfaceOwner() = default;
    virtual bool locked() const = 0;
    virtual std::int32_t entryId() const = 0;
    virtual std::int32_t sealEntryId() const = 0;
    virtual const std::string& displayName() const = 0;
    virtual std::uint32_t backColor() const = 0;
    virtual bool bSeal() const = 0;
    virtual bool bJava() const = 0;
    virtual std::int32_t workItemId() const = 0;
    /// Fires OnChange at the host.
    virtual void fireChange() = 0;
    /// Fires GetSeal; the trimmed answer, "" when the host gave none.
    virtual std::string askHostForSealFile() = 0;
    /// A left double click on the surface (the control opens its zoom window, the
    /// zoom window closes).
    virtual void surfaceDoubleClicked() = 0;
};

/// Which window a surface is: the behaviours differ in a few places (seal checks and
/// frames, the toolbar's place, the clearing question, what an eraser pass leaves).
enum class SurfaceKind { Control, Zoom };

/// The signing surface on a pixel-measured user control: pen strokes from the mouse or
/// a tablet pen, whose eraser end erases while it touches in pen mode (live segments
/// drawn into the surface's off-screen picture and repainted as the few pixels they
/// cover), the eraser, undo and clear, seal choosing, placing and deleting, the
/// cursors, the tooltip, the floating toolbar with its menus, and painting.
///
/// Strokes begun here are stored in the surface's own frame (its client size when
/// begun). A zoom surface paints seals scaled by view / control size and places seals
/// in the control's frame (setControlSize). The surface works on `store` and `tools`,
/// which outlive it; events go out through `owner`.
///
/// Failures: message boxes of the surface's window (the seal checks); nothing throws
/// to the caller except what a headless message box throws without an answer.
class SignSurface {
public:
    SignSurface(SurfaceKind kind, kt::forms::UserControl& view, SignStore& store, PenTools& tools,
                SurfaceOwner& owner);
    ~SignSurface();
    SignSurface(const SignSurface&) = delete;
    SignSurface& operator=(const SignSurface&) = delete;

    SurfaceKind kind() const { return m_kind; }
    kt::forms::UserControl& view() { return m_view; }
    int width() const { return m_cx; }
    int height() const { return m_cy; }
    /// The control's client size, for a zoom surface (its seal frame and scale).
    void setControlSize(int cx, int cy);

    /// Carries out a toolbar or menu command (signcommands.h); other numbers do nothing.
    void command(int id);

    // --- the commands, one by one ------------------------------------------------
    /// Removes the last stroke of the list when it is the current signer's.
    void undoLastStroke();
    /// Asks, then removes the current signer's strokes and seals.
    void clearOwn();
    /// Chooses a seal picture through GetSeal (BJava) or the file dialog.
    void openSeal();
    /// Removes the seals of SealEntryID, one OnChange each.
    void deleteOwnSeals();

    // --- state -------------------------------------------------------------------
    bool penDown() const { return m_penDown; }
    /// Drops a stroke in progress without storing it (the zoom window took over).
    void cancelStroke();
    const CSignLine* currentStroke() const { return m_current.get(); }
    const SignToolTip& toolTip() const { return m_toolTip; }
    SignToolTip& toolTip() { return m_toolTip; }
    CursorKind currentCursor() const { return m_cursor; }
    /// The floating toolbar, created at first use.
    CSignMiniFrame& toolBar();
    bool toolBarVisible() const;
    void showToolBar();
    void hideToolBar();

    /// Forgets the off-screen picture and repaints everything.
    void repaint();
    /// The part that waits to be brought to the screen since the last paint (empty
    /// when nothing waits); a pen move adds only its segment's rectangle.
    kt::forms::Rect pendingRect() const { return m_pending; }
    /// Paints what the window shows into `painter` (its dirtyRect part only).
    void paint(kt::forms::Painter& painter);
    /// The surface as painting shows it.
    const kt::forms::Image& picture();
    /// Sets the cursor of the tool mode.
    void updateCursor();
    /// After the zoom window closed: no stroke in progress, the tooltip window made
    /// again, the cursor of the tool that came back, everything repainted.
    void windowReturned();

private:
    void mouseDown(const kt::forms::MouseEvent& e);
    void mouseMove(const kt::forms::MouseEvent& e);
    void mouseUp(const kt::forms::MouseEvent& e);
    void doubleClick();
    void resized();
    void lostFocus();
    void beginStroke(kt::forms::Point p);
    void continueStroke(kt::forms::Point p);
    void erase(kt::forms::Point p);
    void placeSeal(kt::forms::Point p);
    void loadSealFile(const std::string& path, int typeCode);
    void ensurePicture();
    void addPending(const kt::forms::Rect& r);
    int message(const std::string& text, int style, const std::string& caption);

    SurfaceKind m_kind;
    kt::forms::UserControl& m_view;
    SignStore& m_store;
    PenTools& m_tools;
    SurfaceOwner& m_owner;
    int m_cx = 0;
    int m_cy = 0;
    int m_controlCx = 0;
    int m_controlCy = 0;
    bool m_penDown = false;
    bool m_eraserEnd = false;  // a tablet pen's eraser end is down
    std::unique_ptr<CSignLine> m_current;
    CSignPoint m_lastPoint;  // (-100, -100) until the first stroke
    SignToolTip m_toolTip;
    std::unique_ptr<CSignMiniFrame> m_toolBar;
    CursorKind m_cursor = CursorKind::Pen;
    bool m_cursorSet = false;
    kt::forms::Image m_picture;
    bool m_pictureValid = false;
    kt::forms::Rect m_pending;
    std::uint64_t m_ids[7] = {};
};

}  // namespace kt::signctl
