// Application and Screen: backend, focus and form activation, posted work, SendKeys,
// tooltips.
#include "application.h"

#include <algorithm>

#include "container.h"
#include "error.h"
#include "form.h"
#include "headlessbackend.h"
#include "input.h"
#include "iowatch.h"
#include "sendkeys.h"

namespace kt::forms {

namespace {

template <class T>
void prune(std::vector<std::weak_ptr<T>>& v) {
    std::erase_if(v, [](const auto& w) { return w.expired(); });
}

// The controls of `c` that Tab visits, in order: each container's children by
// TabIndex. A user control is visited itself only when nothing inside it takes the
// focus, since the focus then goes to its constituent controls.
void collectTabOrder(Container& c, std::vector<Control*>& out) {
    std::vector<Control*> children;
    for (const auto& child : c.controls())
        children.push_back(child.get());
    std::stable_sort(children.begin(), children.end(),
                     [](const Control* a, const Control* b) { return a->tabIndex() < b->tabIndex(); });
    for (Control* child : children) {
        if (!child->isShown() || !child->isEnabledInTree())
            continue;
        const std::size_t before = out.size();
        const bool isUserControl = child->kind() == ControlKind::UserControl;
        if (!isUserControl && child->canTakeFocus() && child->tabStop())
            out.push_back(child);
        if (auto* sub = dynamic_cast<Container*>(child))
            collectTabOrder(*sub, out);
        if (isUserControl && out.size() == before && child->tabStop())
            out.push_back(child);
    }
}

}  // namespace

std::vector<Control*> tabOrder(Form& form) {
    std::vector<Control*> order;
    collectTabOrder(form, order);
    return order;
}

Application& Application::instance() {
    // Never destroyed: controls held in static storage may outlive any order of
    // static destruction and still unregister here.
    static Application* instance = new Application;
    return *instance;
}

Application::Application() : m_backend(std::make_unique<HeadlessBackend>()) { m_screenInfo = m_backend->screenInfo(); }

void Application::setBackend(std::unique_ptr<Backend> backend) {
    if (!backend)
        throw FormsError("no backend given");
    std::vector<std::shared_ptr<Control>> loaded;
    for (auto& w : m_forms)
        if (auto f = w.lock())
            loaded.push_back(f);
    for (auto& f : loaded)
        f->unrealize();
    m_backend = std::move(backend);
    m_screenInfo = m_backend->screenInfo();
    for (auto& f : loaded)
        f->realize();
}

HeadlessBackend* Application::headless() { return dynamic_cast<HeadlessBackend*>(m_backend.get()); }

Control* Application::focused() const { return m_focus.lock().get(); }

Form* Application::activeForm() const {
    for (auto it = m_shownOrder.rbegin(); it != m_shownOrder.rend(); ++it)
        if (auto f = it->lock(); f && f->visible())
            return static_cast<Form*>(f.get());
    return nullptr;
}

Control* Application::capture() const {
    if (auto c = m_explicitCapture.lock())
        return c.get();
    return m_buttons ? m_pressTarget.lock().get() : nullptr;
}

void Application::clearFocus() { moveFocus(nullptr); }

std::vector<Form*> Application::forms() const {
    std::vector<Form*> out;
    for (const auto& w : m_forms)
        if (auto f = w.lock())
            out.push_back(static_cast<Form*>(f.get()));
    return out;
}

Form* Application::topModalForm() const {
    for (auto it = m_modalStack.rbegin(); it != m_modalStack.rend(); ++it)
        if (auto f = it->lock(); f && f->visible())
            return static_cast<Form*>(f.get());
    return nullptr;
}

void Application::post(std::function<void()> task) { m_backend->post(std::move(task)); }

void Application::doEvents() {
    m_backend->processEvents();
    // Input on watched descriptors counts among the pending events.
    waitForIo(0);
}

void Application::sendKeys(std::string_view keys) {
    // SendKeys places the keys in the input queue: they arrive after the current
    // event, at whatever control has the focus then.
    auto strokes = parseSendKeys(keys);
    post([strokes = std::move(strokes)] {
        for (const KeyStroke& k : strokes)
            if (Control* target = app().focused())
                input::keyStroke(*target, k.keyCode, k.shift, k.ch);
    });
}

void Application::setToolTip(const Control* control, const std::string& text, Point screenPos) {
    const Control* owner = m_toolTipOwner.lock().get();
    if (text == m_toolTip && (text.empty() || owner == control))
        return;
    m_toolTip = text;
    m_toolTipOwner = control ? control->weak_from_this() : std::weak_ptr<const Control>();
    m_backend->showToolTip(control, text, screenPos);
}

void Application::moveFocus(Control* to) {
    auto old = m_focus.lock();
    if (old.get() == to)
        return;
    std::shared_ptr<Control> next = to ? to->shared_from_this() : nullptr;
    m_focus = next;
    if (next) {
        if (Form* f = next->form())
            f->m_activeControl = next;
        next->changed(Change::Focus);
    }
    if (old) {
        old->onLostFocus();
        old->defaultFocus(false);
    }
    // A LostFocus handler may have moved the focus elsewhere already.
    if (next && m_focus.lock() == next) {
        next->onGotFocus();
        next->defaultFocus(true);
    }
}

void Application::forget(Control&) {
    // Weak references to the control have expired by now; drop the tooltip it showed.
    if (m_toolTipOwner.expired() && !m_toolTip.empty())
        m_toolTip.clear();
    prune(m_forms);
    prune(m_shownOrder);
    prune(m_modalStack);
}

void Application::formLoaded(Form& form) {
    prune(m_forms);
    m_forms.push_back(form.weak_from_this());
}

void Application::formUnloaded(Form& form) {
    std::erase_if(m_forms, [&](const auto& w) { return w.expired() || w.lock().get() == &form; });
}

void Application::formShown(Form& form) {
    std::erase_if(m_shownOrder, [&](const auto& w) { return w.expired() || w.lock().get() == &form; });
    m_shownOrder.push_back(form.weak_from_this());
    form.changed(Change::ZOrder);
    // Activation gives the focus back to the control that had it last, else to the
    // first control in tab order, else to the form itself.
    Control* target = form.activeControl();
    if (!target || target == &form || !target->isShown() || !target->isEnabledInTree() || target->form() != &form) {
        auto order = tabOrder(form);
        target = order.empty() ? static_cast<Control*>(&form) : order.front();
    }
    auto keep = form.shared_from_this();
    moveFocus(target);
    form.onActivate();
}

void Application::formHidden(Form& form) {
    std::erase_if(m_shownOrder, [&](const auto& w) { return w.expired() || w.lock().get() == &form; });
    Control* f = focused();
    if (!f || f->form() != &form)
        return;
    // The focus goes back to the form that was active before, at its last control.
    Form* next = activeForm();
    if (next)
        formShown(*next);
    else
        moveFocus(nullptr);
}

// --- Screen ---------------------------------------------------------------------------

float Screen::twipsPerPixelX() const { return 1440.0f / app().screenInfo().dpiX; }
float Screen::twipsPerPixelY() const { return 1440.0f / app().screenInfo().dpiY; }
int Screen::bitsPerPixel() const { return app().screenInfo().bitsPerPixel; }
float Screen::width() const { return static_cast<float>(app().screenInfo().widthPixels) * twipsPerPixelX(); }
float Screen::height() const { return static_cast<float>(app().screenInfo().heightPixels) * twipsPerPixelY(); }

void Screen::setMousePointer(MousePointer pointer) {
    if (pointer == m_mousePointer)
        return;
    m_mousePointer = pointer;
    // Every window shows the new pointer.
    for (Form* f : app().forms()) {
        std::vector<Control*> stack{f};
        while (!stack.empty()) {
            Control* c = stack.back();
            stack.pop_back();
            if (c->peer())
                c->peer()->changed(Change::Pointer);
            if (auto* sub = dynamic_cast<Container*>(c))
                for (const auto& child : sub->controls())
                    stack.push_back(child.get());
        }
    }
}

Form* Screen::activeForm() const { return app().activeForm(); }
Control* Screen::activeControl() const { return app().focused(); }

}  // namespace kt::forms
