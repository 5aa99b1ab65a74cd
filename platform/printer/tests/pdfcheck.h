// Test support: what poppler's pdfinfo and pdfimages say about a PDF file.
#pragma once

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"

namespace kt::printer::test {

/// pdfinfo's text for `pdf` (with extra arguments such as "-f 1 -l 3"); the
/// exit status in `status`.
inline std::string pdfInfo(const std::filesystem::path& pdf, const std::string& options = {}, int* status = nullptr) {
    return imaging::test::runCommand(std::string(KT_PDFINFO) + " " + options + " " + imaging::test::quoted(pdf),
                                     status);
}

/// Whether pdfinfo's text has a line matching `pattern`, blanks matching any run of blanks.
inline bool hasLine(const std::string& text, const std::string& pattern) {
    return std::regex_search(text, std::regex(std::regex_replace(pattern, std::regex(" +"), "\\s+")));
}

/// The rows of pdfimages -list, split into words: page, num, type, width, height,
/// color, comp, bpc, enc, ... One row per image.
inline std::vector<std::vector<std::string>> imageList(const std::filesystem::path& pdf) {
    const std::string out =
        imaging::test::runCommand(std::string(KT_PDFIMAGES) + " -list " + imaging::test::quoted(pdf));
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(out);
    std::string line;
    for (int n = 0; std::getline(lines, line); ++n) {
        if (n < 2) continue;  // the heading and its rule
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string w; words >> w;) row.push_back(w);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace kt::printer::test
