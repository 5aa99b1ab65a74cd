// The About dialog of the signature control.
#pragma once

#include <memory>

namespace kt::forms {
class Control;
class Form;
class Image;
}  // namespace kt::forms

namespace kt::signctl {

/// The control's 32 x 32 icon: a pen stroke on a white card.
std::shared_ptr<const kt::forms::Image> ostrelIcon();

/// Builds the About dialog: caption "About Ostrel Control", the icon, the text
/// "Ostrel Control, Version 1.0" and an OK button (cmdOK, default and cancel) that
/// closes it. The dialog has no close box, as a dialog resource without a system
/// menu command.
std::shared_ptr<kt::forms::Form> makeAboutBox();

/// Shows the About dialog modally, owned by `owner`'s form; returns when it closes.
void showAboutBox(kt::forms::Control* owner);

}  // namespace kt::signctl
