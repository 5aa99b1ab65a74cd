// The Qt backend's peers.
//   - dispatch: model calls from Qt handlers
//   - SurfaceWidget, ButtonWidget: painted surfaces and buttons with an arrow
//   - PeerFilter: Qt mouse, wheel, key, input-method, focus and window events -> model
//   - QtPeer: model changes -> widget (geometry, visibility, texts, looks, order,
//     pointer, focus, capture) and the text box's caret read back
#include "qtpeers.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTextBlock>
#include <QWheelEvent>
#include <cstdio>

#include "platform/forms/application.h"
#include "platform/forms/commandbutton.h"
#include "platform/forms/container.h"
#include "platform/forms/form.h"
#include "platform/forms/input.h"
#include "platform/forms/label.h"
#include "platform/forms/picturebox.h"
#include "platform/forms/site.h"
#include "platform/forms/textbox.h"
#include "qtbackend.h"
#include "qtinput.h"
#include "qtpainter.h"

namespace kt::qt {

using forms::app;

// Exceptions from model code stop here, because Qt does not support them passing through its event
// handlers. The caller carries on as if the call had returned, so a result captured by reference
// keeps its initial value when the call throws before assigning it.
void dispatch(const char* what, const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kt: error in %s handler: %s\n", what, e.what());
    } catch (...) {
        std::fprintf(stderr, "kt: unknown error in %s handler\n", what);
    }
}

namespace {

// Marks a stretch in which the model is writing to the widget. A counter rather than a flag lets
// guards nest: leaving an inner one takes the count from 2 to 1, and the outer stretch still
// counts as syncing.
struct SyncGuard {
    explicit SyncGuard(int& n) : m_n(n) { ++m_n; }
    ~SyncGuard() { --m_n; }
    int& m_n;
};

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The off-screen platform has no window stacking and warns on every raise().
bool stacksWindows() {
    // The first call fixes the answer for the whole run, so it must come after the application
    // object exists.
    static const bool stacks = QGuiApplication::platformName() != QLatin1String("offscreen");
    return stacks;
}

// A view without a copy: the image must outlive it. Code that keeps the pixels longer, as for
// icons and cursors, calls copy() on the result.
QImage imageView(const forms::Image& img) {
    return QImage(reinterpret_cast<const uchar*>(img.data()), img.width(), img.height(), img.bytesPerLine(),
                  QImage::Format_ARGB32);
}

// Values not listed get the arrow, including Custom when syncPointer finds no usable icon.
Qt::CursorShape cursorShape(forms::MousePointer p) {
    using MP = forms::MousePointer;
    switch (p) {
    case MP::Cross: return Qt::CrossCursor;
    case MP::IBeam: return Qt::IBeamCursor;
    case MP::Size:
    case MP::SizeAll: return Qt::SizeAllCursor;
    case MP::SizeNESW: return Qt::SizeBDiagCursor;
    case MP::SizeNS: return Qt::SizeVerCursor;
    case MP::SizeNWSE: return Qt::SizeFDiagCursor;
    case MP::SizeWE: return Qt::SizeHorCursor;
    case MP::UpArrow: return Qt::UpArrowCursor;
    case MP::Hourglass: return Qt::WaitCursor;
    case MP::NoDrop: return Qt::ForbiddenCursor;
    case MP::ArrowHourglass: return Qt::BusyCursor;
    case MP::ArrowQuestion: return Qt::WhatsThisCursor;
    default: return Qt::ArrowCursor;
    }
}

// Model text of a multi-line box uses CR LF; the widget shows LF.
QString toWidgetText(const std::string& text) { return qs(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

// Positions between the model (characters, CR LF counted as two) and the widget.
int toWidgetPos(const std::u32string& model, int pos) {
    // Counts the CR LF pairs that begin before pos. In "ab\r\ncd" the model position of 'c' is 4
    // and one pair precedes it, so the widget position is 3. A position between CR and LF maps to
    // the end of the line. The bound on i + 1 keeps the look-ahead inside the text.
    int crs = 0;
    for (int i = 0; i < pos && i + 1 < static_cast<int>(model.size()); ++i)
        if (model[static_cast<std::size_t>(i)] == U'\r' && model[static_cast<std::size_t>(i) + 1] == U'\n')
            ++crs;
    return pos - crs;
}

/// A tablet pen's events come as mouse events from a stylus device; its eraser end
/// says so by its pointer type.
forms::PointerKind pointerOf(const QMouseEvent& e) {
    // An event without a device, or from one that is no stylus, counts as the mouse.
    const QPointingDevice* d = e.pointingDevice();
    if (!d || d->type() != QInputDevice::DeviceType::Stylus)
        return forms::PointerKind::Mouse;
    return d->pointerType() == QPointingDevice::PointerType::Eraser ? forms::PointerKind::PenEraser
                                                                     : forms::PointerKind::Pen;
}

// The reverse of toWidgetPos: in the widget's "ab\ncd" position 3 has one line break before it and
// becomes 4.
int toModelPos(const QString& widgetText, int pos) { return pos + static_cast<int>(widgetText.left(pos).count('\n')); }

// Gives one element per code point, so a character outside the basic plane counts once, where
// QString counts two units.
std::u32string utf32(const std::string& s) {
    const QString q = qs(s);
    std::u32string out;
    for (char32_t c : q.toUcs4())
        out.push_back(c);
    return out;
}

}  // namespace

// --- widgets ---------------------------------------------------------------------------

SurfaceWidget::SurfaceWidget(forms::Control* c, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), control(c) {
    // Qt does not clear the background of an opaque widget, so paintEvent has to cover each pixel
    // it is asked for.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SurfaceWidget::paintEvent(QPaintEvent* event) {
    if (!control || width() <= 0 || height() <= 0)
        return;
    // Holds the control while its paint code runs, since that code could otherwise release the
    // last reference.
    auto keep = control->weak_from_this().lock();
    if (!keep)
        return;  // the control is being destroyed
    // Only the part Qt asks for is drawn: a pen segment repaints a few pixels, not
    // the whole surface.
    const QRect dirty = event->rect().intersected(rect());
    if (dirty.isEmpty())
        return;
    // The back colour goes in first, so pixels the content leaves alone, or misses because it
    // throws, are still defined. A dirty area of 20 by 10 at (300, 200) needs an image of just 20
    // by 10, with (300, 200) as the painter's origin.
    forms::Image image(dirty.width(), dirty.height(), forms::toArgb(control->backColor()));
    dispatch("Paint", [&] {
        QtImagePainter painter(image, forms::Point{dirty.left(), dirty.top()}, forms::Size{width(), height()});
        control->paintContent(painter);
    });
    QPainter p(this);
    // The view shares the image's pixels, so the draw has to finish while the local image still
    // exists.
    p.drawImage(dirty.topLeft(), imageView(image));
    if (auto* pic = dynamic_cast<forms::PictureBox*>(control); pic && pic->borderStyle() == 1) {
        p.setPen(toQColor(forms::SystemColor::ButtonShadow));
        // An outline drawn by QPainter covers one pixel more than its width, so at 100 pixels wide
        // the right edge falls on column 99.
        p.drawRect(0, 0, width() - 1, height() - 1);
    }
}

ButtonWidget::ButtonWidget(forms::CommandButton* b, QWidget* parent) : QPushButton(parent), button(b) {
    // The model chooses the default button and syncAppearance passes that on; Qt must not promote
    // a focused button by itself.
    setAutoDefault(false);
}

void ButtonWidget::paintEvent(QPaintEvent* e) {
    // The native button is painted first, so the arrow and its separator lie on top.
    QPushButton::paintEvent(e);
    if (!button || !button->hasDropDownArrow())
        return;
    QPainter p(this);
    const int x = width() - forms::CommandButton::kArrowWidth;
    p.setPen(palette().color(QPalette::Mid));
    // The separator stays three pixels clear of both edges: at height 24 it runs from row 3 to row
    // 20.
    p.drawLine(x, 3, x, height() - 4);
    p.setPen(Qt::NoPen);
    p.setBrush(palette().color(isEnabled() ? QPalette::ButtonText : QPalette::Mid));
    const int cx = x + forms::CommandButton::kArrowWidth / 2, cy = height() / 2;
    const QPoint tri[3] = {{cx - 3, cy - 1}, {cx + 3, cy - 1}, {cx, cy + 2}};
    p.drawPolygon(tri, 3);
}

// --- PeerFilter ---------------------------------------------------------------------------

PeerFilter::PeerFilter(QtPeer* peer) : QObject(peer->widget()), m_peer(peer) {}

// Returns true to keep the key from the widget and false to let the widget act on it. Ordinary
// keys are consumed, so typed characters enter through the model's KeyPress and the widget does
// not insert them itself. Clipboard shortcuts are handled first and raise no KeyDown.
bool PeerFilter::keyPress(QKeyEvent* e) {
    forms::Control& c = m_peer->control();
    if (auto* text = dynamic_cast<forms::TextBox*>(&c)) {
        // Clipboard keys of a text box: copying is the widget's, pasting the model's.
        if (e->matches(QKeySequence::Copy))
            return false;
        // The paste replaces the model's selection. For a locked box the key is still consumed, so
        // the widget cannot paste on its own.
        if (e->matches(QKeySequence::Paste)) {
            const std::string clip = QApplication::clipboard()->text().toStdString();
            dispatch("Paste", [&] {
                if (!text->locked())
                    text->setSelText(clip);
            });
            return true;
        }
        if (e->matches(QKeySequence::SelectAll)) {
            text->setSelStart(0);
            // The length is in code points with CR LF as two, the way the model counts.
            text->setSelLength(static_cast<int>(utf32(text->text()).size()));
            return true;
        }
    }
    const int code = toKeyCode(e->key(), e->modifiers());
    const int shift = toShift(e->modifiers());
    // Stays true when the key has no code or the handler throws before answering; a false answer
    // from keyDown suppresses the characters below.
    bool typed = true;
    if (code)
        dispatch("KeyDown", [&] { typed = forms::input::keyDown(c, code, shift); });
    if (!typed)
        return true;
    // The focus is read again for each character, because the KeyDown handler or an earlier
    // KeyPress may have moved it.
    for (char32_t ch : e->text().toUcs4()) {
        forms::Control* now = app().focused();
        // Tab (9) raises no KeyPress, while other control characters such as Backspace (8) and
        // Enter (13) do.
        if (!now || ch == 0 || ch == 9)
            continue;
        dispatch("KeyPress", [&] { forms::input::keyPress(*now, static_cast<int>(ch)); });
    }
    return true;
}

// Returning true ends Qt's handling of the event; returning false passes it on to the widget.
bool PeerFilter::eventFilter(QObject*, QEvent* ev) {
    if (!m_peer)
        return false;
    forms::Control& c = m_peer->control();
    // Holds the control while its handlers run; a control whose destruction has begun
    // (its window is going down with it) takes no more events.
    auto keep = c.weak_from_this().lock();
    if (!keep)
        return false;
    const bool nativeMouse = c.kind() == forms::ControlKind::TextBox || c.kind() == forms::ControlKind::CommandButton;
    switch (ev->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto* e = static_cast<QMouseEvent*>(ev);
        // The pointer kind is set before the handlers run, so they can tell pen, eraser and mouse
        // apart.
        app().setPointer(pointerOf(*e));
        const int button = toButton(e->button());
        if (!button)
            return true;
        const forms::PointF pos = m_peer->toUnits(e->position());
        const int shift = toShift(e->modifiers());
        // Qt sends a double-click event in place of the second press, so two quick clicks reach
        // the model as mouseDown, mouseUp, doubleClick and mouseUp.
        dispatch("Mouse", [&] {
            if (ev->type() == QEvent::MouseButtonPress)
                forms::input::mouseDown(c, button, shift, pos);
            else if (ev->type() == QEvent::MouseButtonRelease)
                forms::input::mouseUp(c, button, shift, pos);
            else
                forms::input::doubleClick(c, button, shift, pos);
        });
        // Buttons show their pressed look and text boxes place the caret themselves.
        return !(nativeMouse && m_peer && button == forms::MouseButton::Left && c.isEnabledInTree());
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(ev);
        app().setPointer(pointerOf(*e));
        const forms::PointF pos = m_peer->toUnits(e->position());
        dispatch("MouseMove", [&] { forms::input::mouseMove(c, toShift(e->modifiers()), pos); });
        // Native widgets also get the move, for instance to extend a text selection. m_peer is
        // tested again because the handler may have destroyed the peer.
        return !(nativeMouse && m_peer);
    }
    case QEvent::Wheel: {
        auto* e = static_cast<QWheelEvent*>(ev);
        // Qt reports eighths of a degree, so one notch of a common wheel is 120. A purely
        // horizontal scroll gives 0 here and is swallowed.
        const int delta = e->angleDelta().y();
        if (!delta)
            return true;
        // The wheel goes to the control that has the focus, as the system sends it.
        forms::Control* target = app().focused();
        if (!target)
            target = &c;
        // The target may be a different control from the one held above, so it needs its own hold
        // during the handler.
        auto keepTarget = target->weak_from_this().lock();
        if (!keepTarget)
            return true;
        QPointF local = e->position();
        // The event's position is relative to the widget under the pointer; going through global
        // coordinates makes it relative to the target.
        if (auto* tp = dynamic_cast<QtPeer*>(target->peer()); tp && tp->widget())
            local = tp->widget()->mapFromGlobal(e->globalPosition());
        // The same conversion as toUnits, but with the target's scale instead of this peer's.
        const forms::PointF pos{static_cast<float>(local.x()) * app().screen().twipsPerPixelX() / target->twipsPerUnitX(),
                                static_cast<float>(local.y()) * app().screen().twipsPerPixelY() / target->twipsPerUnitY()};
        dispatch("MouseWheel", [&] { forms::input::mouseWheel(*target, delta, toShift(e->modifiers()), pos); });
        return true;
    }
    case QEvent::KeyPress:
        return keyPress(static_cast<QKeyEvent*>(ev));
    case QEvent::KeyRelease: {
        auto* e = static_cast<QKeyEvent*>(ev);
        // Qt sends a release and a press for each repeat of a held key. Dropping these releases
        // gives the model a run of KeyDown calls and a single KeyUp.
        if (e->isAutoRepeat())
            return true;
        const int code = toKeyCode(e->key(), e->modifiers());
        // KeyUp follows the current focus, which may have moved since KeyDown; without a focus it
        // goes to this control.
        forms::Control* target = app().focused() ? app().focused() : &c;
        if (auto keepTarget = target->weak_from_this().lock(); code && keepTarget) {
            dispatch("KeyUp", [&] { forms::input::keyUp(*target, code, toShift(e->modifiers())); });
        }
        return true;
    }
    case QEvent::InputMethod: {
        auto* e = static_cast<QInputMethodEvent*>(ev);
        // Text composed by an input method comes without key codes, so it raises KeyPress but no
        // KeyDown. Text still being composed is ignored.
        for (char32_t ch : e->commitString().toUcs4()) {
            // As with typed keys, the target is looked up per character in case a handler moves
            // the focus.
            forms::Control* now = app().focused() ? app().focused() : &c;
            auto keepNow = now->weak_from_this().lock();
            if (!keepNow)
                continue;
            dispatch("KeyPress", [&] { forms::input::keyPress(*now, static_cast<int>(ch)); });
        }
        return true;
    }
    case QEvent::FocusIn:
        // Takes over focus that Qt gave by itself, such as on a click. The hasFocus test ends the
        // loop in which the model's focus change sets the widget's focus and brings this event
        // back.
        if (!c.hasFocus() && c.canTakeFocus() && c.isShown() && c.isEnabledInTree())
            dispatch("GotFocus", [&] { c.setFocus(); });
        return false;
    case QEvent::Close: {
        // Qt must not close the window itself: the model decides in closeByUser, and the form
        // stays open if it declines. Without a control box, or when the form is not loaded, the
        // request has no effect.
        ev->ignore();
        auto* form = dynamic_cast<forms::Form*>(&c);
        if (form && form->controlBox() && form->isLoaded())
            dispatch("QueryUnload", [&] { form->closeByUser(); });
        return true;
    }
    case QEvent::Resize:
    case QEvent::Move: {
        auto* form = dynamic_cast<forms::Form*>(&c);
        // While syncing, these events are echoes of the model's own geometry, and writing them
        // back would round its twips to whole pixels. A window that is not visible has not been
        // moved by the user.
        if (!form || m_peer->syncing() || !m_peer->widget() || !m_peer->widget()->isVisible())
            return false;
        // The user moved or sized the window: the model follows (Resize when sized).
        const QRect g = m_peer->widget()->geometry();
        const float tx = app().screen().twipsPerPixelX(), ty = app().screen().twipsPerPixelY();
        const forms::RectF b = form->boundsTwips();
        forms::RectF now = b;
        // The comparison is in pixels, and position and size are replaced separately, so a part
        // that did not move keeps its exact twips. At 15 twips per pixel a left edge of 107 that
        // still shows at pixel 7 stays 107 and does not become 105.
        if (forms::toPixels(b.left, tx) != g.x() || forms::toPixels(b.top, ty) != g.y()) {
            now.left = static_cast<float>(g.x()) * tx;
            now.top = static_cast<float>(g.y()) * ty;
        }
        if (forms::toPixels(b.width, tx) != g.width() || forms::toPixels(b.height, ty) != g.height()) {
            now.width = static_cast<float>(g.width()) * tx;
            now.height = static_cast<float>(g.height()) * ty;
        }
        // A change below one pixel leaves the bounds equal, and then no Resize is raised.
        if (!(now == b))
            dispatch("Resize", [&] { form->setBoundsTwips(now); });
        return false;
    }
    case QEvent::Leave:
        // Leaving a child control is ignored; the model hears of the pointer leaving at the level
        // of the form.
        if (c.kind() == forms::ControlKind::Form)
            forms::input::mouseLeave();
        return false;
    default:
        return false;
    }
}

// --- QtPeer ---------------------------------------------------------------------------------

QtPeer::QtPeer(QtBackend& backend, forms::Control& control, QWidget* widget)
    : m_backend(backend), m_control(control), m_widget(widget) {
    // Filling the widget fires its caret signals; the guard makes readBackSelection ignore them,
    // so construction does not overwrite the model's selection.
    SyncGuard guard(m_syncing);
    // The filter is a child of the widget, so Qt deletes it together with the widget.
    m_filter = new PeerFilter(this);
    widget->installEventFilter(m_filter);
    // Without tracking, Qt reports moves only while a button is held.
    widget->setMouseTracking(true);
    // Labels are kept out of Qt's focus handling even if the model says they can take it.
    widget->setFocusPolicy(control.canTakeFocus() && control.kind() != forms::ControlKind::Label ? Qt::StrongFocus
                                                                                                  : Qt::NoFocus);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        // The native menu and drag and drop would edit the widget's text behind the model's back.
        edit->setContextMenuPolicy(Qt::NoContextMenu);
        edit->setDragEnabled(false);
        edit->setAcceptDrops(false);
        QObject::connect(edit, &QLineEdit::cursorPositionChanged, edit, [this](int, int) { readBackSelection(); });
        // A selection can change while the caret stays put, so both signals are needed.
        QObject::connect(edit, &QLineEdit::selectionChanged, edit, [this] { readBackSelection(); });
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        plain->setContextMenuPolicy(Qt::NoContextMenu);
        plain->setAcceptDrops(false);
        // A plain text edit is a scroll area whose mouse events go to its viewport, so the filter
        // has to sit there as well as on the edit.
        plain->viewport()->installEventFilter(m_filter);
        QObject::connect(plain, &QPlainTextEdit::cursorPositionChanged, plain, [this] { readBackSelection(); });
    }
    if (auto* site = dynamic_cast<forms::Site*>(&control); site && site->view()) {
        const std::string type(site->view()->viewType());
        if (!type.empty())
            if (auto factory = QtBackend::viewFactory(type)) {
                m_nativeView = factory(*site, widget);
                if (m_nativeView)
                    m_nativeView->show();
            }
    }
    // Visibility comes last, so the widget is styled, filled and placed before it can appear.
    syncAppearance();
    syncText();
    syncGeometry();
    syncPointer();
    widget->setEnabled(control.enabled());
    syncZOrder();
    syncVisible();
}

QtPeer::~QtPeer() {
    // Detaching comes first, so that events caused by the steps below no longer reach a peer that
    // is being destroyed.
    if (m_filter)
        m_filter->detach();
    if (!m_widget)
        return;
    // The widget lives on until the event loop deletes it and may still be asked to paint; its
    // paint code tests for these null pointers.
    if (auto* s = dynamic_cast<SurfaceWidget*>(m_widget.data()))
        s->control = nullptr;
    if (auto* b = dynamic_cast<ButtonWidget*>(m_widget.data()))
        b->button = nullptr;
    m_widget->removeEventFilter(m_filter);
    // A hidden widget that kept the grab would go on receiving the mouse input meant for others.
    if (m_widget->mouseGrabber() == m_widget)
        m_widget->releaseMouse();
    // Deletion waits for the event loop, so hiding is what removes the widget from view now.
    m_widget->hide();
    // The widget may be running the very event that destroyed its control.
    m_widget->deleteLater();
    // No syncVisible call follows for a form that is gone, so the backend is told here.
    if (m_control.kind() == forms::ControlKind::Form)
        m_backend.formVisibilityChanged();
}

// Goes from pixels to twips to the control's own units. At 15 twips per pixel, pixel 40 is 600
// twips, which is 40 in units of 15 twips and 600 in units of one twip.
forms::PointF QtPeer::toUnits(QPointF px) const {
    return {static_cast<float>(px.x()) * app().screen().twipsPerPixelX() / m_control.twipsPerUnitX(),
            static_cast<float>(px.y()) * app().screen().twipsPerPixelY() / m_control.twipsPerUnitY()};
}

void QtPeer::changed(forms::Change what) {
    if (!m_widget)
        return;
    // Widget signals and window events that fire during the update are recognised as echoes and
    // not sent back to the model.
    SyncGuard guard(m_syncing);
    using C = forms::Change;
    switch (what) {
    case C::Geometry: syncGeometry(); break;
    case C::Visible: syncVisible(); break;
    case C::Enabled: m_widget->setEnabled(m_control.enabled()); break;
    case C::Text: syncText(); break;
    case C::Appearance: syncAppearance(); break;
    case C::ZOrder: syncZOrder(); break;
    case C::Pointer: syncPointer(); break;
    case C::ToolTip: break;  // shown by the model on mouse moves (Backend::showToolTip)
    case C::Focus:
        // Skipping a widget that already has the focus keeps this from chasing the FocusIn
        // handler.
        if (m_widget->isVisible() && !m_widget->hasFocus())
            m_widget->setFocus(Qt::OtherFocusReason);
        break;
    case C::Capture:
        // Qt can grab the mouse only for a visible widget. The release below is limited to this
        // widget's own grab, so another control's capture survives.
        if (m_control.hasCapture() && m_widget->isVisible())
            m_widget->grabMouse();
        else if (QWidget::mouseGrabber() == m_widget)
            m_widget->releaseMouse();
        break;
    }
}

void QtPeer::repaint(bool immediate) {
    if (!m_widget)
        return;
    // repaint() paints before it returns, while update() queues the request and lets Qt merge
    // several into one.
    if (immediate)
        m_widget->repaint();
    else
        m_widget->update();
}

void QtPeer::repaintRect(const forms::Rect& rect) {
    if (m_widget)
        m_widget->update(QRect(rect.left, rect.top, rect.width, rect.height));
}

void QtPeer::syncGeometry() {
    const float tx = app().screen().twipsPerPixelX(), ty = app().screen().twipsPerPixelY();
    if (auto* form = dynamic_cast<forms::Form*>(&m_control)) {
        const forms::RectF b = form->boundsTwips();
        const QRect r(forms::toPixels(b.left, tx), forms::toPixels(b.top, ty), forms::toPixels(b.width, tx),
                      forms::toPixels(b.height, ty));
        const auto style = form->borderStyle();
        const bool fixed = style == forms::BorderStyle::FixedSingle || style == forms::BorderStyle::FixedDialog ||
                           style == forms::BorderStyle::FixedToolWindow || style == forms::BorderStyle::None;
        // A fixed size sets minimum and maximum alike, which stops the user from dragging the
        // border.
        if (fixed)
            m_widget->setFixedSize(r.size());
        else {
            // Lifts the limits that an earlier fixed style may have left; otherwise setGeometry
            // would be held to the old size.
            m_widget->setMinimumSize(0, 0);
            m_widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        }
        m_widget->setGeometry(r);
    } else {
        const forms::Rect b = m_control.boundsPixels();
        m_widget->setGeometry(b.left, b.top, b.width, b.height);
    }
    // No layout manages the native view, so it has to follow the widget's size here.
    if (m_nativeView)
        m_nativeView->setGeometry(0, 0, m_widget->width(), m_widget->height());
}

void QtPeer::syncWindowFlags(forms::Form& form) {
    Qt::WindowFlags flags = form.owner() ? Qt::Dialog : Qt::Window;
    using B = forms::BorderStyle;
    // A tool window style takes precedence over the dialog or window type chosen from the owner.
    if (form.borderStyle() == B::FixedToolWindow || form.borderStyle() == B::SizableToolWindow)
        flags = Qt::Tool;
    // Turns off Qt's default decorations, so the title bar and buttons are those requested below.
    flags |= Qt::CustomizeWindowHint;
    if (form.borderStyle() == B::None) {
        flags |= Qt::FramelessWindowHint;
    } else {
        flags |= Qt::WindowTitleHint;
        if (form.controlBox()) {
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if (form.minButton() && flags.testFlag(Qt::Window))
                flags |= Qt::WindowMinimizeButtonHint;
            if (form.maxButton() && flags.testFlag(Qt::Window))
                flags |= Qt::WindowMaximizeButtonHint;
        }
    }
    QWidget* parent = nullptr;
    if (forms::Form* owner = form.owner())
        parent = m_backend.widgetOf(*owner);
    // Changing flags or parent makes Qt hide and rebuild the native window, so an unchanged window
    // is left alone to avoid flicker and loss of focus.
    if (m_widget->windowFlags() == flags && m_widget->parentWidget() == parent)
        return;
    // setParent hides the widget, so its state is noted first and restored after the geometry has
    // been applied again.
    const bool shown = m_widget->isVisible();
    m_widget->setParent(parent, flags);
    syncGeometry();
    if (shown)
        m_widget->show();
}

void QtPeer::syncVisible() {
    auto* form = dynamic_cast<forms::Form*>(&m_control);
    if (!form) {
        m_widget->setVisible(m_control.visible());
        return;
    }
    if (form->visible()) {
        const Qt::WindowModality modality = form->isModal() ? Qt::ApplicationModal : Qt::NonModal;
        // A new modality takes effect when the window is next shown, so a visible window is hidden
        // first.
        if (m_widget->windowModality() != modality) {
            m_widget->hide();
            m_widget->setWindowModality(modality);
        }
        syncWindowFlags(*form);
        m_widget->show();
        if (stacksWindows()) {
            m_widget->raise();
            m_widget->activateWindow();
        }
    } else {
        m_widget->hide();
    }
    // Reached for shown and hidden forms alike, so the backend hears of both.
    m_backend.formVisibilityChanged();
}

void QtPeer::syncText() {
    using K = forms::ControlKind;
    switch (m_control.kind()) {
    case K::Form: m_widget->setWindowTitle(qs(static_cast<forms::Form&>(m_control).caption())); break;
    case K::Label: {
        // Labels show "&" as an access key marker, "&&" as "&".
        QString text = qs(static_cast<forms::Label&>(m_control).caption());
        // Doubled markers are parked as a control character while single ones are removed, then
        // come back as one: "A&&B &C" becomes "A&B C".
        text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove('&').replace('\x01', '&');
        static_cast<QLabel*>(m_widget.data())->setText(text);
        break;
    }
    case K::CommandButton: static_cast<QPushButton*>(m_widget.data())->setText(qs(static_cast<forms::CommandButton&>(m_control).caption())); break;
    case K::TextBox: {
        // readBackSelection is passing the widget's caret to the model; writing back now would
        // disturb the selection the user is making.
        if (m_reading)
            break;
        auto& t = static_cast<forms::TextBox&>(m_control);
        const std::string text = t.text();
        if (auto* edit = qobject_cast<QLineEdit*>(m_widget.data())) {
            // Setting equal text would needlessly reset the caret and the undo history. The
            // selection is applied afterwards, because setText moves the caret to the end.
            if (edit->text() != qs(text))
                edit->setText(qs(text));
            if (t.selLength() > 0)
                edit->setSelection(t.selStart(), t.selLength());
            else
                edit->setCursorPosition(t.selStart());
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(m_widget.data())) {
            const QString shown = toWidgetText(text);
            if (plain->toPlainText() != shown)
                plain->setPlainText(shown);
            const std::u32string model = utf32(text);
            QTextCursor cursor = plain->textCursor();
            // The first call places anchor and caret together; the second moves the caret alone,
            // which spans the selection.
            cursor.setPosition(toWidgetPos(model, t.selStart()));
            if (t.selLength() > 0)
                cursor.setPosition(toWidgetPos(model, t.selStart() + t.selLength()), QTextCursor::KeepAnchor);
            plain->setTextCursor(cursor);
        }
        break;
    }
    default: break;
    }
}

// Carries the caret or selection that the user set in the widget to the model. It does nothing
// while the model is writing to the widget, since the signal is then an echo.
void QtPeer::readBackSelection() {
    auto* t = dynamic_cast<forms::TextBox*>(&m_control);
    if (!t || m_syncing || !m_widget)
        return;
    int start = 0, length = 0;
    if (auto* edit = qobject_cast<QLineEdit*>(m_widget.data())) {
        // With a selection the caret may sit at either end, so the start comes from the selection
        // instead.
        if (edit->hasSelectedText()) {
            start = edit->selectionStart();
            length = static_cast<int>(edit->selectedText().size());
        } else {
            start = edit->cursorPosition();
        }
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(m_widget.data())) {
        const QTextCursor c = plain->textCursor();
        const QString text = plain->toPlainText();
        start = toModelPos(text, c.selectionStart());
        // Both ends are converted before subtracting, so line breaks inside the selection count
        // twice: selecting all of "a\nb" gives 0 to 4, a length of 4.
        length = toModelPos(text, c.selectionEnd()) - start;
    }
    if (start == t->selStart() && length == t->selLength())
        return;
    // Between the two setters the model holds the new start with the old length. The flag keeps
    // syncText from showing that half-finished state in the widget.
    m_reading = true;
    dispatch("SelChange", [&] {
        t->setSelStart(start);
        t->setSelLength(length);
    });
    m_reading = false;
}

void QtPeer::syncAppearance() {
    QWidget* w = m_widget.data();
    w->setFont(toQFont(m_control.font()));
    // Starting from the widget's current palette leaves the colour roles not set below as they
    // are.
    QPalette pal = w->palette();
    const QColor back = toQColor(m_control.backColor()), fore = toQColor(m_control.foreColor());
    using K = forms::ControlKind;
    switch (m_control.kind()) {
    case K::Label: {
        auto& l = static_cast<forms::Label&>(m_control);
        auto* label = static_cast<QLabel*>(w);
        pal.setColor(QPalette::Window, back);
        pal.setColor(QPalette::WindowText, fore);
        // A back style other than 1 leaves the background unfilled, so the parent shows through.
        label->setAutoFillBackground(l.backStyle() == 1);
        const Qt::Alignment h = l.alignment() == 1 ? Qt::AlignRight : l.alignment() == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
        label->setAlignment(h | Qt::AlignTop);
        label->setWordWrap(l.wordWrap());
        label->setFrameStyle(l.borderStyle() == 1 ? QFrame::Box | QFrame::Plain : QFrame::NoFrame);
        break;
    }
    case K::CommandButton: {
        auto& b = static_cast<forms::CommandButton&>(m_control);
        auto* button = static_cast<QPushButton*>(w);
        pal.setColor(QPalette::Button, back);
        pal.setColor(QPalette::ButtonText, fore);
        button->setDefault(b.isDefault());
        if (b.picture() && !b.picture()->isNull()) {
            // copy() separates the pixels from the model's image before they become a pixmap.
            button->setIcon(QIcon(QPixmap::fromImage(imageView(*b.picture()).copy())));
            button->setIconSize(QSize(b.picture()->width(), b.picture()->height()));
        } else {
            // Clears the icon of a picture that was removed.
            button->setIcon(QIcon());
        }
        break;
    }
    case K::TextBox:
        pal.setColor(QPalette::Base, back);
        pal.setColor(QPalette::Text, fore);
        break;
    case K::Form:
        // Border style and window buttons are part of a form's look; the colours then follow from
        // the shared case below.
        syncWindowFlags(static_cast<forms::Form&>(m_control));
        [[fallthrough]];
    default:
        pal.setColor(QPalette::Window, back);
        pal.setColor(QPalette::WindowText, fore);
        break;
    }
    w->setPalette(pal);
    w->update();
}

// Forms are raised and activated; other controls are restacked together with their siblings.
void QtPeer::syncZOrder() {
    if (m_control.kind() == forms::ControlKind::Form) {
        if (m_widget->isVisible() && stacksWindows()) {
            m_widget->raise();
            m_widget->activateWindow();
        }
        return;
    }
    forms::Container* parent = m_control.container();
    if (!parent)
        return;
    // While this peer is being made its control does not hold it yet: its own widget
    // is raised in its place among the siblings.
    for (const auto& sibling : parent->controls()) {
        // Raising the siblings one by one leaves the last on top, so a container holding a, b, c
        // ends with c in front.
        if (sibling.get() == &m_control)
            m_widget->raise();
        else if (auto* p = dynamic_cast<QtPeer*>(sibling->peer()); p && p->widget())
            p->widget()->raise();
    }
}

void QtPeer::syncPointer() {
    const forms::MousePointer p = m_control.effectiveMousePointer();
    if (p == forms::MousePointer::Custom && m_control.mouseIcon() && !m_control.mouseIcon()->isNull()) {
        const forms::Point hot = m_control.mouseIconHotSpot();
        m_widget->setCursor(QCursor(QPixmap::fromImage(imageView(*m_control.mouseIcon()).copy()), hot.x, hot.y));
    } else if (p == forms::MousePointer::Default) {
        // Removes the widget's own cursor, so it shows its parent's.
        m_widget->unsetCursor();
    } else {
        m_widget->setCursor(cursorShape(p));
    }
}

}  // namespace kt::qt
