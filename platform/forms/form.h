// A top-level window: loading, showing modeless or modal, hiding and unloading.
#pragma once

#include <memory>
#include <string>

#include "container.h"

namespace kt::forms {

enum class ShowMode { Modeless = 0, Modal = 1 };

/// Window frames by their BorderStyle number.
enum class BorderStyle {
    None = 0,
    FixedSingle = 1,
    Sizable = 2,
    FixedDialog = 3,
    FixedToolWindow = 4,
    SizableToolWindow = 5,
};

/// A form. Its left and top are screen positions and its width and height the size
/// of its client area, all in twips; children are measured in its scale mode.
///
/// Life cycle: created unloaded → load() raises Load (show() loads first) → shown and
/// hidden any number of times → unload() raises QueryUnload(cancel, mode) and
/// Unload(cancel) and, unless a handler cancels, hides the form and destroys its
/// window. The model objects and their values survive an unload; the next show loads
/// again. Applications keep a form alive by holding its shared_ptr.
///
/// A modal show returns once the form is hidden or unloaded. Input simulation refuses
/// input to other forms while a modal form is open, as the system does.
class Form : public Container {
public:
    /// A new, unloaded form named `name` (its scale mode is twips).
    static std::shared_ptr<Form> create(std::string name);
    ~Form() override;

    const std::string& caption() const { return m_caption; }
    void setCaption(std::string caption);
    BorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(BorderStyle style);
    /// Whether the frame has a close box and system menu.
    bool controlBox() const { return m_controlBox; }
    void setControlBox(bool value);
    bool minButton() const { return m_minButton; }
    void setMinButton(bool value);
    bool maxButton() const { return m_maxButton; }
    void setMaxButton(bool value);
    /// Keys reach the form's key events before the focused control's.
    bool keyPreview() const { return m_keyPreview; }
    void setKeyPreview(bool value) { m_keyPreview = value; }

    bool isLoaded() const { return m_loaded; }
    /// Raises Load when the form is not loaded yet and creates its window.
    void load();
    /// Loads, shows and activates the form, owned by `owner`'s form (stays above it).
    /// Modal: returns when the form is hidden or unloaded; throws FormsError when the
    /// form is shown already (a form shown modeless cannot become modal) and whatever
    /// the backend throws when the form cannot be closed (headless: nothing queued).
    void show(ShowMode mode = ShowMode::Modeless, Control* owner = nullptr);
    /// Hides the form without unloading it; a modal show returns.
    void hide();
    /// Unloads unless QueryUnload or Unload cancels; forms it owns are unloaded first
    /// with UnloadMode::FormOwner. Returns whether the form is unloaded.
    bool unload(UnloadMode mode = UnloadMode::FormCode);
    /// What the close box does: unload with UnloadMode::FormControlMenu. Throws
    /// FormsError when the form has no close box (controlBox false).
    bool closeByUser();

    bool isModal() const { return m_modalDepth > 0; }
    Form* owner() const;
    /// The control that has (or last had) the focus on this form.
    Control* activeControl() const;

    bool canTakeFocus() const override;
    /// true shows the form modeless, false hides it.
    void setVisible(bool visible) override;

    Event<> onLoad;
    Event<bool&, UnloadMode> onQueryUnload;  // set cancel to keep the form loaded
    Event<bool&> onUnload;
    Event<> onActivate;

protected:
    explicit Form(std::string name);
    void defaultResize() override {}

private:
    friend class Application;
    friend class Control;

    std::string m_caption;
    BorderStyle m_borderStyle = BorderStyle::Sizable;
    bool m_controlBox = true;
    bool m_minButton = true;
    bool m_maxButton = true;
    bool m_keyPreview = false;
    bool m_loaded = false;
    bool m_shownOnce = false;
    int m_modalDepth = 0;
    std::weak_ptr<Control> m_owner;
    std::weak_ptr<Control> m_activeControl;
};

}  // namespace kt::forms
