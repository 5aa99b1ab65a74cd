// The four formats the recognised text of a job is exported in.
#pragma once

#include <string>
#include <vector>

namespace kt::jocr {

enum class ExportFormat { Text = 0, Csv = 1, Rtf = 2, Html = 3 };

/// The text lines of one page, UTF-8.
using PageLines = std::vector<std::string>;

/// Options of the rich-text format (members 15 and 16 of the control).
struct RtfOptions {
    int fontSize = 0;     ///< points; 0 or out of 6 … 72 takes 12
    int pageLayout = 0;   ///< 0: every page starts on a new sheet; else pages run on
};

/// The bytes of the export file of `pages`:
/// - Text: the pages' lines with CR LF in the ANSI code page, like the system's
///   other text files; pages are separated by a form feed line.
/// - Csv: RFC 4180 in UTF-8 with a byte order mark (so spreadsheets know the
///   charset), header "页码,行号,文本", one row per line with its page and line
///   number (both 1-based), CR LF row ends, fields quoted when they hold a quote,
///   comma or line break.
/// - Rtf: an RTF 1.x document, every character beyond ASCII as \uN? (surrogate
///   pairs beyond the BMP), one paragraph per line.
/// - Html: an HTML5 document in UTF-8, one section per page headed "第 N 页", one
///   paragraph per line, text escaped.
std::string formatExport(const std::vector<PageLines>& pages, ExportFormat format, RtfOptions rtf = {});

}  // namespace kt::jocr
