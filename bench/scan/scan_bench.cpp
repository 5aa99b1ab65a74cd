// The scan component measured beside its references, in one run:
//
//   10 A4 sheets from the SANE test backend's feeder into a new G4 document
//       vs scanimage --batch of the same sheets followed by tiffcp -c g4 joining them
//   one sheet appended to a 100-page document (the 100 pages copied raw)
//       vs the same sheet scanned into a new document alone
//   the same pair with the test backend paced like a fast document scanner
//       (5 ms after every buffer it hands over, about 0.1 s a sheet)
//
// The test backend makes a sheet in a few milliseconds, so the first pair
// compares the raw copy of 100 pages with almost nothing; the paced pair shows
// what it adds to a scan that takes the time paper takes.
//
// Sheets are 300 dpi black and white, the test backend's grid picture over its
// whole bed (200 x 200 mm, A4 clipped to what it scans). The data root is a
// folder of its own in the temporary folder, made with the 100-page document
// before the first benchmark and removed after the last.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "benchmain.h"
#include "imaging/documentwriter.h"
#include "imaging/tiffdocument.h"
#include "imgscan.h"
#include "scandevice.h"

namespace fs = std::filesystem;
using namespace kt;
using namespace kt::scan;

namespace {

const fs::path& workDir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("kt-bench-scan-" + std::to_string(::getpid()));
        fs::create_directories(d / "root");
        ::setenv("KT_ROOT", (d / "root").c_str(), 1);
        ::setenv("KT_SANE_OPTIONS", "test-picture=Grid", 1);
        // The component writes its SANE configuration on first use; scanimage then
        // finds the test backend through the same SANE_CONFIG_DIR.
        openDevice("test:0");
        return d;
    }();
    return dir;
}

void put(ImgScan& s, DispId id, Variant v) {
    Variant args[1] = {std::move(v)};
    s.invoke(id, InvokeKind::PropertyPut, args);
}

/// Scans `sheets` sheets into `target` with mode `mode`; false on failure.
bool componentScan(ImgScan& s, const fs::path& target, int sheets, int mode) {
    put(s, ImgScan::kScanner, Variant(std::string("test:0")));
    put(s, ImgScan::kImage, Variant(target.string()));
    put(s, ImgScan::kPageOption, Variant(std::int32_t(mode)));
    put(s, ImgScan::kPage, Variant(std::int32_t(1)));
    put(s, ImgScan::kMultiPage, Variant(sheets > 1));
    put(s, ImgScan::kMaxSheets, Variant(std::int32_t(sheets)));
    s.invoke(ImgScan::kStartScan, InvokeKind::Method, {});
    return s.invoke(ImgScan::kStatusCode, InvokeKind::PropertyGet, {}).i2() == 0;
}

int run(const std::string& command) {
    const int status = std::system(command.c_str());
    if (status != 0) std::fprintf(stderr, "failed (%d): %s\n", status, command.c_str());
    return status;
}

void BM_Scan10_Component(benchmark::State& state) {
    Ref<ImgScan> s(new ImgScan);
    const fs::path target = workDir() / "ten.tif";
    for (auto _ : state) {
        fs::remove(target);
        if (!componentScan(*s, target, 10, 2)) state.SkipWithError("scan failed");
    }
    if (imaging::TiffDocument::open(target)->pageCount() != 10) state.SkipWithError("not 10 pages");
}

void BM_Scan10_ScanimageTiffcp(benchmark::State& state) {
    const fs::path dir = workDir() / "batch";
    const fs::path target = workDir() / "ten-tiffcp.tif";
    const std::string scanimage = std::string(KT_SCANIMAGE) +
                                  " -d test:0 --source 'Automatic Document Feeder' --mode Gray --depth 1"
                                  " --resolution 300 -l 0 -t 0 -x 200 -y 200 --test-picture Grid --format=tiff"
                                  " --batch-count=10 --batch=" + (dir / "p%02d.tif").string() + " >/dev/null 2>&1";
    const std::string tiffcp = std::string(KT_TIFFCP) + " -c g4 " + (dir / "p*.tif").string() + " " + target.string();
    for (auto _ : state) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::remove(target);
        if (run(scanimage + " && " + tiffcp) != 0) state.SkipWithError("scanimage or tiffcp failed");
    }
}

void syncFile(const fs::path& p) {
    const int fd = ::open(p.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

/// 100 pages of the sample sheets, copied raw, made once.
const fs::path& hundredPages() {
    static const fs::path path = [] {
        fs::path p = workDir() / "hundred.tif";
        imaging::DocumentWriter w;
        std::shared_ptr<const imaging::TiffDocument> sheets[3] = {
            imaging::TiffDocument::open(fs::path(KT_SCAN_SHEETS) / "sheet-01.tif"),
            imaging::TiffDocument::open(fs::path(KT_SCAN_SHEETS) / "sheet-02.tif"),
            imaging::TiffDocument::open(fs::path(KT_SCAN_SHEETS) / "sheet-03.tif")};
        for (int i = 0; i < 100; ++i) w.addPages(sheets[i % 3], 0, 1);
        w.write(p);
        return p;
    }();
    return path;
}

void BM_Append1To100_Component(benchmark::State& state) {
    Ref<ImgScan> s(new ImgScan);
    const fs::path target = workDir() / "append.tif";
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(hundredPages(), target, fs::copy_options::overwrite_existing);
        syncFile(target);  // the copy's own write-back is not the scan's
        state.ResumeTiming();
        if (!componentScan(*s, target, 1, 2)) state.SkipWithError("scan failed");
    }
    if (imaging::TiffDocument::open(target)->pageCount() != 101) state.SkipWithError("not 101 pages");
}

/// The test backend paced like a scanner for the length of a benchmark.
struct Paced {
    Paced() { ::setenv("KT_SANE_OPTIONS", "test-picture=Grid;read-delay=yes;read-delay-duration=5000", 1); }
    ~Paced() { ::setenv("KT_SANE_OPTIONS", "test-picture=Grid", 1); }
};

void BM_Append1To100_Paced(benchmark::State& state) {
    Paced paced;
    BM_Append1To100_Component(state);
}

void BM_Scan1_Component(benchmark::State& state);

void BM_Scan1_Paced(benchmark::State& state) {
    Paced paced;
    BM_Scan1_Component(state);
}

void BM_Scan1_Component(benchmark::State& state) {
    Ref<ImgScan> s(new ImgScan);
    const fs::path target = workDir() / "one.tif";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(target);
        state.ResumeTiming();
        if (!componentScan(*s, target, 1, 2)) state.SkipWithError("scan failed");
    }
}

BENCHMARK(BM_Scan10_Component)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_Scan10_ScanimageTiffcp)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_Append1To100_Component)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_Scan1_Component)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_Append1To100_Paced)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_Scan1_Paced)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

const bool kRegistered = kt::bench::addHooks({
    {},
    [] {
        workDir();  // the data root and the SANE configuration
        hundredPages();
    },
    [] {
        char line[200];
        std::snprintf(line, sizeof line,
                      "sheets: 300 dpi black and white, the test backend's grid over 200 x 200 mm; "
                      "the 100-page document: %.1f MiB",
                      static_cast<double>(fs::file_size(hundredPages())) / (1 << 20));
        return std::string(line);
    },
    [] {
        std::error_code ec;
        fs::remove_all(workDir(), ec);
    },
});

const bool kRatios =
    kt::bench::addRatio("10 sheets into G4 vs scanimage --batch + tiffcp", "BM_Scan10_Component",
                        "BM_Scan10_ScanimageTiffcp", "<= 1.2") &&
    kt::bench::addRatio("append 1 sheet to 100 pages vs 1 sheet alone", "BM_Append1To100_Component",
                        "BM_Scan1_Component", "<= 1.2") &&
    kt::bench::addRatio("the same, scanner paced at about 0.1 s a sheet", "BM_Append1To100_Paced", "BM_Scan1_Paced",
                        "<= 1.2");

}  // namespace
