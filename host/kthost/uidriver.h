// host.ui(control): input simulation of the control framework for page script.
#pragma once

#include <QJSValue>
#include <QObject>
#include <QPointer>

#include "platform/forms/ui.h"

namespace kthost {

class ScriptBridge;

/// Drives a placed control (or the page window) by the names of its child
/// controls, as forms::Ui does. Positions are in the named control's units; button
/// and shift take the numbers of mouse and key events (1 left, 2 right; 1 Shift,
/// 2 Ctrl, 4 Alt). Pointing actions return the path of the control that received
/// the press. Mistakes (an unknown name, a hidden control, input behind a modal
/// form) are script exceptions with the framework's message.
class UiDriver : public QObject {
    Q_OBJECT
public:
    UiDriver(ScriptBridge& bridge, kt::forms::Container& root);

    Q_INVOKABLE QJSValue click(const QString& path);
    Q_INVOKABLE QJSValue dblClick(const QString& path);
    /// A double click at (x, y) of the named control.
    Q_INVOKABLE QJSValue dblClick(const QString& path, double x, double y);
    Q_INVOKABLE QJSValue mouseDown(const QString& path, double x, double y, int button = 1, int shift = 0);
    Q_INVOKABLE void mouseMove(const QString& path, double x, double y, int shift = 0);
    Q_INVOKABLE void mouseUp(const QString& path, double x, double y, int button = 1, int shift = 0);
    Q_INVOKABLE QJSValue drag(const QString& path, double x1, double y1, double x2, double y2, int button = 1,
                              int shift = 0, int steps = 4);
    Q_INVOKABLE void wheel(int notches, int shift = 0);
    Q_INVOKABLE void setFocus(const QString& path);
    Q_INVOKABLE void pressKey(int keyCode, int shift = 0);
    Q_INVOKABLE void keyDown(int keyCode, int shift = 0);
    Q_INVOKABLE void keyPress(int keyAscii);
    Q_INVOKABLE void keyUp(int keyCode, int shift = 0);
    Q_INVOKABLE void typeText(const QString& path, const QString& text);
    Q_INVOKABLE void sendKeys(const QString& keys);
    Q_INVOKABLE void chooseMenu(const QString& path);
    Q_INVOKABLE void dropDown(const QString& path);
    Q_INVOKABLE bool closeBox();
    /// What the model holds for a control: {path, visible, enabled, left, top,
    /// width, height} in its container's units, and text for labels, buttons and
    /// text boxes.
    Q_INVOKABLE QJSValue control(const QString& path);

private:
    template <class F>
    auto guarded(F&& f) -> decltype(f());
    QJSValue pathOf(const std::shared_ptr<kt::forms::Control>& c) const;

    QPointer<ScriptBridge> m_bridge;
    kt::forms::Ui m_ui;
};

}  // namespace kthost
