// The error the control framework throws when a caller or a script misuses it.
#pragma once

#include <stdexcept>
#include <string>

namespace kt::forms {

/// Thrown for mistakes a caller can correct: an unknown control or menu item, input
/// aimed at a control the user could not reach, a headless answer that does not fit
/// the box it answers, a modal form left open with nothing queued to close it. The
/// message names the control or box and says what went wrong, so that a failing test
/// or host script can be fixed from the message alone.
class FormsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace kt::forms
