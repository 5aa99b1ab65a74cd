// A site: the place a platform component's view occupies on a container.
#pragma once

#include <optional>

#include <string>
#include <string_view>

#include "control.h"

namespace kt::forms {

class Site;

/// Implemented by a platform component (page view, thumbnail strip, toolbar, grid,
/// signature surface) to appear in a Site. The view paints itself and handles its
/// input; the site gives it geometry, visibility and focus. Each handler runs after
/// the site's own events (the container sees input first, as a window hook would).
/// A view detaches itself from its site when it is destroyed, and the site detaches
/// itself from the view when the site goes first.
class SiteView {
public:
    SiteView() = default;
    SiteView(const SiteView&) = delete;
    SiteView& operator=(const SiteView&) = delete;
    virtual ~SiteView();

    Site* site() const { return m_site; }

    /// Paints the whole view on an image of the site's size in pixels.
    virtual void paint(Painter&) {}
    virtual void mouseDown(const MouseEvent&) {}
    virtual void mouseMove(const MouseEvent&) {}
    virtual void mouseUp(const MouseEvent&) {}
    virtual void click() {}
    virtual void dblClick() {}
    virtual void mouseWheel(const MouseWheelEvent&) {}
    virtual void keyDown(KeyEvent&) {}
    virtual void keyPress(int&) {}
    virtual void keyUp(KeyEvent&) {}
    virtual void focusChanged(bool /*gained*/) {}
    virtual void resized() {}
    /// A name a backend may use to give this view a native face of its own; empty for
    /// the generic painted view.
    virtual std::string_view viewType() const { return {}; }
    /// Where a named part of the view lies (a toolbar's tool by its key), in pixels
    /// of the site, for input simulation; empty for a name the view does not know.
    virtual std::optional<Rect> partRect(std::string_view /*name*/) const { return std::nullopt; }

private:
    friend class Site;
    Site* m_site = nullptr;
};

/// A control that hosts a component's view. Its events are the container's view of
/// the component (GotFocus, LostFocus, the wheel before the view sees it); painting
/// and input then go to the view.
class Site : public Control {
public:
    ~Site() override;

    SiteView* view() const { return m_view; }
    /// Attaches `view` (nullptr detaches); a view sits in one site at a time.
    void setView(SiteView* view);

    bool canTakeFocus() const override { return true; }
    void paintContent(Painter& painter) override;

protected:
    Site(std::string name, int index);
    friend class Container;
    bool raisesResize() const override { return true; }
    void defaultMouseDown(const MouseEvent& e) override;
    void defaultMouseMove(const MouseEvent& e) override;
    void defaultMouseUp(const MouseEvent& e) override;
    void defaultClick() override;
    void defaultDblClick() override;
    void defaultMouseWheel(const MouseWheelEvent& e) override;
    void defaultKeyDown(KeyEvent& e) override;
    void defaultKeyPress(int& ascii) override;
    void defaultKeyUp(KeyEvent& e) override;
    void defaultFocus(bool gained) override;
    void defaultResize() override;

private:
    friend class SiteView;
    SiteView* m_view = nullptr;
};

}  // namespace kt::forms
