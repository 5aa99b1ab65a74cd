/*
 * Turns calls from page script into simulated mouse, key and menu input on the kt::forms::Ui that
 * was built over one root container. Each call converts its QString arguments to UTF-8 and its
 * coordinates to float, runs inside guarded, and forwards to m_ui. Pointing calls hand the control
 * they get back to pathOf, so script receives a path string instead of a live object. control
 * sends no input: it copies the state of one control into a new script object.
 */
#include "uidriver.h"

#include <QJSEngine>

#include "platform/forms/commandbutton.h"
#include "platform/forms/container.h"
#include "platform/forms/label.h"
#include "platform/forms/textbox.h"
#include "scriptbridge.h"

namespace kthost {

namespace {

std::string utf8(const QString& s) { return s.toStdString(); }
// The casts are spelled out because braces reject an implicit narrowing from double to float.
// Whole numbers above 16777216 may round: 16777217 becomes 16777216.
kt::forms::PointF at(double x, double y) { return {static_cast<float>(x), static_cast<float>(y)}; }

}  // namespace

UiDriver::UiDriver(ScriptBridge& bridge, kt::forms::Container& root) : m_bridge(&bridge), m_ui(root) {}

// Runs f and turns any C++ exception into a script exception, so that none unwinds through the
// script engine's call into this object. The return type follows f, which lets one template serve
// the void, bool and QJSValue callers.
template <class F>
auto UiDriver::guarded(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (...) {
        // Has to stay inside the handler, since the exception counts as the current one only here.
        // The QPointer is null once the bridge has been destroyed.
        if (m_bridge) m_bridge->throwCurrentException();
        // Yields the default value of f's type: undefined for QJSValue, false for bool, nothing
        // for void.
        return decltype(f())();
    }
}

// A null pointer becomes script null, which a caller can tell apart from the undefined that
// guarded returns after a failure.
QJSValue UiDriver::pathOf(const std::shared_ptr<kt::forms::Control>& c) const {
    if (!c) return QJSValue(QJSValue::NullValue);
    return QJSValue(QString::fromStdString(c->path()));
}

QJSValue UiDriver::click(const QString& path) {
    return guarded([&] { return pathOf(m_ui.click(utf8(path))); });
}

QJSValue UiDriver::dblClick(const QString& path) {
    return guarded([&] { return pathOf(m_ui.dblClick(utf8(path))); });
}

QJSValue UiDriver::dblClick(const QString& path, double x, double y) {
    return guarded([&] { return pathOf(m_ui.dblClick(utf8(path), at(x, y))); });
}

QJSValue UiDriver::mouseDown(const QString& path, double x, double y, int button, int shift) {
    return guarded([&] { return pathOf(m_ui.mouseDown(utf8(path), at(x, y), button, shift)); });
}

void UiDriver::mouseMove(const QString& path, double x, double y, int shift) {
    guarded([&] { m_ui.mouseMove(utf8(path), at(x, y), shift); });
}

void UiDriver::mouseUp(const QString& path, double x, double y, int button, int shift) {
    guarded([&] { m_ui.mouseUp(utf8(path), at(x, y), button, shift); });
}

QJSValue UiDriver::drag(const QString& path, double x1, double y1, double x2, double y2, int button, int shift,
                        int steps) {
    return guarded([&] { return pathOf(m_ui.drag(utf8(path), at(x1, y1), at(x2, y2), button, shift, steps)); });
}

void UiDriver::wheel(int notches, int shift) {
    guarded([&] { m_ui.wheel(notches, shift); });
}

void UiDriver::setFocus(const QString& path) {
    guarded([&] { m_ui.setFocus(utf8(path)); });
}

void UiDriver::pressKey(int keyCode, int shift) {
    guarded([&] { m_ui.pressKey(keyCode, shift); });
}

void UiDriver::keyDown(int keyCode, int shift) {
    guarded([&] { m_ui.keyDown(keyCode, shift); });
}

void UiDriver::keyPress(int keyAscii) {
    guarded([&] { m_ui.keyPress(keyAscii); });
}

void UiDriver::keyUp(int keyCode, int shift) {
    guarded([&] { m_ui.keyUp(keyCode, shift); });
}

void UiDriver::typeText(const QString& path, const QString& text) {
    guarded([&] { m_ui.typeText(utf8(path), utf8(text)); });
}

void UiDriver::sendKeys(const QString& keys) {
    guarded([&] { m_ui.sendKeys(utf8(keys)); });
}

void UiDriver::chooseMenu(const QString& path) {
    guarded([&] { m_ui.chooseMenu(utf8(path)); });
}

void UiDriver::dropDown(const QString& path) {
    guarded([&] { m_ui.dropDown(utf8(path)); });
}

// False is also what guarded returns after an exception, so the result means something only when
// no script exception is pending.
bool UiDriver::closeBox() {
    return guarded([&] { return m_ui.closeBox(); });
}

QJSValue UiDriver::control(const QString& path) {
    return guarded([&]() -> QJSValue {
        kt::forms::Control& c = m_ui.control(utf8(path));
        QJSValue out = m_bridge->engine().newObject();
        out.setProperty("path", QString::fromStdString(c.path()));
        out.setProperty("visible", c.visible());
        out.setProperty("enabled", c.enabled());
        out.setProperty("left", static_cast<double>(c.left()));
        out.setProperty("top", static_cast<double>(c.top()));
        out.setProperty("width", static_cast<double>(c.width()));
        out.setProperty("height", static_cast<double>(c.height()));
        // The casts are tried in turn and the first match supplies the text. hasText keeps an
        // empty text apart from no text at all: an empty text box gets text "", while a control of
        // another kind gets no text property and script reads undefined.
        std::string text;
        bool hasText = true;
        if (auto* l = dynamic_cast<kt::forms::Label*>(&c)) text = l->caption();
        else if (auto* b = dynamic_cast<kt::forms::CommandButton*>(&c)) text = b->caption();
        else if (auto* t = dynamic_cast<kt::forms::TextBox*>(&c)) text = t->text();
        else hasText = false;
        if (hasText) out.setProperty("text", QString::fromStdString(text));
        return out;
    });
}

}  // namespace kthost
