// The library's message boxes.
#pragma once

#include <string_view>

namespace kt::fileaccess {

/// Shows `text` in a message box with the OK button only and the caption
/// "KtFileAccess", through the control framework's message-box service. The library
/// has no window, so the box has no owner. Fails as that service does (headless:
/// FormsError when no answer is queued).
void showMessage(std::string_view text);

}  // namespace kt::fileaccess
