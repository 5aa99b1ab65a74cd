// The widgets and peers of the Qt backend (internal to platform/qt).
#pragma once

#include <QLineEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "platform/forms/backend.h"
#include "platform/forms/control.h"

namespace kt::forms {
class CommandButton;
class Form;
}

namespace kt::qt {

class QtBackend;
class QtPeer;

/// Runs a model call from a Qt event handler: errors cannot cross Qt, so they are
/// reported on stderr and the event ends there.
void dispatch(const char* what, const std::function<void()>& call);

/// A widget painted from the model: the control's background and paintContent on an
/// off-screen image, copied to the widget in one drawImage.
class SurfaceWidget : public QWidget {
public:
    SurfaceWidget(forms::Control* control, QWidget* parent, Qt::WindowFlags flags = {});
    forms::Control* control = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// A push button that can draw a drop-down arrow at its right edge.
class ButtonWidget : public QPushButton {
public:
    ButtonWidget(forms::CommandButton* button, QWidget* parent);
    forms::CommandButton* button = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// Turns Qt input on one widget into model input (forms::input) and keeps Qt from
/// acting on keys itself: the model edits, moves the focus and clicks.
class PeerFilter : public QObject {
public:
    explicit PeerFilter(QtPeer* peer);
    void detach() { m_peer = nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool keyPress(class QKeyEvent* e);
    QtPeer* m_peer;
};

/// The peer of one control: owns (through deleteLater) the widget and keeps it in
/// step with the model on every change.
class QtPeer : public forms::Peer {
public:
    QtPeer(QtBackend& backend, forms::Control& control, QWidget* widget);
    ~QtPeer() override;

    void changed(forms::Change what) override;
    void repaint(bool immediate) override;
    void repaintRect(const forms::Rect& rect) override;

    QWidget* widget() const { return m_widget.data(); }
    forms::Control& control() const { return m_control; }
    QtBackend& backend() const { return m_backend; }
    /// True while the peer itself changes the widget (its resize and move events are
    /// echoes, not the user's).
    bool syncing() const { return m_syncing > 0; }
    /// A mouse position in widget pixels in the control's units.
    forms::PointF toUnits(QPointF pixels) const;
    /// The text box's caret and selection as the user left them, into the model.
    void readBackSelection();

private:
    void syncGeometry();
    void syncVisible();
    void syncText();
    void syncAppearance();
    void syncZOrder();
    void syncPointer();
    void syncWindowFlags(forms::Form& form);

    QtBackend& m_backend;
    forms::Control& m_control;
    QPointer<QWidget> m_widget;
    QPointer<QWidget> m_nativeView;
    PeerFilter* m_filter = nullptr;
    int m_syncing = 0;
    bool m_reading = false;
};

}  // namespace kt::qt
