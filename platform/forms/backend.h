// The interface a user-interface backend implements to give the model a face.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dialogs.h"
#include "geometry.h"
#include "image.h"

namespace kt::forms {

class Control;
class Form;
class Menu;
class Painter;

/// What changed on a control; a peer re-reads that part of the model.
enum class Change {
    Geometry,    // position or size
    Visible,
    Enabled,
    Text,        // caption, text, selection, form caption
    Appearance,  // colours, font, picture, styles, alignment, border
    ZOrder,      // order of the control among its siblings
    Pointer,     // mouse pointer or mouse icon
    ToolTip,
    Focus,       // the control gained the focus
    Capture,     // the control took or released the mouse capture
};

/// A backend's object for one control (a widget). The control owns it and destroys
/// it before the control goes away, so a peer never sees a dead control; input from
/// the toolkit reaches the model through the functions of input.h.
class Peer {
public:
    virtual ~Peer() = default;
    virtual void changed(Change what) = 0;
    /// Repaint the control: at once when `immediate`, else at the next opportunity.
    virtual void repaint(bool immediate) = 0;
    /// Repaint the part `rect` (the control's pixels) at the next opportunity; a
    /// backend that cannot repaint a part repaints the whole control.
    virtual void repaintRect(const Rect& rect) {
        (void)rect;
        repaint(false);
    }
};

/// Screen facts a backend reports.
struct ScreenInfo {
    float dpiX = 96;
    float dpiY = 96;
    int bitsPerPixel = 32;
    int widthPixels = 1024;
    int heightPixels = 768;
};

/// Where and what to pop up.
struct PopupRequest {
    const Control* owner = nullptr;
    Menu* menu = nullptr;  // its visible items are offered
    Point screenPos;       // screen pixels of the menu's top-left corner
    int flags = 0;
};

/// A user-interface backend: the headless one (headlessbackend.h) or Qt's
/// (platform/qt). The model calls it; the backend never changes model state except
/// through the model's own functions. Every call happens on the user-interface thread,
/// except post, which worker threads use to hand their results to it.
class Backend {
public:
    virtual ~Backend() = default;

    virtual std::string name() const = 0;
    virtual ScreenInfo screenInfo() const = 0;

    /// A peer for `control`, whose container (if any) already has one; nullptr when the
    /// backend shows nothing.
    virtual std::unique_ptr<Peer> createPeer(Control& control) = 0;

    virtual int messageBox(const MessageBoxRequest& request) = 0;
    virtual std::optional<FileDialogResult> fileDialog(const FileDialogRequest& request) = 0;
    virtual std::optional<Color> colorDialog(const ColorDialogRequest& request) = 0;
    virtual std::optional<std::string> folderDialog(const FolderDialogRequest& request) = 0;
    virtual std::optional<PrintDialogResult> printDialog(const PrintDialogRequest& request) = 0;
    /// Shows a pop-up menu and returns the item chosen, nullptr when it was dismissed.
    /// The caller raises the item's Click.
    virtual Menu* popupMenu(const PopupRequest& request) = 0;

    /// Runs `form` modally: returns once the form is hidden or unloaded. Throws when
    /// the form cannot be closed by anything (headless: nothing queued for it).
    virtual void runModal(Form& form) = 0;
    /// The model hid or unloaded a form that runModal is running.
    virtual void endModal(Form& form) = 0;

    /// Runs `task` on the user-interface thread after the current event, like a posted
    /// message. May be called from any thread.
    virtual void post(std::function<void()> task) = 0;
    /// Runs what is pending: posted tasks and, in Qt, window events (DoEvents).
    virtual void processEvents() = 0;

    /// A painter drawing on `image`, which outlives it.
    virtual std::unique_ptr<Painter> createPainter(Image& image) = 0;

    /// Shows `text` as a tooltip near `screenPos` (pixels) for `control`; an empty
    /// text (or no control) hides the tooltip.
    virtual void showToolTip(const Control* control, const std::string& text, Point screenPos) = 0;

    /// Writes what `control` shows on the screen to a PNG file; throws when the backend
    /// cannot (the headless backend draws no text and has no PNG writer).
    virtual void screenshot(const Control& control, const std::string& pngPath) = 0;

    /// Runs the event loop until no form is shown; returns at once headless.
    virtual int run() = 0;
};

}  // namespace kt::forms
