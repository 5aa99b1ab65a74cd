// The printers the printer dialog offers, and making the one chosen current.
#pragma once

#include <string>
#include <vector>

namespace kt::comdlg {

/// Device names of every printer of the printer stand-in, in its order, and the
/// current one.
struct PrinterChoice {
    std::vector<std::string> printers;
    std::string current;
};
PrinterChoice availablePrinters();

/// Makes `deviceName` the current printer of the process (KT_PRINTER: the queue
/// name, or "pdf:DIR" for the PDF printer). Unknown names change nothing.
void makeCurrentPrinter(const std::string& deviceName);

}  // namespace kt::comdlg
