// The Qt backend: widgets for the model's controls, Qt's dialogs with the system's
// semantics, the event loop and screenshots.
#pragma once

#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/backend.h"
#include "platform/forms/dialogs.h"

class QApplication;
class QEventLoop;
class QWidget;

namespace kt::forms {
class Site;
}

namespace kt::qt {

/// Gives every control a QWidget: forms are top-level windows (owned windows stay
/// above their owner, modal ones block the rest), picture boxes, user controls and
/// sites are painted off-screen into one image that is copied to the screen in one
/// operation, labels, buttons and text boxes are Qt's own widgets driven by the model.
/// Qt input goes into the model through forms::input, so both backends raise the same
/// events; the model stays the truth and the widgets follow it.
///
/// Message boxes carry the system's Chinese button texts and return codes; file
/// dialogs take the Windows filter syntax; the printer dialog is QPrintDialog.
/// Errors thrown by model handlers inside Qt event handlers cannot cross Qt: they are
/// reported on stderr and the event ends there.
/// Makes forms::watchReadable use QSocketNotifier on the running Qt event loop (the
/// window's, a modal loop, or a headless host's timer loop). QtBackend::install does
/// it; a program that runs Qt's loop under another backend calls it itself.
void installIoWatches();

class QtBackend : public forms::Backend {
public:
    /// Uses the QApplication that exists, or creates one that lives as long as the
    /// process (QT_QPA_PLATFORM=offscreen selects the off-screen platform). Throws
    /// forms::FormsError when a non-GUI QCoreApplication exists already.
    QtBackend();
    ~QtBackend() override;

    /// Creates a QtBackend, makes it the application's backend and returns it.
    static QtBackend& install();

    /// The widget showing `control`, nullptr when it has none (not loaded yet).
    QWidget* widgetOf(const forms::Control& control) const;

    /// A native view for sites whose SiteView::viewType() is `viewType`: the factory
    /// makes a widget that fills the site's widget. Without one the site is painted
    /// through SiteView::paint.
    using ViewFactory = std::function<QWidget*(forms::Site& site, QWidget* parent)>;
    static void registerViewFactory(const std::string& viewType, ViewFactory factory);
    static ViewFactory viewFactory(const std::string& viewType);

    std::string name() const override { return "qt"; }
    forms::ScreenInfo screenInfo() const override;
    std::unique_ptr<forms::Peer> createPeer(forms::Control& control) override;
    int messageBox(const forms::MessageBoxRequest& request) override;
    std::optional<forms::FileDialogResult> fileDialog(const forms::FileDialogRequest& request) override;
    std::optional<forms::Color> colorDialog(const forms::ColorDialogRequest& request) override;
    std::optional<std::string> folderDialog(const forms::FolderDialogRequest& request) override;
    std::optional<forms::PrintDialogResult> printDialog(const forms::PrintDialogRequest& request) override;
    forms::Menu* popupMenu(const forms::PopupRequest& request) override;
    void runModal(forms::Form& form) override;
    void endModal(forms::Form& form) override;
    void post(std::function<void()> task) override;
    void processEvents() override;
    std::unique_ptr<forms::Painter> createPainter(forms::Image& image) override;
    void showToolTip(const forms::Control* control, const std::string& text, forms::Point screenPos) override;
    void screenshot(const forms::Control& control, const std::string& pngPath) override;
    int run() override;

    /// A form's window was shown or hidden (peers report it): run() ends when none is
    /// shown any more.
    void formVisibilityChanged();

private:
    QWidget* windowOf(const forms::Control* control) const;

    std::map<const forms::Form*, QEventLoop*> m_modalLoops;
    QEventLoop* m_runLoop = nullptr;
};

/// Qt name filters ("Tiff Image Files (*.tif)") for Windows filter entries, in order.
QStringList toQtNameFilters(const std::vector<forms::FileFilter>& filters);

}  // namespace kt::qt
