/*
 * Turns pages of UTF-8 lines into the complete bytes of one export file, held in memory; writing
 * them is left to the caller. formatExport picks one builder per format, and each walks the pages
 * in order and passes line text through the escaping its format needs. No state is kept between
 * calls.
 */
#include "exportformats.h"

#include <cstdint>

#include "common/bstr.h"
#include "common/codepage.h"

namespace kt::jocr {

namespace {

std::string text(const std::vector<PageLines>& pages) {
    std::string utf8;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        // The separator goes before every page but the first, so the file does not end in a form
        // feed.
        if (p > 0) utf8 += "\f\r\n";
        for (const std::string& line : pages[p]) utf8 += line + "\r\n";
    }
    return toAcp(utf8);
}

// Quotes inside a quoted field are doubled: a"b becomes "a""b". A field without special characters
// goes out unchanged.
std::string csvField(const std::string& s) {
    if (s.find_first_of("\",\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

std::string csv(const std::vector<PageLines>& pages) {
    std::string out = "\xEF\xBB\xBF页码,行号,文本\r\n";
    for (std::size_t p = 0; p < pages.size(); ++p)
        for (std::size_t l = 0; l < pages[p].size(); ++l)
            out += std::to_string(p + 1) + ',' + std::to_string(l + 1) + ',' + csvField(pages[p][l]) + "\r\n";
    return out;
}

std::string rtfText(const std::string& s) {
    std::string out;
    for (char16_t u : utf8ToUtf16(s)) {
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += static_cast<char>(u);
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u >= 0x20 && u < 0x80) {
            out += static_cast<char>(u);
        } else if (u >= 0x80) {
            // \uN takes a signed 16-bit number, so characters beyond the BMP go as
            // their two surrogates; "?" is what readers without Unicode show.
            out += "\\u" + std::to_string(static_cast<std::int16_t>(u)) + '?';
        }
    }
    return out;
}

std::string rtf(const std::vector<PageLines>& pages, RtfOptions o) {
    // RTF counts font sizes in half points, hence the doubling below: a size of 0 falls back to 12
    // and is written as \fs24.
    const int points = o.fontSize >= 6 && o.fontSize <= 72 ? o.fontSize : 12;
    // Code page 936 and charset 134 tell Word and Writer the text is simplified
    // Chinese; SimSun maps to the system's Chinese font where it is missing.
    std::string out =
        "{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1"
        "{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}"
        "\\paperw11906\\paperh16838\\margl1800\\margr1800\\margt1440\\margb1440\r\n"
        "\\pard\\plain\\f0\\fs" + std::to_string(points * 2) + "\r\n";
    for (std::size_t p = 0; p < pages.size(); ++p) {
        // Pages that run on are still set apart by one empty paragraph.
        if (p > 0) out += o.pageLayout == 0 ? "\\page\r\n" : "\\par\r\n";
        for (const std::string& line : pages[p]) out += rtfText(line) + "\\par\r\n";
    }
    return out + "}\r\n";
}

// Working byte by byte is enough for UTF-8, since the bytes of a multi-byte character are all 0x80
// or above and match none of the cases.
std::string htmlEscaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string html(const std::vector<PageLines>& pages) {
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<title>识别结果</title>\n"
        "</head>\n<body>\n";
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const std::string n = std::to_string(p + 1);
        out += "<section id=\"page-" + n + "\">\n<h2>第 " + n + " 页</h2>\n";
        for (const std::string& line : pages[p]) out += "<p>" + htmlEscaped(line) + "</p>\n";
        out += "</section>\n";
    }
    return out + "</body>\n</html>\n";
}

}  // namespace

std::string formatExport(const std::vector<PageLines>& pages, ExportFormat format, RtfOptions rtfOptions) {
    switch (format) {
        case ExportFormat::Text: return text(pages);
        case ExportFormat::Csv: return csv(pages);
        case ExportFormat::Rtf: return rtf(pages, rtfOptions);
        case ExportFormat::Html: return html(pages);
    }
    // Reached only when a number outside the enumeration was cast to ExportFormat; the result is
    // then empty.
    return {};
}

}  // namespace kt::jocr
