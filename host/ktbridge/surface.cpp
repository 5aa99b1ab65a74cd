// A page's control off screen: its window, frames as changed tiles, input.
//
// Contents:
//   Surface        - the window, resize
//   frames         - grabbing, tile comparison, the frame message
//   input          - pointer, wheel and keys as Qt events to the widget under the
//                    pointer (or the one holding the press, or the focus)
//   paint watching - the filter that marks a surface dirty
#include "surface.h"

#include <QApplication>
#include <QBuffer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QWheelEvent>
#include <QWidget>

#include <cstring>
#include <set>

#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/forms/usercontrol.h"
#include "platform/qt/qtbackend.h"

namespace ktbridge {

namespace {

// The surfaces between the end of their constructor and the start of their destructor. The set
// does not own them; the paint filter walks it to find whose window painted.
std::set<Surface*>& liveSurfaces() {
    static std::set<Surface*> s;
    return s;
}

bool g_grabbing = false;  // our own grab paints too; that is no change

// Null when the application runs on another backend: the constructor then refuses to build a
// surface, and widget() returns nullptr.
kt::qt::QtBackend* qtBackend() { return dynamic_cast<kt::qt::QtBackend*>(&kt::forms::app().backend()); }

// Low byte first: 300 (0x012C) goes out as 2C 01. Only the low 16 bits are written.
void put16(QByteArray& out, int v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}

// Low half first, which with put16 makes the whole value little-endian: 0x00012345 goes out as 45
// 23 01 00.
void put32(QByteArray& out, quint32 v) {
    put16(out, static_cast<int>(v & 0xFFFF));
    put16(out, static_cast<int>(v >> 16));
}

Qt::KeyboardModifiers modifiersOf(int m) {
    Qt::KeyboardModifiers out;
    if (m & 1) out |= Qt::ShiftModifier;
    if (m & 2) out |= Qt::ControlModifier;
    if (m & 4) out |= Qt::AltModifier;
    return out;
}

// These are button numbers, not the bits buttonsOf takes: here 2 is the right button and 1 the
// middle one. A message without "b" reads as 0 and so as the left button.
Qt::MouseButton buttonOf(int b) {
    switch (b) {
    case 0: return Qt::LeftButton;
    case 1: return Qt::MiddleButton;
    case 2: return Qt::RightButton;
    default: return Qt::NoButton;
    }
}

/// DOM's `buttons` bits (1 left, 2 right, 4 middle).
Qt::MouseButtons buttonsOf(int bs) {
    Qt::MouseButtons out;
    if (bs & 1) out |= Qt::LeftButton;
    if (bs & 2) out |= Qt::RightButton;
    if (bs & 4) out |= Qt::MiddleButton;
    return out;
}

/// The Qt key of a DOM key event's `key` (and `code` for keys `key` does not name).
int qtKeyOf(const QString& key) {
    static const std::map<QString, int> named = {
        {"Enter", Qt::Key_Return}, {"Tab", Qt::Key_Tab}, {"Backspace", Qt::Key_Backspace},
        {"Escape", Qt::Key_Escape}, {"Delete", Qt::Key_Delete}, {"Insert", Qt::Key_Insert},
        {"Home", Qt::Key_Home}, {"End", Qt::Key_End}, {"PageUp", Qt::Key_PageUp}, {"PageDown", Qt::Key_PageDown},
        {"ArrowLeft", Qt::Key_Left}, {"ArrowRight", Qt::Key_Right}, {"ArrowUp", Qt::Key_Up},
        {"ArrowDown", Qt::Key_Down}, {"Shift", Qt::Key_Shift}, {"Control", Qt::Key_Control}, {"Alt", Qt::Key_Alt},
        {" ", Qt::Key_Space}};
    if (auto it = named.find(key); it != named.end()) return it->second;
    // "F5" gives Key_F1 + 5 - 1, which is Key_F5. The letter "F" alone is too short for this
    // branch and is handled as a character below.
    if (key.size() >= 2 && key[0] == QLatin1Char('F')) {
        bool ok = false;
        const int n = key.mid(1).toInt(&ok);
        if (ok && n >= 1 && n <= 24) return Qt::Key_F1 + n - 1;
    }
    // Qt's codes for Latin letters are those of the capitals, so "a" and "A" both give Key_A; the
    // case typed travels in the event's text.
    if (key.size() == 1) return key[0].toUpper().unicode();
    return 0;
}

// Sees the events of the whole application and turns paints into dirty flags. It returns false
// throughout, so no event is held back from its widget.
class PaintWatcher : public QObject {
protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (g_grabbing || e->type() != QEvent::Paint) return false;
        auto* w = qobject_cast<QWidget*>(o);
        if (!w) return false;
        // A paint in a nested child counts for the window that contains it. Dialogs and popups are
        // windows of their own and match no surface here.
        QWidget* top = w->window();
        for (Surface* s : liveSurfaces()) {
            if (s->widget() == top) s->dirty = true;
        }
        return false;
    }
};

}  // namespace

// Without a QApplication this does nothing and leaves `watcher` null, so a later call can still
// install the filter.
void watchSurfacePaints() {
    static PaintWatcher* watcher = nullptr;
    if (watcher || !qApp) return;
    watcher = new PaintWatcher;
    qApp->installEventFilter(watcher);
}

// --- Surface ---------------------------------------------------------------------------------

Surface::Surface(int id, kt::Ref<kt::Dispatch> object, std::shared_ptr<kt::forms::UserControl> control, int width,
                 int height)
    : m_id(id), m_object(std::move(object)), m_control(std::move(control)) {
    if (!qtBackend()) kt::raise(kt::E_UNEXPECTED, "ktbridge: 控件需要 Qt 界面");
    m_form = kt::forms::Form::create("ktbridgeSurface" + std::to_string(id));
    m_form->setScaleMode(kt::forms::ScaleMode::Pixels);
    m_form->setBorderStyle(kt::forms::BorderStyle::None);
    m_form->setCaption("ktbridge");
    m_form->load();
    // Fetched before show(), because the attribute has to be set by the time the window is shown.
    QWidget* w = widget();
    // Drawn, grabbed and fed input, never shown on a screen: the page shows it.
    if (w) w->setAttribute(Qt::WA_DontShowOnScreen);
    m_form->adopt(m_control);
    resize(width, height);
    m_form->show();
    // Registered last: if an earlier step throws, the destructor does not run, and an entry made
    // sooner would stay behind as a dangling pointer.
    liveSurfaces().insert(this);
}

// The surface leaves the set first, so paints during the unload no longer reach it. An exception
// must not escape a destructor, hence the catch around unload(). The control and the object are
// let go before the form that hosted them.
Surface::~Surface() {
    liveSurfaces().erase(this);
    try {
        if (m_form->isLoaded()) m_form->unload();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ktbridge: closing a control: %s\n", e.what());
    }
    m_control.reset();
    m_object = nullptr;
    m_form.reset();
}

QWidget* Surface::widget() const {
    kt::qt::QtBackend* qt = qtBackend();
    return qt && m_form ? qt->widgetOf(*m_form) : nullptr;
}

void Surface::resize(int width, int height) {
    // The form is moved in twips, while the control inside it is placed in pixels, the form's
    // scale mode. With 15 twips to the pixel, a 320 pixel wide window on a 1920 pixel wide area
    // starting at 0 has left = 800, and the form moves to 12000 twips.
    const float tx = kt::forms::app().screen().twipsPerPixelX();
    const float ty = kt::forms::app().screen().twipsPerPixelY();
    // The unseen window sits in the middle of the screen, so that the boxes and
    // dialogs the control centres on it open there.
    QRect screen(0, 0, width, height);
    if (const QScreen* primary = QGuiApplication::primaryScreen()) screen = primary->availableGeometry();
    // The max keeps a window larger than the screen at the area's edge instead of at a negative
    // offset.
    const int left = screen.x() + std::max(0, (screen.width() - width) / 2);
    const int top = screen.y() + std::max(0, (screen.height() - height) / 2);
    m_form->move(static_cast<float>(left) * tx, static_cast<float>(top) * ty, static_cast<float>(width) * tx,
                 static_cast<float>(height) * ty);
    m_control->move(0, 0, static_cast<float>(width), static_cast<float>(height));
    dirty = true;
}

// --- frames ---------------------------------------------------------------------------------

QByteArray Surface::frame(bool everything) {
    QWidget* w = widget();
    // Cleared before the grab and even if nothing turns out to have changed; the grab's own paints
    // do not set it again because g_grabbing is on.
    dirty = false;
    if (!w) return {};
    g_grabbing = true;
    // A fixed format of four bytes per pixel makes this image and the last one comparable byte by
    // byte, and is what the "x * 4" offsets below rely on.
    const QImage now = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    g_grabbing = false;
    // On the first frame m_last is a null image, so the sizes differ and all tiles go out. The
    // check also keeps the comparison from reading rows an older, smaller image does not have.
    const bool sizeChanged = now.size() != m_last.size();
    QByteArray tiles;
    int count = 0;
    for (int y = 0; y < now.height(); y += kTile) {
        for (int x = 0; x < now.width(); x += kTile) {
            // Tiles at the right and bottom edges are cut to fit. A 260 × 70 window has 5 columns
            // and 2 rows; the last column is 4 pixels wide and the last row 6 high.
            const int tw = std::min(kTile, now.width() - x), th = std::min(kTile, now.height() - y);
            bool same = !everything && !sizeChanged;
            for (int row = 0; same && row < th; ++row) {
                same = std::memcmp(now.constScanLine(y + row) + x * 4, m_last.constScanLine(y + row) + x * 4,
                                   static_cast<std::size_t>(tw) * 4) == 0;
            }
            if (same) continue;
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            now.copy(x, y, tw, th).save(&buffer, "PNG", 100);  // quality 100: least compression, fastest
            put16(tiles, x);
            put16(tiles, y);
            put16(tiles, tw);
            put16(tiles, th);
            put32(tiles, static_cast<quint32>(png.size()));
            tiles += png;
            ++count;
        }
    }
    m_last = now;
    if (count == 0 && !everything) return {};
    // The header is built after the tiles because their count is known only now. It takes 10
    // bytes, and each tile puts 12 bytes before its PNG data.
    QByteArray out;
    put32(out, static_cast<quint32>(m_id));
    put16(out, now.width());
    put16(out, now.height());
    put16(out, count);
    return out + tiles;
}

// --- input ------------------------------------------------------------------------------------

QWidget* Surface::targetAt(QPoint pos) const {
    QWidget* top = widget();
    if (!top) return nullptr;
    // childAt finds no child over bare window area; the window itself takes the event then.
    QWidget* child = top->childAt(pos);
    return child ? child : top;
}

// Fields a message lacks read as 0 or empty, so one parse serves all kinds. Events are delivered
// synchronously: their handlers have run when sendEvent returns. A kind without a branch, such as
// "leave", sends nothing.
void Surface::input(const QJsonObject& m) {
    QWidget* top = widget();
    if (!top) return;
    const QString t = m.value(QLatin1String("t")).toString();
    const QPointF pos(m.value(QLatin1String("x")).toDouble(), m.value(QLatin1String("y")).toDouble());
    const Qt::KeyboardModifiers mods = modifiersOf(m.value(QLatin1String("m")).toInt());
    const Qt::MouseButtons held = buttonsOf(m.value(QLatin1String("bs")).toInt());
    const Qt::MouseButton button = buttonOf(m.value(QLatin1String("b")).toInt());
    // The position arrives relative to the window and is mapped into the target's coordinates.
    // Moves name no button, as Qt's own do; the buttons held go along in `held`.
    auto mouse = [&](QEvent::Type type, QWidget* target) {
        if (!target) return;
        const QPointF local = target->mapFrom(top, pos);
        QMouseEvent e(type, local, top->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button, held, mods);
        QApplication::sendEvent(target, &e);
    };
    if (t == QLatin1String("down")) {
        QPointer<QWidget> target = targetAt(pos.toPoint());
        // A second press near the first, soon after it, is a double click, as Qt makes it.
        const bool dbl = m_lastPress.isValid() && m_lastPress.elapsed() < QApplication::doubleClickInterval() &&
                         (pos.toPoint() - m_lastPressAt).manhattanLength() <= 4 && m_lastButton == static_cast<int>(button);
        // Set before the event is sent, so that input arriving while the press handler still runs
        // finds it. It is a QPointer and turns null if the widget is deleted meanwhile.
        m_pressed = target;
        // Forgetting the press keeps a third quick one from counting as another double click: four
        // in a row make press, double click, press, double click.
        if (dbl) m_lastPress.invalidate();
        else {
            m_lastPress.start();
            m_lastPressAt = pos.toPoint();
            m_lastButton = static_cast<int>(button);
        }
        mouse(dbl ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, target);
    } else if (t == QLatin1String("move")) {
        // During a drag the moves stay with the widget that took the press, even outside its
        // bounds.
        mouse(QEvent::MouseMove, m_pressed ? m_pressed.data() : targetAt(pos.toPoint()));
    } else if (t == QLatin1String("up")) {
        // The target is read before m_pressed is cleared. While another button is still down the
        // press holder stays: releasing the left button with the right one held gives bs = 2.
        QWidget* target = m_pressed ? m_pressed.data() : targetAt(pos.toPoint());
        if (held == Qt::NoButton) m_pressed = nullptr;
        mouse(QEvent::MouseButtonRelease, target);
    } else if (t == QLatin1String("wheel")) {
        QWidget* target = targetAt(pos.toPoint());
        // Qt counts 120 units to a wheel notch, so dy = 1 gives 120 and dy = 0.5 gives 60.
        const int delta = static_cast<int>(m.value(QLatin1String("dy")).toDouble() * 120);
        QWheelEvent e(target->mapFrom(top, pos), top->mapToGlobal(pos), QPoint(), QPoint(0, delta), held, mods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
    } else if (t == QLatin1String("keydown") || t == QLatin1String("keyup")) {
        // The window's own focus widget is used, which does not depend on the window being the
        // active one.
        QWidget* target = top->focusWidget() ? top->focusWidget() : top;
        const QString key = m.value(QLatin1String("key")).toString();
        const int qtKey = qtKeyOf(key);
        // One-character keys carry themselves as text and Enter carries a carriage return; named
        // keys such as the arrows carry none.
        const QString text = key.size() == 1 ? key : (qtKey == Qt::Key_Return ? QStringLiteral("\r") : QString());
        QKeyEvent e(t == QLatin1String("keydown") ? QEvent::KeyPress : QEvent::KeyRelease, qtKey, mods, text);
        QApplication::sendEvent(target, &e);
    }
    // Set after any message, whether or not something painted; if the picture stayed the same,
    // frame(false) finds no changed tile and returns an empty array.
    dirty = true;
}

}  // namespace ktbridge
