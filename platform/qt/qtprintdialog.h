// The printer dialog over the printers the caller lists (CUPS queues and the PDF
// printer of the printer stand-in), in the system's Chinese.
#pragma once

#include <optional>

#include "platform/forms/dialogs.h"

class QWidget;

namespace kt::qt {

/// Shows the printer dialog for request.printers (proposing request.printer) with
/// copies and the print range the flags allow; nothing when cancelled.
std::optional<forms::PrintDialogResult> runPrinterDialog(QWidget* owner, const forms::PrintDialogRequest& request);

}  // namespace kt::qt
