// Builds without the printer stand-in: the dialog offers the printers its backend
// knows itself, and the choice changes no setting.
#include "printerchoice.h"

namespace kt::comdlg {

PrinterChoice availablePrinters() { return {}; }

void makeCurrentPrinter(const std::string&) {}

}  // namespace kt::comdlg
