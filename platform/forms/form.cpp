// Form: frame properties, load, show (modeless and modal), hide and unload.
#include "form.h"

#include "application.h"
#include "error.h"

namespace kt::forms {

// Carries a top-level window through its life: load raises Load once per loading, show loads first
// and may block in the backend's modal loop, and unload asks the handlers before it hides the form
// and drops its window. The flags for loaded, shown once and modal depth tie these steps together,
// and the application is told of each transition. Handlers can re-enter at most steps, so the code
// tests its state again after raising events. Forms have to be held by a shared_ptr, because show
// and unload call shared_from_this.
std::shared_ptr<Form> Form::create(std::string name) { return std::shared_ptr<Form>(new Form(std::move(name))); }

Form::Form(std::string name) : Container(ControlKind::Form, std::move(name), -1, ScaleMode::Twips) {
    // A form is hidden until it is shown; its default client area is 4800 × 3600.
    Control::setVisible(false);
    setBoundsTwips({0, 0, 4800, 3600});
}

Form::~Form() {
    unrealize();
}

void Form::setCaption(std::string caption) {
    if (caption == m_caption)
        return;
    m_caption = std::move(caption);
    changed(Change::Text);
}

void Form::setBorderStyle(BorderStyle style) {
    m_borderStyle = style;
    changed(Change::Appearance);
}

void Form::setControlBox(bool value) {
    m_controlBox = value;
    changed(Change::Appearance);
}

void Form::setMinButton(bool value) {
    m_minButton = value;
    changed(Change::Appearance);
}

void Form::setMaxButton(bool value) {
    m_maxButton = value;
    changed(Change::Appearance);
}

void Form::load() {
    if (m_loaded)
        return;
    // Set before Load is raised, so a handler that calls load or show does not raise Load a second
    // time.
    m_loaded = true;
    app().formLoaded(*this);
    realize();
    onLoad();
}

void Form::show(ShowMode mode, Control* owner) {
    auto self = shared_from_this();
    if (mode == ShowMode::Modal && visible())
        throw FormsError("form \"" + path() + "\" is already shown; it cannot be shown modally");
    load();
    if (!m_loaded)
        return;  // its Load handler unloaded it
    if (owner) {
        if (owner == this)
            throw FormsError("form \"" + path() + "\" cannot own itself");
        m_owner = owner->weak_from_this();
        changed(Change::Appearance);
    }
    // A modal form is marked modal before it appears, so that its window opens modal.
    const bool modal = mode == ShowMode::Modal;
    if (modal) {
        ++m_modalDepth;
        app().m_modalStack.push_back(self);
    }
    // Undoes the modal marking on both the normal and the throwing path; otherwise isModal would
    // stay true after a failed modal loop.
    auto leave = [&] {
        if (!modal)
            return;
        --m_modalDepth;
        std::erase_if(app().m_modalStack, [this](const auto& w) { return w.expired() || w.lock().get() == this; });
    };
    try {
        const bool first = !m_shownOnce;
        m_shownOnce = true;
        if (!visible()) {
            Control::setVisible(true);
            // Only the first appearance after a load raises Resize here; unload clears
            // m_shownOnce, so a reloaded form raises it again.
            if (first) {
                onResize();
                defaultResize();
            }
        }
        app().formShown(*this);
        // A handler may already have hidden the form, and then there is nothing to wait for.
        if (modal && visible())
            app().backend().runModal(*this);
    } catch (...) {
        leave();
        throw;
    }
    leave();
}

void Form::hide() {
    if (!visible())
        return;
    Control::setVisible(false);
    app().formHidden(*this);
    if (m_modalDepth > 0)
        app().backend().endModal(*this);
}

bool Form::unload(UnloadMode mode) {
    if (!m_loaded)
        return true;
    auto self = shared_from_this();
    // Owned forms go first, and one refusal keeps this form loaded; those already unloaded by then
    // stay unloaded.
    for (Form* other : app().forms())
        if (other != this && other->owner() == this && !other->unload(UnloadMode::FormOwner))
            return false;
    bool cancel = false;
    onQueryUnload(cancel, mode);
    if (cancel)
        return false;
    cancel = false;
    onUnload(cancel);
    if (cancel)
        return false;
    hide();
    m_loaded = false;
    m_shownOnce = false;
    unrealize();
    app().formUnloaded(*this);
    return true;
}

bool Form::closeByUser() {
    if (!m_controlBox)
        throw FormsError("form \"" + path() + "\" has no close box");
    return unload(UnloadMode::FormControlMenu);
}

Form* Form::owner() const {
    auto o = m_owner.lock();
    // The owner may have been given as any control, so it is resolved to its form; null once it is
    // destroyed.
    return o ? o->form() : nullptr;
}

Control* Form::activeControl() const { return m_activeControl.lock().get(); }

bool Form::canTakeFocus() const { return true; }

void Form::setVisible(bool visible) {
    if (visible)
        show(ShowMode::Modeless);
    else
        hide();
}

}  // namespace kt::forms
