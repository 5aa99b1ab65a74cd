#include "exportformats.h"

#include <cstdint>

#include "common/codepage.h"

namespace kt::jocr {

namespace {

std::string text(const std::vector<PageLines>& pages) {
    std::string utf8;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        if (p > 0) utf8 += "\f\r\n";
        for (const std::string& line : pages[p]) utf8 += line + "\r\n";
    }
    return toAcp(utf8);
}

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

// Decodes UTF-8 into code points; a malformed byte stands for itself.
std::vector<std::uint32_t> codePoints(const std::string& s) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const int n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (n > 0 && i + static_cast<std::size_t>(n) >= s.size()) { out.push_back(c); ++i; continue; }
        std::uint32_t cp = n == 3 ? c & 0x07 : n == 2 ? c & 0x0F : n == 1 ? c & 0x1F : c;
        for (int k = 1; k <= n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
        out.push_back(cp);
        i += static_cast<std::size_t>(n) + 1;
    }
    return out;
}

void rtfUnit(std::string& out, std::uint32_t u16) {
    // \uN takes a signed 16-bit number; "?" is what readers without Unicode show.
    out += "\\u" + std::to_string(static_cast<std::int16_t>(static_cast<std::uint16_t>(u16))) + '?';
}

std::string rtfText(const std::string& s) {
    std::string out;
    for (std::uint32_t cp : codePoints(s)) {
        if (cp == '\\' || cp == '{' || cp == '}') { out += '\\'; out += static_cast<char>(cp); }
        else if (cp == '\t') out += "\\tab ";
        else if (cp >= 0x20 && cp < 0x80) out += static_cast<char>(cp);
        else if (cp < 0x20) continue;
        else if (cp < 0x10000) rtfUnit(out, cp);
        else {
            cp -= 0x10000;
            rtfUnit(out, 0xD800 + (cp >> 10));
            rtfUnit(out, 0xDC00 + (cp & 0x3FF));
        }
    }
    return out;
}

std::string rtf(const std::vector<PageLines>& pages, RtfOptions o) {
    const int points = o.fontSize >= 6 && o.fontSize <= 72 ? o.fontSize : 12;
    // Code page 936 and charset 134 tell Word and Writer the text is simplified
    // Chinese; SimSun maps to the system's Chinese font where it is missing.
    std::string out =
        "{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1"
        "{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}"
        "\\paperw11906\\paperh16838\\margl1800\\margr1800\\margt1440\\margb1440\r\n"
        "\\pard\\plain\\f0\\fs" + std::to_string(points * 2) + "\r\n";
    for (std::size_t p = 0; p < pages.size(); ++p) {
        if (p > 0) out += o.pageLayout == 0 ? "\\page\r\n" : "\\par\r\n";
        for (const std::string& line : pages[p]) out += rtfText(line) + "\\par\r\n";
    }
    return out + "}\r\n";
}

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
    return {};
}

}  // namespace kt::jocr
