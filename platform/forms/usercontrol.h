// The surface a deliverable draws on and places its child components in.
#pragma once

#include <memory>
#include <string>

#include "container.h"

namespace kt::forms {

/// A deliverable's own control: a container with its own naming scope and menus,
/// placed by a host in a form (Container::adopt) at the host's coordinates. The scan
/// controls measure in twips; the signature control sets ScaleMode::Pixels and works
/// in pixels of its window. It raises Paint (drawn off-screen), Resize, the mouse and
/// key events, and GotFocus/LostFocus; its library name titles its message boxes.
class UserControl : public Container {
public:
    static std::shared_ptr<UserControl> create(std::string name, ScaleMode mode = ScaleMode::Twips);
    bool canTakeFocus() const override { return true; }

protected:
    UserControl(std::string name, int index, ScaleMode mode = ScaleMode::Twips);
    friend class Container;
};

}  // namespace kt::forms
