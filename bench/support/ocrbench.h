// What the recognition benchmarks share: the 20 pages of text with their true text
// (page-01.tif, page-01.txt, ...), the tesseract command's reading of them as the
// reference, and the note on the engine and the error rates.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "common/fileio.h"
#include "errorrate.h"
#include "fixtures.h"

namespace kt::bench {

/// "page-07" followed by `ext`, the name of page `i` of the 20.
inline std::string ocrPageName(int i, const char* ext) {
    char name[32];
    std::snprintf(name, sizeof name, "page-%02d%s", i, ext);
    return name;
}

/// The mean character error rate of the tesseract command at `tesseract` (with its
/// default threads: no thread limit of ours) reading `pages` pages of `dir` in
/// `languages`, against their true text.
inline double commandErrorRate(const std::string& tesseract, const std::filesystem::path& dir, int pages,
                               const std::string& languages) {
    double rates = 0;
    for (int i = 1; i <= pages; ++i) {
        const std::filesystem::path tif = dir / ocrPageName(i, ".tif");
        const std::string text = imaging::test::runCommand("env -u OMP_THREAD_LIMIT " + tesseract + " '" + tif.string() +
                                                           "' - -l " + languages + " 2>/dev/null");
        rates += jocr::characterErrorRate(readWholeFile(dir / ocrPageName(i, ".txt")), text);
    }
    return rates / pages;
}

/// The note of the recognition benchmarks: the cores, the engine's languages and
/// workers and, once both were measured, the mean character error rate of the 20
/// pages by `ours` (named `oursName`) and by the tesseract command.
inline std::string recognitionNote(const std::string& languages, unsigned workers, const char* oursName, double ours,
                                   double command) {
    std::string note = "cores: " + std::to_string(std::thread::hardware_concurrency()) + "; component: languages " +
                       languages + ", " + std::to_string(workers) + " workers";
    if (ours >= 0 && command >= 0) {
        char line[200];
        std::snprintf(line, sizeof line,
                      "\ncharacter error rate, mean of the 20 pages: %s %.2f %%, command %.2f %%, difference "
                      "%+.2f points (aim: <= +0.5)",
                      oursName, 100 * ours, 100 * command, 100 * (ours - command));
        note += line;
    }
    return note;
}

}  // namespace kt::bench
