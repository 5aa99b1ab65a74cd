// The base of every control of the model: name, geometry, flags, focus, pointer,
// tooltip, painting and the events every control raises.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "backend.h"
#include "color.h"
#include "events.h"
#include "geometry.h"
#include "image.h"
#include "painter.h"

namespace kt::forms {

class Container;
class Form;
class Menu;

enum class ControlKind { Form, UserControl, PictureBox, Label, CommandButton, TextBox, Site };

/// Where ZOrder puts a control among its siblings.
enum class ZOrderPosition { Front = 0, Back = 1 };

/// A control: the model's truth about one window or windowless element. Controls are
/// created by their container (Container::add) or by their own create() and are
/// always held by std::shared_ptr, so the backend and the input functions can keep
/// one alive while its events run and can tell when it is gone.
///
/// Geometry is kept in twips as single precision, relative to the container's client
/// origin (for a form: to the screen). left/top/width/height read and write it in the
/// container's scale units; a control without a container uses twips. Mouse positions
/// of events are in the control's own units (units()): a container's own scale mode,
/// the container's units for every other control.
class Control : public std::enable_shared_from_this<Control> {
public:
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    virtual ~Control();

    ControlKind kind() const { return m_kind; }
    const std::string& name() const { return m_name; }
    /// Index in a control array, -1 for a control that is not part of one.
    int index() const { return m_index; }
    /// Names from the outermost container down, e.g. "frmDemo.picView" or "cmd(2)".
    std::string path() const;
    Container* container() const { return m_container; }
    /// The form this control is on (the control itself for a form); nullptr for a
    /// control that is not placed on any form yet.
    Form* form() const;

    // --- geometry ----------------------------------------------------------------
    float left() const;
    float top() const;
    float width() const;
    float height() const;
    void setLeft(float value);
    void setTop(float value);
    void setWidth(float value);
    void setHeight(float value);
    /// Moves and sizes in the container's units; raises Resize once when the size
    /// changed. A negative width or height is an error (FormsError), as the system's
    /// "invalid property value".
    void move(float left, float top, float width, float height);
    void move(float left, float top);
    RectF boundsTwips() const { return m_bounds; }
    void setBoundsTwips(const RectF& bounds);

    /// The units of this control's own coordinates (mouse events, painting for pixel
    /// surfaces).
    virtual ScaleMode units() const;
    /// Twips of one unit of units() along x and y.
    float twipsPerUnitX() const;
    float twipsPerUnitY() const;
    /// Bounds in whole pixels relative to the container's client origin.
    Rect boundsPixels() const;
    /// The size in whole pixels.
    Size sizePixels() const;
    /// A point in this control's units, in pixels of the screen.
    Point toScreen(PointF local) const;
    /// The control's rectangle in screen pixels.
    Rect screenRect() const;
    /// Where the pointer was at the last mouse event on this control (a press, move,
    /// release or double click), in its units: the place of a DblClick, which
    /// carries none.
    PointF lastMousePosition() const { return m_lastMouse; }
    /// Offset in twips of this control's top-left corner from its form's client origin
    /// (0, 0 for the form itself).
    PointF offsetInFormTwips() const;

    // --- flags and appearance -----------------------------------------------------
    bool visible() const { return m_visible; }
    virtual void setVisible(bool visible);
    /// Visible, inside visible containers, on a form that is shown.
    bool isShown() const;
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    /// Enabled, inside enabled containers: a control that can take user input.
    bool isEnabledInTree() const;

    int tabIndex() const { return m_tabIndex; }
    void setTabIndex(int value);
    bool tabStop() const { return m_tabStop; }
    void setTabStop(bool value) { m_tabStop = value; }
    /// Whether this kind of control can hold the keyboard focus at all.
    virtual bool canTakeFocus() const { return false; }

    MousePointer mousePointer() const { return m_mousePointer; }
    void setMousePointer(MousePointer pointer);
    /// The picture of MousePointer::Custom, with its hot spot in picture pixels.
    const std::shared_ptr<const Image>& mouseIcon() const { return m_mouseIcon; }
    Point mouseIconHotSpot() const { return m_mouseIconHotSpot; }
    void setMouseIcon(std::shared_ptr<const Image> icon, Point hotSpot = {});
    /// The pointer shown over this control: the screen's when it is not Default,
    /// otherwise the control's own.
    MousePointer effectiveMousePointer() const;

    const std::string& toolTipText() const { return m_toolTipText; }
    void setToolTipText(std::string text);

    Color backColor() const { return m_backColor; }
    void setBackColor(Color color);
    Color foreColor() const { return m_foreColor; }
    void setForeColor(Color color);
    const Font& font() const { return m_font; }
    void setFont(const Font& font);

    /// Library name used as the caption of message boxes this control owns that have
    /// no caption of their own: the nearest one set on this control, its containers or
    /// its form's owner chain, else the application's title.
    std::string libraryName() const;
    void setLibraryName(std::string name);

    // --- order, focus, capture, painting, menus -----------------------------------------
    void zOrder(ZOrderPosition position = ZOrderPosition::Front);
    /// Moves the keyboard focus here, raising LostFocus on the control that had it and
    /// then GotFocus here. Throws FormsError when the control cannot take the focus
    /// (hidden, disabled, or a kind that never takes it).
    void setFocus();
    bool hasFocus() const;
    /// Sends every mouse event to this control until releaseCapture, wherever the
    /// pointer is; positions stay relative to this control.
    void setCapture();
    void releaseCapture();
    bool hasCapture() const;
    /// Repaints at once (Refresh).
    void refresh();
    /// Repaints at the next opportunity.
    void invalidate();
    /// Repaints the part `rect` (pixels of this control) at the next opportunity: the
    /// paint that follows gets a painter whose dirtyRect() is (at least) that part.
    void invalidate(const Rect& rect);
    /// What the control's off-screen paint draws over its background: by default the
    /// Paint event. Backends call it with a painter on an image of the control's size.
    virtual void paintContent(Painter& painter);

    /// Pops `menu` up at `pos` (this control's units; default: where the pointer is,
    /// Application::mouseScreenPos), waits for the choice, raises the chosen item's
    /// Click and returns the item (nullptr when dismissed).
    Menu* popupMenu(Menu& menu, std::optional<PointF> pos = std::nullopt, int flags = 0);
    /// The same at a point in screen pixels.
    Menu* popupMenuAtScreen(Menu& menu, Point screenPos, int flags = 0);

    /// The backend's peer, nullptr headless or before the form is loaded.
    Peer* peer() const { return m_peer.get(); }

    // --- events ---------------------------------------------------------------------
    Event<> onClick;
    Event<> onDblClick;
    Event<const MouseEvent&> onMouseDown;
    Event<const MouseEvent&> onMouseMove;
    Event<const MouseEvent&> onMouseUp;
    Event<const MouseWheelEvent&> onMouseWheel;
    Event<KeyEvent&> onKeyDown;
    Event<int&> onKeyPress;  // KeyAscii: the character's code (Unicode); 0 cancels it
    Event<KeyEvent&> onKeyUp;
    Event<> onGotFocus;
    Event<> onLostFocus;
    Event<> onResize;  // raised by containers and sites when their size changes
    Event<Painter&> onPaint;

protected:
    Control(ControlKind kind, std::string name, int index);

    /// Tells the peer what changed.
    void changed(Change what);
    /// Creates the peer (and the children's) once the container has one.
    virtual void realize();
    /// Destroys the peers of this control and its children, children first.
    virtual void unrealize();
    /// Whether a size change raises Resize.
    virtual bool raisesResize() const { return false; }

    // What a control does with input after its events ran (the window's own handling).
    virtual void defaultMouseDown(const MouseEvent&) {}
    virtual void defaultMouseMove(const MouseEvent&) {}
    virtual void defaultMouseUp(const MouseEvent&) {}
    virtual void defaultClick() {}
    virtual void defaultDblClick() {}
    virtual void defaultMouseWheel(const MouseWheelEvent&) {}
    virtual void defaultKeyDown(KeyEvent&) {}
    virtual void defaultKeyPress(int&) {}
    virtual void defaultKeyUp(KeyEvent&) {}
    virtual void defaultFocus(bool /*gained*/) {}
    virtual void defaultResize() {}

private:
    friend class Container;
    friend class Application;
    friend struct InputAccess;

    ControlKind m_kind;
    std::string m_name;
    int m_index;
    Container* m_container = nullptr;
    RectF m_bounds;
    bool m_visible = true;
    bool m_enabled = true;
    int m_tabIndex = 0;
    bool m_tabStop = true;
    MousePointer m_mousePointer = MousePointer::Default;
    std::shared_ptr<const Image> m_mouseIcon;
    Point m_mouseIconHotSpot;
    std::string m_toolTipText;
    Color m_backColor;
    Color m_foreColor = SystemColor::WindowText;
    Font m_font;
    std::string m_libraryName;
    PointF m_lastMouse;  // last mouse position over this control, in its units (the wheel's)
    std::unique_ptr<Peer> m_peer;
};

}  // namespace kt::forms
