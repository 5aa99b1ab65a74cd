#include "printerchoice.h"

#include <cstdlib>

#include "platform/printer/printer.h"

namespace kt::comdlg {

PrinterChoice availablePrinters() {
    PrinterChoice choice;
    for (const auto& p : kt::printer::printers()) {
        choice.printers.push_back(p.deviceName);
        if (p.isDefault) choice.current = p.deviceName;
    }
    return choice;
}

void makeCurrentPrinter(const std::string& deviceName) {
    try {
        const kt::printer::PrinterInfo p = kt::printer::findPrinter(deviceName);
        // The PDF printer is named by its folder, a queue by its name.
        const std::string setting = p.deviceName == kt::printer::kPdfPrinterName ? p.port : p.deviceName;
        ::setenv("KT_PRINTER", setting.c_str(), 1);
    } catch (const kt::printer::PrintError&) {
    }
}

}  // namespace kt::comdlg
