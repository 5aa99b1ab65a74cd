// Printers as the components see them: the CUPS queues of the machine and the PDF
// printer of KT_PRINTER. The page view prints through it, the common dialog's printer
// dialog lists and chooses from it, and later the office frame prints through it.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kt::printer {

/// One printer as a Windows host names it: a device name (what a page shows and what
/// callers hand back to print on), a driver name and a port. For a CUPS queue the
/// device name is the queue name, the driver "CUPS" and the port the queue's device
/// URI; for the PDF printer the device name is kPdfPrinterName, the driver "PDF" and
/// the port "pdf:DIR" (the folder the PDF files go to).
struct PrinterInfo {
    std::string deviceName;
    std::string driverName;
    std::string port;
    bool isDefault = false;
};

inline constexpr std::string_view kPdfPrinterName = "Kt PDF";

/// The printer could not be found or the job could not be handed over. what() is a
/// Chinese description fit for a message box ("打印机 … 不存在", …).
class PrintError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Every printer the user may choose, in the order a printer dialog lists them: the
/// CUPS queues (when a CUPS server answers), then the PDF printer. Exactly one entry
/// has isDefault set: the one defaultPrinter() returns. Never throws; with no CUPS
/// server the list holds the PDF printer alone.
std::vector<PrinterInfo> printers();

/// The printer used when the caller names none: KT_PRINTER when it is set (a queue
/// name, or "pdf:DIR"), else the CUPS default queue, else the PDF printer writing to
/// $KT_ROOT/printed.
PrinterInfo defaultPrinter();

/// The printer whose device name is `deviceName` (compared without regard to ASCII
/// case, as Windows does), or, for an empty name, defaultPrinter(). Throws PrintError
/// when no such printer exists.
PrinterInfo findPrinter(std::string_view deviceName);

/// Hands a finished PDF file to `printer`: submits it to the CUPS queue (`copies`
/// copies, job title `title`), or, for the PDF printer, writes it atomically into the
/// port's folder under a name made from `title` that does not exist yet there. Returns
/// the CUPS job id as text, or the path of the file written. The PDF given is not
/// removed. Throws PrintError when the queue refuses the job or the folder cannot be
/// written.
std::string printPdf(const PrinterInfo& printer, const std::filesystem::path& pdf,
                     std::string_view title, int copies = 1);

}  // namespace kt::printer
