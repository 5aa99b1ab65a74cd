// A visual control of a page, drawn off screen and shown in the page's <canvas>:
// its window, the tiles that changed since the last frame, and the input the
// canvas sends back, put into the control's widgets as Qt input.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonObject>
#include <QPoint>
#include <QPointer>

#include <memory>

#include "common/dispatch.h"

class QWidget;

namespace kt::forms {
class Form;
class UserControl;
}  // namespace kt::forms

namespace ktbridge {

class Surface {
public:
    static constexpr int kTile = 64;

    /// Places the control's surface in a window of its own, width × height pixels,
    /// shown on no screen.
    Surface(int id, kt::Ref<kt::Dispatch> object, std::shared_ptr<kt::forms::UserControl> control, int width,
            int height);
    ~Surface();

    int id() const { return m_id; }
    const kt::Ref<kt::Dispatch>& object() const { return m_object; }
    QWidget* widget() const;
    void resize(int width, int height);

    /// The frame message of what changed since the last one (all of it after
    /// `everything`), or an empty array when nothing did:
    ///   u32 surface, u16 width, u16 height, u16 tiles, then per tile
    ///   u16 x, u16 y, u16 w, u16 h, u32 length, PNG bytes (little-endian).
    QByteArray frame(bool everything);
    /// Something in the window painted since the last frame.
    bool dirty = true;

    /// One input message of the canvas: {t: "down"|"up"|"move"|"wheel"|"keydown"|"keyup"|"leave",
    /// x, y, b (button 0 left, 1 middle, 2 right), bs (buttons held), m (1 Shift, 2 Ctrl,
    /// 4 Alt), dy (wheel notches, positive away from the user), key, code, text}.
    void input(const QJsonObject& message);

private:
    QWidget* targetAt(QPoint pos) const;

    int m_id;
    kt::Ref<kt::Dispatch> m_object;
    std::shared_ptr<kt::forms::UserControl> m_control;
    std::shared_ptr<kt::forms::Form> m_form;
    QImage m_last;
    QPointer<QWidget> m_pressed;
    QElapsedTimer m_lastPress;
    QPoint m_lastPressAt;
    int m_lastButton = -1;
};

/// Marks surfaces dirty when one of their widgets paints (installed once).
void watchSurfacePaints();

}  // namespace ktbridge
