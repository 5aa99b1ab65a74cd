// What the benchmarks share: a folder of their own in the temporary folder, a test
// document made once, and the reporter that keeps each benchmark's time for the
// ratios printed at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "imaging/documentwriter.h"
#include "imaging/tiffdocument.h"

namespace kt::bench {

/// <temporary folder>/<name>, created.
inline std::filesystem::path benchFolder(const std::string& name) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(dir);
    return dir;
}

/// `file`, written with `pages` pages made by `makePage` unless it already holds that
/// many pages (so that runs after the first skip the making).
inline void ensureDocument(const std::filesystem::path& file, int pages,
                           const std::function<imaging::Image(int)>& makePage) {
    try {
        if (std::filesystem::exists(file) && imaging::TiffDocument::open(file)->pageCount() == pages) return;
    } catch (const imaging::ImagingError&) {
    }
    imaging::DocumentWriter writer;
    for (int i = 0; i < pages; ++i) writer.addImage(makePage(i));
    writer.write(file);
}

/// The console reporter that also keeps the adjusted real time of every run by name.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.iterations > 0) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    /// The time of a benchmark, or 0 when it did not run.
    double time(const std::string& name) const {
        auto it = times.find(name);
        return it == times.end() ? 0 : it->second;
    }
    std::map<std::string, double> times;
};

}  // namespace kt::bench
