// ControlSurface: how a host reaches the surface of a control it created.
#pragma once

#include <memory>

#include "usercontrol.h"

namespace kt::forms {

/// Implemented by every deliverable control class beside kt::Dispatch. A host that
/// created a control by ProgID finds its surface with
/// dynamic_cast<kt::forms::ControlSurface*>(dispatch) and places it in its form.
class ControlSurface {
public:
    virtual ~ControlSurface() = default;
    /// The control's user-control surface; the same object for the control's life.
    virtual std::shared_ptr<UserControl> userControl() = 0;
    /// Where a host puts the controls it places on this control, in this control's
    /// coordinates: the surface itself, or for a control with pages (a tab control)
    /// the page shown now.
    virtual Container& childContainer() { return *userControl(); }
};

}  // namespace kt::forms
