// The printers: CUPS queues through libcups, and the PDF printer that writes
// files into a folder.
#include "printer.h"

#include <cups/cups.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

#include "common/paths.h"

namespace kt::printer {

namespace {

constexpr std::string_view kPdfPrefix = "pdf:";

// Folds ASCII letters only; other bytes, such as those of UTF-8 Chinese names, must match exactly.
// The size check comes first because std::equal reads as many bytes of `b` as `a` has.
bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// Read afresh on each call, so a changed variable counts from the next lookup. Unset and empty
// look the same to the callers.
std::string setting() {
    const char* v = std::getenv("KT_PRINTER");
    return v ? std::string(v) : std::string();
}

// A bare "pdf:" names no folder and does not count; the prefix is matched with its case.
bool isPdfPort(std::string_view s) { return s.size() > kPdfPrefix.size() && s.substr(0, kPdfPrefix.size()) == kPdfPrefix; }

PrinterInfo pdfPrinter() {
    const std::string s = setting();
    // If KT_PRINTER names a queue or is unset, the PDF printer still exists and writes to the
    // "printed" folder.
    std::string port = isPdfPort(s) ? s : std::string(kPdfPrefix) + (dataRoot() / "printed").string();
    return {std::string(kPdfPrinterName), "PDF", port, false};
}

std::vector<PrinterInfo> cupsQueues(std::string* cupsDefault) {
    std::vector<PrinterInfo> queues;
    cups_dest_t* dests = nullptr;
    // Without a reachable server this yields no destinations, and the list simply stays empty.
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < n; ++i) {
        const cups_dest_t& d = dests[i];
        if (d.instance) continue;  // instances are option sets of a queue, not printers
        const char* uri = cupsGetOption("device-uri", d.num_options, d.options);
        if (!uri) uri = cupsGetOption("printer-uri-supported", d.num_options, d.options);
        // The strings are copied into the entry, so it outlives cupsFreeDests(). The default is
        // reported through `cupsDefault` alone; isDefault is left for the callers to set.
        queues.push_back({d.name, "CUPS", uri ? uri : "", false});
        if (d.is_default && cupsDefault) *cupsDefault = d.name;
    }
    cupsFreeDests(n, dests);
    return queues;
}

// Turns a job title into one path component ending in ".pdf". " ../a" becomes " .._a" and, with
// leading blanks and dots removed, "_a.pdf".
std::string safeFileName(std::string_view title) {
    std::string name;
    // The bytes are taken as unsigned so that those of UTF-8 characters, 0x80 and up, do not
    // compare as less than 0x20.
    for (unsigned char c : title) name += (c < 0x20 || c == '/' || c == '\\' || c == 0x7F) ? '_' : char(c);
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
    while (!name.empty() && (name.front() == ' ' || name.front() == '.')) name.erase(name.begin());
    if (name.empty()) name = "document";
    if (name.size() > 200) name.resize(200);
    // An extension in any case is kept, as in "Report.PDF". writeIntoFolder() relies on the last
    // four bytes being the extension.
    if (name.size() < 4 || !equalsNoCase(std::string_view(name).substr(name.size() - 4), ".pdf")) name += ".pdf";
    return name;
}

// The error number is a parameter because the clean-up calls before it may change errno.
[[noreturn]] void failFolder(const std::filesystem::path& dir, int err) {
    throw PrintError("无法写入打印文件夹“" + dir.string() + "”：" + std::strerror(err));
}

/// Copies `pdf` into `dir` under a new name made from the title: a temporary
/// file is written and flushed, then linked under the first free name, so a
/// reader never sees half a file and no existing file is replaced.
std::string writeIntoFolder(const std::filesystem::path& dir, const std::filesystem::path& pdf,
                            std::string_view title) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) failFolder(dir, ec.value());
    std::ifstream in(pdf, std::ios::binary);
    if (!in) throw PrintError("打印文件“" + pdf.string() + "”无法读取");
    // Read completely before the temporary file is made, so an unreadable PDF leaves none behind.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // The temporary file must be in the target folder because a hard link cannot cross file
    // systems. mkstemp() replaces the X's in `tmp` itself.
    std::string tmp = (dir / ".ktprint-XXXXXX").string();
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) failFolder(dir, errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes, so `done` advances by what was accepted; an
        // interrupted call is repeated.
        const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            failFolder(dir, err);
        }
        done += static_cast<std::size_t>(w);
    }
    // mkstemp() creates the file for its owner only, so it is opened to other readers here.
    // Flushing before the link means the final name never appears ahead of the contents.
    if (::fsync(fd) != 0 || ::fchmod(fd, 0644) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        failFolder(dir, err);
    }
    ::close(fd);

    const std::string base = safeFileName(title);
    const std::string stem = base.substr(0, base.size() - 4);
    for (int i = 1; i < 10000; ++i) {
        const std::filesystem::path target = dir / (i == 1 ? base : stem + " (" + std::to_string(i) + ").pdf");
        // link() fails when the name exists, so testing and claiming a name are one step and two
        // jobs at once cannot get the same one. The names tried are "a.pdf", "a (2).pdf" and so on
        // up to "a (9999).pdf".
        if (::link(tmp.c_str(), target.c_str()) == 0) {
            ::unlink(tmp.c_str());
            return target.string();
        }
        // Only a taken name leads to the next number; any other error would recur for every name.
        if (errno != EEXIST) {
            const int err = errno;
            ::unlink(tmp.c_str());
            failFolder(dir, err);
        }
    }
    ::unlink(tmp.c_str());
    failFolder(dir, EEXIST);
}

}  // namespace

std::vector<PrinterInfo> printers() {
    std::string cupsDefault;
    std::vector<PrinterInfo> list = cupsQueues(&cupsDefault);
    // The PDF printer must stay last: the fallback below marks list.back().
    list.push_back(pdfPrinter());
    const PrinterInfo def = defaultPrinter();
    // Stops after the first match, so a queue that shares the PDF printer's name cannot lead to
    // two defaults.
    bool marked = false;
    for (PrinterInfo& p : list)
        if (!marked && equalsNoCase(p.deviceName, def.deviceName)) p.isDefault = marked = true;
    // Reached when the default is a queue that the list does not hold, for example an unknown name
    // in KT_PRINTER.
    if (!marked) list.back().isDefault = true;
    return list;
}

PrinterInfo defaultPrinter() {
    const std::string s = setting();
    if (isPdfPort(s)) {
        PrinterInfo p = pdfPrinter();
        p.isDefault = true;
        return p;
    }
    std::string cupsDefault;
    const std::vector<PrinterInfo> queues = cupsQueues(&cupsDefault);
    // A queue named in KT_PRINTER wins over the default set in CUPS.
    const std::string wanted = !s.empty() ? s : cupsDefault;
    if (!wanted.empty()) {
        for (const PrinterInfo& q : queues)
            if (equalsNoCase(q.deviceName, wanted)) {
                PrinterInfo p = q;
                p.isDefault = true;
                return p;
            }
        if (!s.empty()) return {s, "CUPS", "", true};  // a queue CUPS does not list (yet): printing says so
    }
    // Reached only when KT_PRINTER is unset or empty and CUPS reports no default queue.
    PrinterInfo p = pdfPrinter();
    p.isDefault = true;
    return p;
}

PrinterInfo findPrinter(std::string_view deviceName) {
    if (deviceName.empty()) return defaultPrinter();
    for (const PrinterInfo& p : printers())
        if (equalsNoCase(p.deviceName, deviceName)) return p;
    throw PrintError("打印机“" + std::string(deviceName) + "”不存在");
}

std::string printPdf(const PrinterInfo& printer, const std::filesystem::path& pdf, std::string_view title,
                     int copies) {
    // The driver is tested too, so a CUPS queue whose device URI happens to start with "pdf:"
    // still goes to CUPS. `copies` has no effect on this path: one file is written.
    if (isPdfPort(printer.port) && printer.driverName == "PDF")
        return writeIntoFolder(printer.port.substr(kPdfPrefix.size()), pdf, title);
    cups_option_t* options = nullptr;
    int count = 0;
    // cupsAddOption() may move the array and returns its new length, so both are carried from call
    // to call. Zero or negative copies become 1.
    count = cupsAddOption("copies", std::to_string(std::max(1, copies)).c_str(), count, &options);
    count = cupsAddOption("document-format", "application/pdf", count, &options);
    // A string_view need not end in a null byte, which the C call requires.
    const std::string t(title.empty() ? std::string_view("document") : title);
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, printer.deviceName.c_str(), pdf.c_str(), t.c_str(), count, options);
    // Freed before the result is checked, so the throw below does not leak the options.
    cupsFreeOptions(count, options);
    // CUPS job ids start at 1; 0 means the job was not accepted.
    if (job <= 0) {
        const char* why = cupsLastErrorString();
        throw PrintError("打印机“" + printer.deviceName + "”不接受打印作业" + (why ? std::string("：") + why : ""));
    }
    return std::to_string(job);
}

}  // namespace kt::printer
