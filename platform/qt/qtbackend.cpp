// QtBackend: the application object, peers, message boxes and dialogs, pop-up menus,
// modal loops, posted work, tooltips, screenshots and the event loop.
#include "qtbackend.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QGridLayout>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QEventLoop>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QToolTip>
#include <QWidgetAction>

#include <filesystem>

#include "common/paths.h"
#include "platform/forms/application.h"
#include "platform/forms/commandbutton.h"
#include "platform/forms/error.h"
#include "platform/forms/form.h"
#include "platform/forms/menu.h"
#include "platform/forms/site.h"
#include "platform/forms/textbox.h"
#include "qtpainter.h"
#include "qtpeers.h"
#include "qtprintdialog.h"

namespace kt::qt {

using forms::app;

namespace {

// Carries out the forms model's requests with Qt: widgets for controls, dialogs, menus, event
// loops. Text crosses the border as UTF-8 through qs and str. createPeer ties a widget to a
// control, and widgetOf and windowOf find it again, mainly to give dialogs an owner. Dialogs and
// menus block in a Qt loop and return the answer as forms values. runModal and endModal meet in
// m_modalLoops, run and formVisibilityChanged in m_runLoop; both point at loops on the stack, so
// the entries last only as long as the loop runs.
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string str(const QString& s) { return s.toUtf8().toStdString(); }

// Built on first use, so a factory can be registered during static initialisation too. It belongs
// to the process rather than to one backend, and registrations outlive a replaced backend.
std::map<std::string, QtBackend::ViewFactory>& viewFactories() {
    static std::map<std::string, QtBackend::ViewFactory> factories;
    return factories;
}

// A folder the host named, as a local path (drive letters mapped); "" when unknown.
QString localFolder(const std::string& folder) {
    // With an empty folder QFileDialog starts in the current directory.
    if (folder.empty())
        return {};
    try {
        // Resolved, so the dialog shows the folder itself rather than the drive link.
        std::error_code ec;
        const std::filesystem::path local = kt::mapPath(folder);
        // The error_code form does not throw for file system errors; on an error the mapped but
        // unresolved path is used.
        const std::filesystem::path real = std::filesystem::weakly_canonical(local, ec);
        return QString::fromStdString((ec ? local : real).string());
    } catch (const std::exception&) {
        return {};
    }
}

// An owner-drawn menu item: the owner measures and draws it, as it does for the
// system's menus.
class OwnerDrawItem : public QWidget {
public:
    // chosen points at a local variable of popupMenu, so the item may be used only while that menu
    // is running. Without a measuring handler the item is 80 by 20, and a measured size below 1 is
    // raised to 1.
    OwnerDrawItem(forms::Menu* item, QMenu* root, forms::Menu** chosen)
        : m_item(item), m_root(root), m_chosen(chosen) {
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
        const forms::Size s = item->onMeasure ? item->onMeasure() : forms::Size{80, 20};
        setFixedSize(std::max(s.width, 1), std::max(s.height, 1));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The owner draws into an image already filled with the menu colour, so whatever it leaves
        // unpainted looks like the menu.
        forms::Image image(width(), height(), forms::toArgb(forms::SystemColor::MenuBar));
        dispatch("DrawItem", [&] {
            QtImagePainter painter(image);
            m_item->onDraw(painter, {0, 0, width(), height()},
                           {underMouse() && m_item->enabled(), m_item->checked(), m_item->enabled()});
        });
        QPainter p(this);
        // QImage only wraps the pixels here and copies nothing, so image must live until the
        // drawing is done.
        p.drawImage(0, 0, QImage(reinterpret_cast<const uchar*>(image.data()), image.width(), image.height(),
                                 image.bytesPerLine(), QImage::Format_ARGB32));
    }
    // The highlight is taken from underMouse() at paint time, so entering and leaving have to ask
    // for a repaint.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    // The widget handles the click itself, so the choice travels through m_chosen instead of the
    // action that exec returns. A disabled item ignores the click and the menu stays open.
    void mouseReleaseEvent(QMouseEvent*) override {
        if (!m_item->enabled())
            return;
        *m_chosen = m_item;
        // Closes the top menu rather than the submenu holding the item, as that is the one
        // popupMenu waits for.
        m_root->close();
    }

private:
    forms::Menu* m_item;
    QMenu* m_root;
    forms::Menu** m_chosen;
};

// Calls itself for submenus, passing root, actions and chosen on unchanged, so one map and one
// result serve all levels. An item with children becomes a submenu even when it is owner-drawn,
// because that test comes first.
void fillMenu(QMenu& qm, QMenu& root, forms::Menu& menu, std::map<QAction*, forms::Menu*>& actions,
              forms::Menu** chosen) {
    for (forms::Menu* item : menu.visibleItems()) {
        if (item->isSeparator()) {
            qm.addSeparator();
        } else if (!item->items().empty()) {
            // The submenu's own action is not entered in actions, so it can never be returned as
            // the choice.
            QMenu* sub = qm.addMenu(qs(item->caption()));
            sub->setEnabled(item->enabled());
            fillMenu(*sub, root, *item, actions, chosen);
        } else if (item->isOwnerDrawn()) {
            auto* action = new QWidgetAction(&qm);
            // The action takes over the widget and is itself a child of qm, so both go away with
            // the menu.
            action->setDefaultWidget(new OwnerDrawItem(item, &root, chosen));
            action->setEnabled(item->enabled());
            qm.addAction(action);
            actions[action] = item;
        } else {
            QAction* action = qm.addAction(qs(item->caption()));
            // Only a checked item is made checkable, since a style may draw an empty box for a
            // checkable one that is off. Qt's own toggling on a click does not matter: the menu is
            // built anew from the model each time.
            action->setCheckable(item->checked());
            action->setChecked(item->checked());
            action->setEnabled(item->enabled());
            actions[action] = item;
        }
    }
}

// Qt's own dialogs (file and colour dialogs, standard buttons) speak the system's
// Chinese, whatever the process locale says.
void loadChineseTranslations() {
    // The flag keeps a second backend in the same process from installing the translators again.
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* name : {"qtbase", "qt"}) {
        // The application object is the parent, so it must exist before this runs; the QtBackend
        // constructor sees to that.
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QString::fromLatin1(name), QStringLiteral("_"), dir))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
}

}  // namespace

// Gives one string per entry in the same order, which fileDialog relies on to turn filter indexes
// into strings and back. "TIFF Files (*.tif)" with the patterns *.tif and *.tiff becomes "TIFF
// Files (*.tif *.tiff)".
QStringList toQtNameFilters(const std::vector<forms::FileFilter>& filters) {
    QStringList out;
    for (const auto& f : filters) {
        QString desc = qs(f.description).trimmed();
        // "TIFF Files (*.tif)" names its patterns already; Qt reads them from the last
        // parentheses, so a description's own pattern list is replaced by the real one.
        const int open = static_cast<int>(desc.lastIndexOf('('));
        if (desc.endsWith(')') && open >= 0) {
            const QString inside = desc.mid(open + 1, desc.size() - open - 2);
            // Only parentheses that look like patterns are dropped: "Images (scanned)" with *.tif
            // stays whole and becomes "Images (scanned) (*.tif)".
            if (inside.contains('*') || inside.contains('.'))
                desc = desc.left(open).trimmed();
        }
        QStringList patterns;
        for (const auto& p : f.patterns)
            patterns << qs(p);
        out << (desc.isEmpty() ? QString() : desc + ' ') + '(' + patterns.join(' ') + ')';
    }
    return out;
}

QtBackend::QtBackend() {
    if (!QCoreApplication::instance()) {
        // One application object for the process: backends come and go (tests
        // install a fresh one each), the application and its windows' platform stay.
        static int argc = 1;
        // QApplication keeps referring to argc and argv for its whole life, so they are static,
        // and the name is a writable array because argv is not const.
        static char name[] = "kt";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    } else if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        throw forms::FormsError("the Qt backend needs a QApplication, and a non-GUI application exists already");
    }
    // run() decides by the forms' visibility when to end; Qt must not quit by itself when a last
    // window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    loadChineseTranslations();
}

QtBackend::~QtBackend() = default;

QtBackend& QtBackend::install() {
    // The reference is taken before the pointer is moved into the application, which owns the
    // backend from then on.
    auto backend = std::make_unique<QtBackend>();
    QtBackend& ref = *backend;
    app().setBackend(std::move(backend));
    installIoWatches();
    return ref;
}

QWidget* QtBackend::widgetOf(const forms::Control& control) const {
    // The cast gives null both for a control without a peer and for a peer of another backend.
    auto* peer = dynamic_cast<QtPeer*>(control.peer());
    return peer ? peer->widget() : nullptr;
}

// Falls back to the active window when there is no control or it has no widget, so a dialog still
// gets an owner if the program has a window in front. The result can be null.
QWidget* QtBackend::windowOf(const forms::Control* control) const {
    if (!control)
        return QApplication::activeWindow();
    QWidget* w = widgetOf(*control);
    return w ? w->window() : QApplication::activeWindow();
}

void QtBackend::registerViewFactory(const std::string& viewType, ViewFactory factory) {
    // A second registration for the same type replaces the first.
    viewFactories()[viewType] = std::move(factory);
}

QtBackend::ViewFactory QtBackend::viewFactory(const std::string& viewType) {
    auto it = viewFactories().find(viewType);
    // An unknown type gives an empty function, which callers must test before calling.
    return it == viewFactories().end() ? ViewFactory() : it->second;
}

forms::ScreenInfo QtBackend::screenInfo() const {
    forms::ScreenInfo info;
    // Without a primary screen the default values of ScreenInfo are returned.
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        info.dpiX = static_cast<float>(s->logicalDotsPerInchX());
        info.dpiY = static_cast<float>(s->logicalDotsPerInchY());
        info.bitsPerPixel = s->depth();
        info.widthPixels = s->size().width();
        info.heightPixels = s->size().height();
    }
    return info;
}

std::unique_ptr<forms::Peer> QtBackend::createPeer(forms::Control& control) {
    QWidget* parent = control.container() ? widgetOf(*control.container()) : nullptr;
    // A child made without its container's widget would turn into a window of its own, so
    // containers need their peers first.
    if (control.container() && !parent)
        return nullptr;
    QWidget* widget = nullptr;
    using K = forms::ControlKind;
    switch (control.kind()) {
    case K::Form: widget = new SurfaceWidget(&control, nullptr, Qt::Window); break;
    case K::UserControl:
    case K::PictureBox:
    case K::Site: widget = new SurfaceWidget(&control, parent); break;
    case K::Label: widget = new QLabel(parent); break;
    case K::CommandButton: widget = new ButtonWidget(static_cast<forms::CommandButton*>(&control), parent); break;
    case K::TextBox:
        // Qt has separate classes for one line and for many, so multiLine is read once, when the
        // peer is made.
        if (static_cast<forms::TextBox&>(control).multiLine())
            widget = new QPlainTextEdit(parent);
        else
            widget = new QLineEdit(parent);
        break;
    }
    return std::make_unique<QtPeer>(*this, control, widget);
}

int QtBackend::messageBox(const forms::MessageBoxRequest& request) {
    const auto buttons = forms::msgBoxButtons(request.style);
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (forms::msgBoxIcon(request.style)) {
    case forms::MsgBoxIcon::Critical: icon = QMessageBox::Critical; break;
    case forms::MsgBoxIcon::Question: icon = QMessageBox::Question; break;
    case forms::MsgBoxIcon::Exclamation: icon = QMessageBox::Warning; break;
    case forms::MsgBoxIcon::Information: icon = QMessageBox::Information; break;
    case forms::MsgBoxIcon::None: break;
    }
    QMessageBox box(icon, qs(request.caption), qs(request.text), QMessageBox::NoButton, windowOf(request.owner));
    // Maps each button to its return code, because with one shared role the role cannot tell the
    // buttons apart.
    std::map<QAbstractButton*, int> results;
    QPushButton* defaultButton = nullptr;
    QPushButton* escapeButton = nullptr;
    for (int r : buttons) {
        // One role for all keeps the system's button order.
        QPushButton* b = box.addButton(qs(forms::msgBoxButtonText(r)), QMessageBox::ActionRole);
        results[b] = r;
        if (r == forms::msgBoxDefaultResult(request.style))
            defaultButton = b;
        if (r == forms::msgBoxEscapeResult(request.style))
            escapeButton = b;
    }
    box.setDefaultButton(defaultButton);
    if (escapeButton)
        box.setEscapeButton(escapeButton);
    box.exec();
    // When the box ends without a known button, the escape code is the answer, or the default
    // button's code if the style has no escape.
    auto it = results.find(box.clickedButton());
    if (it != results.end())
        return it->second;
    const int escape = forms::msgBoxEscapeResult(request.style);
    return escape ? escape : forms::msgBoxDefaultResult(request.style);
}

std::optional<forms::FileDialogResult> QtBackend::fileDialog(const forms::FileDialogRequest& request) {
    using namespace forms::FileDialogFlags;
    const bool save = request.kind == forms::FileDialogKind::Save;
    QFileDialog dlg(windowOf(request.owner), qs(request.title.empty() ? (save ? "另存为" : "打开") : request.title),
                    localFolder(request.initialDir));
    // Qt's own dialog is needed for the read-only box below, which is put into the dialog's
    // layout; a native dialog has no such place.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (save)
        dlg.setFileMode(QFileDialog::AnyFile);
    else if (request.flags & AllowMultiselect)
        dlg.setFileMode(QFileDialog::ExistingFiles);
    else if (request.flags & FileMustExist)
        dlg.setFileMode(QFileDialog::ExistingFile);
    else
        dlg.setFileMode(QFileDialog::AnyFile);
    // Qt asks before overwriting by default, so the question is switched off unless the caller
    // wants it.
    if (save && !(request.flags & OverwritePrompt))
        dlg.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = toQtNameFilters(request.filters);
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        // Filter indexes count from 1. Of three filters, index 2 picks filters[1]; 0 or 7 is out
        // of range and picks the first.
        const int index = request.filterIndex >= 1 && request.filterIndex <= filters.size() ? request.filterIndex : 1;
        dlg.selectNameFilter(filters[index - 1]);
    }
    if (!request.defaultExt.empty())
        dlg.setDefaultSuffix(qs(request.defaultExt));
    if (!request.fileName.empty())
        dlg.selectFile(qs(request.fileName));
    // The system's open dialog has a read-only box unless the caller hides it.
    QCheckBox* readOnly = nullptr;
    if (!save && !(request.flags & HideReadOnly)) {
        // If the layout is not a grid, no box is added and the result repeats the caller's
        // ReadOnly flag.
        if (auto* grid = qobject_cast<QGridLayout*>(dlg.layout())) {
            readOnly = new QCheckBox(QStringLiteral("以只读方式打开(&R)"), &dlg);
            readOnly->setObjectName(QStringLiteral("chkReadOnly"));
            readOnly->setChecked(request.flags & ReadOnly);
            grid->addWidget(readOnly, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    forms::FileDialogResult result;
    result.readOnly = readOnly ? readOnly->isChecked() : (request.flags & ReadOnly) != 0;
    for (const QString& f : dlg.selectedFiles())
        result.files.push_back(str(f));
    if (result.files.empty())
        return std::nullopt;
    // indexOf returns -1 for an unknown filter, which the addition makes 0 and the next test 1.
    // Entries with identical text are all reported as the first of them.
    result.filterIndex = filters.isEmpty() ? 1 : static_cast<int>(filters.indexOf(dlg.selectedNameFilter())) + 1;
    if (result.filterIndex < 1)
        result.filterIndex = 1;
    return result;
}

std::optional<forms::Color> QtBackend::colorDialog(const forms::ColorDialogRequest& request) {
    QColorDialog dlg(toQColor(request.initial), windowOf(request.owner));
    dlg.setOption(QColorDialog::DontUseNativeDialog);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    const QColor c = dlg.selectedColor();
    // Only red, green and blue are passed on; an alpha value is dropped.
    return forms::rgb(c.red(), c.green(), c.blue());
}

std::optional<std::string> QtBackend::folderDialog(const forms::FolderDialogRequest& request) {
    const QString dir = QFileDialog::getExistingDirectory(
        windowOf(request.owner), qs(request.prompt), localFolder(request.initialDir),
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // Qt reports a cancelled dialog as an empty string.
    if (dir.isEmpty())
        return std::nullopt;
    return str(dir);
}

std::optional<forms::PrintDialogResult> QtBackend::printDialog(const forms::PrintDialogRequest& request) {
    using namespace forms::PrintDialogFlags;
    // When the request brings its own printer list, a separate dialog handles it all, and nothing
    // below applies.
    if (!request.printers.empty()) return runPrinterDialog(windowOf(request.owner), request);
    QPrinter printer;
    printer.setCopyCount(request.copies > 0 ? request.copies : 1);
    QPrintDialog dlg(&printer, windowOf(request.owner));
    // setOptions replaces the dialog's whole set, so the options are gathered here first and set
    // once.
    QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintToFile;
    if (!(request.flags & NoPageNums))
        options |= QAbstractPrintDialog::PrintPageRange;
    // A selection is offered only when the request asks for one, and NoSelection overrides that.
    if (!(request.flags & NoSelection) && (request.flags & Selection))
        options |= QAbstractPrintDialog::PrintSelection;
    if (request.flags & Collate)
        options |= QAbstractPrintDialog::PrintCollateCopies;
    dlg.setOptions(options);
    if (request.maxPage > 0)
        dlg.setMinMax(request.minPage, request.maxPage);
    // A range is preset only when it starts at 1 or later and does not run backwards: 2 to 5 is
    // taken, 5 to 2 is ignored.
    if (request.fromPage > 0 && request.toPage >= request.fromPage)
        printer.setFromTo(request.fromPage, request.toPage);
    if (request.flags & PageNums)
        dlg.setPrintRange(QAbstractPrintDialog::PageRange);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    forms::PrintDialogResult result;
    result.copies = printer.copyCount();
    result.printerName = str(printer.printerName());
    // The result carries exactly one of the three range flags. Page numbers come from the printer
    // only for a page range; otherwise the request's own are handed back.
    switch (dlg.printRange()) {
    case QAbstractPrintDialog::PageRange:
        result.flags = PageNums;
        result.fromPage = printer.fromPage();
        result.toPage = printer.toPage();
        break;
    case QAbstractPrintDialog::Selection:
        result.flags = Selection;
        result.fromPage = request.fromPage;
        result.toPage = request.toPage;
        break;
    default:
        result.flags = AllPages;
        result.fromPage = request.fromPage;
        result.toPage = request.toPage;
        break;
    }
    return result;
}

// The QMenu lives only for this call, but the returned item belongs to the model's menu and stays
// valid after it. Null means nothing was chosen.
forms::Menu* QtBackend::popupMenu(const forms::PopupRequest& request) {
    if (!request.menu)
        throw forms::FormsError("no menu to pop up");
    QMenu menu(windowOf(request.owner));
    std::map<QAction*, forms::Menu*> actions;
    forms::Menu* chosen = nullptr;
    fillMenu(menu, menu, *request.menu, actions, &chosen);
    QAction* action = menu.exec(QPoint(request.screenPos.x, request.screenPos.y));
    // Checked first, because exec has no action to return when an owner-drawn item closed the
    // menu.
    if (chosen)
        return chosen;
    auto it = actions.find(action);
    return it == actions.end() ? nullptr : it->second;
}

// Blocks until endModal(form) quits this form's loop. A form that is already hidden returns at
// once, since nothing might be left to end the loop. Modal forms can nest, each with its own loop;
// an outer call returns only after the inner ones have.
void QtBackend::runModal(forms::Form& form) {
    if (!form.visible())
        return;
    QEventLoop loop;
    m_modalLoops[&form] = &loop;
    loop.exec(QEventLoop::DialogExec);
    m_modalLoops.erase(&form);
}

void QtBackend::endModal(forms::Form& form) {
    // Finding no entry is normal: the form was not shown modally, or its loop has ended already.
    auto it = m_modalLoops.find(&form);
    if (it != m_modalLoops.end())
        it->second->quit();
}

// The queued connection runs the task later from the event loop, on the application object's
// thread, never inside this call. It goes through dispatch because an exception must not pass
// through Qt's event code.
void QtBackend::post(std::function<void()> task) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [task = std::move(task)] { dispatch("posted", task); }, Qt::QueuedConnection);
}

void QtBackend::processEvents() {
    // Delivers what is already queued, posted tasks included, before the second call handles
    // pending window events; neither waits for new ones.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

std::unique_ptr<forms::Painter> QtBackend::createPainter(forms::Image& image) {
    return std::make_unique<QtImagePainter>(image);
}

void QtBackend::showToolTip(const forms::Control* control, const std::string& text, forms::Point screenPos) {
    // An empty text or a missing control is the request to hide the tip.
    if (text.empty() || !control) {
        QToolTip::hideText();
        return;
    }
    QToolTip::showText(QPoint(screenPos.x, screenPos.y), qs(text), widgetOf(*control));
}

void QtBackend::screenshot(const forms::Control& control, const std::string& pngPath) {
    QWidget* w = widgetOf(control);
    if (!w)
        throw forms::FormsError("\"" + control.path() + "\" has no window to take a screenshot of; show its form first");
    // Pending resizes and updates are handled first, so the picture shows the current state. grab
    // renders the widget itself, so windows lying over it do not appear.
    processEvents();
    const QPixmap pixmap = w->grab();
    if (pixmap.isNull() || !pixmap.save(qs(pngPath), "PNG"))
        throw forms::FormsError("cannot write the screenshot of \"" + control.path() + "\" to " + pngPath);
}

namespace {

// Asks the model, not Qt's windows, so a message box or menu on screen does not keep run() going.
bool anyFormShown() {
    for (forms::Form* f : app().forms())
        if (f->visible())
            return true;
    return false;
}

}  // namespace

int QtBackend::run() {
    processEvents();
    // Tested again after each loop, because a handler may hide the last form and then show another
    // before the loop has returned. With no form shown at the start, run() returns at once.
    while (anyFormShown()) {
        QEventLoop loop;
        m_runLoop = &loop;
        loop.exec();
        m_runLoop = nullptr;
    }
    return 0;
}

void QtBackend::formVisibilityChanged() {
    // Outside run()'s own loop m_runLoop is null and the report is ignored; the loop condition in
    // run() covers such changes.
    if (m_runLoop && !anyFormShown())
        m_runLoop->quit();
}

}  // namespace kt::qt
