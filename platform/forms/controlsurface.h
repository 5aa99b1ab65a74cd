// ControlSurface: how a host reaches the surface of a control it created.
#pragma once

#include <memory>

namespace kt::forms {

class UserControl;

/// Implemented by every deliverable control class beside kt::Dispatch. A host that
/// created a control by ProgID finds its surface with
/// dynamic_cast<kt::forms::ControlSurface*>(dispatch) and places it in its form.
class ControlSurface {
public:
    virtual ~ControlSurface() = default;
    /// The control's user-control surface; the same object for the control's life.
    virtual std::shared_ptr<UserControl> userControl() = 0;
};

}  // namespace kt::forms
