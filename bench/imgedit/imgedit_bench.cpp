// The image edit control measured beside its references, in one run:
//
//   open a 100-page A4 300 dpi G4 document, show page 1 at the view's width
//                                  vs libtiff decoding page 1 and leptonica scaling it to gray
//   a 1280 x 1024 viewport at 100 % while scrolling down a page
//                                  vs leptonica clipping the same region into screen pixels
//   print 100 G4 pages to the PDF printer
//                                  vs tiff2pdf on the same document (time and file size)
//
// The control runs on the headless backend in a 1280 x 1024 pixel surface. The
// document is made once in the temporary folder (lines of glyph-like blocks, G4),
// before the first benchmark. The PDF sizes are printed under the summary.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include <leptonica/allheaders.h>
#include <tiffio.h>

#include "benchmain.h"
#include "benchsupport.h"
#include "platform/forms/form.h"
#include "platform/forms/usercontrol.h"
#include "platform/imgedit/imgedit.h"

namespace fs = std::filesystem;
using namespace kt;

namespace {

// Times three jobs of the control, each paired with a counterpart that uses leptonica directly or
// runs a command-line tool on the same TIFF file. The control's benchmarks each build a Placed,
// drive its edit object and, for the two viewing jobs, take the pixels from renderViewport. Page
// size and view size are shared constants, so both sides of a pair cover matching regions. The
// print benchmarks leave their file sizes in two globals, which the summary hook reads afterwards.
constexpr int kPages = 100;
constexpr int kWidth = 2480, kHeight = 3508;  // A4 at 300 dpi
constexpr int kViewWidth = 1280, kViewHeight = 1024;

// The generator is seeded from the page number alone, so a page comes out the same on every run
// while pages differ from each other.
imaging::Image textPage(int seed) {
    std::mt19937 random(static_cast<unsigned>(seed) * 7919u + 1);
    Pix* pix = pixCreate(kWidth, kHeight, 1);
    // Lines start at y = 220, 300 and so on to 3180, which makes 38 per page.
    for (int y = 220; y < kHeight - 260; y += 80)
        for (int x = 200 + int(random() % 40); x < kWidth - 260;) {
            const int w = 20 + int(random() % 16), h = 30 + int(random() % 14);
            pixRasterop(pix, x, y + 44 - h, w, h, PIX_SET, nullptr, 0, 0);
            // Clears a hole 6 pixels below the block's top, leaving walls 5 pixels wide; w is at
            // least 20, so the hole is at least 10 wide.
            pixRasterop(pix, x + 5, y + 50 - h, w - 10, h / 3, PIX_CLR, nullptr, 0, 0);
            // Blocks stand 5 pixels apart; about one time in seven the gap grows to 35, like a
            // space between words.
            x += w + 5 + (random() % 7 == 0 ? 30 : 0);
        }
    pixSetResolution(pix, 300, 300);
    return imaging::Image(pix, {300, 300});
}

const fs::path& benchFolder() {
    static const fs::path folder = kt::bench::benchFolder("kt-imgedit-bench");
    return folder;
}

const fs::path& documentPath() {
    // The lambda runs on the first call only; later calls, including those inside timed loops,
    // just return the stored path.
    static const fs::path path = [] {
        fs::path file = benchFolder() / "a4-g4-100.tif";
        kt::bench::ensureDocument(file, kPages, textPage);
        return file;
    }();
    return path;
}

/// A control placed in a shown form, its surface 1280 x 1024 pixels.
struct Placed {
    Ref<imgedit::ImgEdit> edit{new imgedit::ImgEdit};
    std::shared_ptr<forms::Form> form = forms::Form::create("frmBench");
    Placed() {
        form->adopt(edit->userControl());
        // Sizes are passed at 15 units per pixel: 19200 x 15360 gives the 1280 x 1024 surface.
        edit->userControl()->move(0, 0, kViewWidth * 15, kViewHeight * 15);
        form->show();
    }
    // Runs before the members are released, so the form is unloaded while the control still
    // exists.
    ~Placed() { form->unload(); }
};

// ------------------------------------------------------------- open and show page 1

void BM_OpenShowFitWidth_Control(benchmark::State& state) {
    Placed p;
    for (auto _ : state) {
        p.edit->setImage(documentPath().string());
        p.edit->setPage(1);
        p.edit->setDisplayScaleAlgorithm(2);
        p.edit->FitTo(1);
        p.edit->Display();
        forms::Image shown = p.edit->view().renderViewport();
        benchmark::DoNotOptimize(shown.data());
    }
    state.counters["zoom%"] = p.edit->zoom();
}

void BM_OpenShowFitWidth_LibtiffLeptonica(benchmark::State& state) {
    // 1280 / 2480 is about 0.516. The whole page is scaled, giving about 1811 rows, more than the
    // 1024 the viewport shows.
    const float factor = float(kViewWidth) / kWidth;
    for (auto _ : state) {
        // leptonica counts TIFF pages from 0, so this is the page the control calls 1.
        Pix* page = pixReadTiff(documentPath().c_str(), 0);
        Pix* gray = pixScaleToGray(page, factor);
        benchmark::DoNotOptimize(pixGetData(gray));
        pixDestroy(&gray);
        pixDestroy(&page);
    }
}

// ------------------------------------------------------------------ scrolling at 100 %

void BM_ScrollViewport_Control(benchmark::State& state) {
    Placed p;
    p.edit->setImage(documentPath().string());
    p.edit->setZoom(100);
    p.edit->Display();
    int y = 0;
    for (auto _ : state) {
        // Steps down 37 rows and wraps: 2479 is followed by 2516 - 2484 = 32. The largest offset
        // is 2483, so the 1024 rows always end inside the page.
        y = (y + 37) % (kHeight - kViewHeight);
        p.edit->view().userScrollTo(301, y);
        forms::Image shown = p.edit->view().renderViewport();
        benchmark::DoNotOptimize(shown.data());
    }
}

void BM_ScrollViewport_Leptonica(benchmark::State& state) {
    // Decoded once outside the loop, so that only clipping and conversion are timed.
    Pix* page = pixReadTiff(documentPath().c_str(), 0);
    int y = 0;
    for (auto _ : state) {
        y = (y + 37) % (kHeight - kViewHeight);
        // Must use the same column and step as the control's benchmark. Column 301 is not on a
        // 32-bit word boundary (9 * 32 + 13), so the 1-bit rows have to be shifted.
        Box* box = boxCreate(301, y, kViewWidth, kViewHeight);
        Pix* clip = pixClipRectangle(page, box, nullptr);
        Pix* screen = pixConvertTo32(clip);
        benchmark::DoNotOptimize(pixGetData(screen));
        pixDestroy(&screen);
        pixDestroy(&clip);
        boxDestroy(&box);
    }
    pixDestroy(&page);
}

// ------------------------------------------------------------------------- printing

std::uintmax_t g_controlPdfBytes = 0;
// Both sizes stay zero until their benchmark has run; the summary tests them before dividing, so a
// filtered run omits the size line.
std::uintmax_t g_tiff2pdfBytes = 0;

void BM_Print100_Control(benchmark::State& state) {
    const fs::path out = benchFolder() / "printed";
    setenv("KT_PRINTER", ("pdf:" + out.string()).c_str(), 1);
    Placed p;
    p.edit->setImage(documentPath().string());
    for (auto _ : state) {
        state.PauseTiming();
        // Untimed, and it leaves only the last iteration's output in the folder when the loop
        // ends.
        fs::remove_all(out);
        state.ResumeTiming();
        p.edit->PrintImage(1, kPages, "");
    }
    // Keeps the size of the last entry visited, so it relies on one file per print job.
    for (const auto& e : fs::directory_iterator(out)) g_controlPdfBytes = fs::file_size(e.path());
}

void BM_Print100_Tiff2pdf(benchmark::State& state) {
    const fs::path out = benchFolder() / "tiff2pdf.pdf";
    // The measured time includes starting a shell and the tool, whereas the control prints within
    // this process.
    const std::string command = std::string(KT_TIFF2PDF) + " -o '" + out.string() + "' '" + documentPath().string() + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("tiff2pdf failed");
    g_tiff2pdfBytes = fs::file_size(out);
}

// Wall time is needed for the comparison because tiff2pdf works in a child process, whose CPU time
// is not counted as this one's.
BENCHMARK(BM_OpenShowFitWidth_Control)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_OpenShowFitWidth_LibtiffLeptonica)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ScrollViewport_Control)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ScrollViewport_Leptonica)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Print100_Control)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Print100_Tiff2pdf)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

const bool kRegistered = kt::bench::addHooks({
    {},
    [] { documentPath(); },  // made before the clock runs
    [] {
        char line[320];
        const int n = std::snprintf(line, sizeof line, "document: %d pages A4 300 dpi G4, %.1f MiB; view %d x %d pixels",
                                    kPages, double(fs::file_size(documentPath())) / (1 << 20), kViewWidth, kViewHeight);
        // The second part is written at line + n, over the first part's terminating null, so the
        // two join into one string.
        if (g_controlPdfBytes && g_tiff2pdfBytes)
            std::snprintf(line + n, sizeof line - std::size_t(n),
                          "\nPDF of 100 G4 pages: control %.1f KiB vs tiff2pdf %.1f KiB, "
                          "control / tiff2pdf = %.2f (aim <= 1.2)",
                          g_controlPdfBytes / 1024.0, g_tiff2pdfBytes / 1024.0,
                          double(g_controlPdfBytes) / double(g_tiff2pdfBytes));
        return std::string(line);
    },
    {},
});

// The chain stops at the first addRatio that returns false, leaving later ratios unregistered. The
// benchmark names are plain strings, so renaming a function means changing them here too.
const bool kRatios =
    kt::bench::addRatio("open 100 pages, show page 1 at the width", "BM_OpenShowFitWidth_Control",
                        "BM_OpenShowFitWidth_LibtiffLeptonica", "<= 2") &&
    kt::bench::addRatio("1280 x 1024 viewport at 100 % while scrolling", "BM_ScrollViewport_Control",
                        "BM_ScrollViewport_Leptonica", "<= 1.5") &&
    kt::bench::addRatio("print 100 G4 pages to PDF", "BM_Print100_Control", "BM_Print100_Tiff2pdf", "<= 1.5");

}  // namespace
