// The document engine measured beside its references, in one run:
//
//   delete one page of a 100-page A4 300 dpi G4 document   vs tiffcp copying the other 99
//   thumbnails of all 100 pages (thread pool)              vs libtiff decoding them in turn,
//                                                            vs ImageMagick's convert -thumbnail
//   deskew of one A4 page (rotate + crop)                  vs leptonica's rotate and clip alone
//
// The document is made once in the temporary folder (text-like pages: lines
// of glyph blocks, G4). At the end the ratios the aims are stated in are printed.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>

#include <leptonica/allheaders.h>
#include <tiffio.h>

#include "benchsupport.h"
#include "imaging/deskew.h"
#include "imaging/documentwriter.h"
#include "imaging/pageedit.h"
#include "imaging/pagerenderer.h"
#include "imaging/tiffdocument.h"

namespace fs = std::filesystem;
using namespace kt::imaging;

namespace {

constexpr int kPages = 100;
constexpr int kWidth = 2480, kHeight = 3508;  // A4 at 300 dpi
constexpr int kThumbWidth = 160, kThumbHeight = 226;

// A page of text: 40 lines of words made of glyph-sized blocks with holes,
// different on every page.
Image textPage(int seed) {
    std::mt19937 random(static_cast<unsigned>(seed));
    Pix* pix = pixCreate(kWidth, kHeight, 1);
    for (int line = 0; line < 40; ++line) {
        int y = 200 + line * 78;
        int x = 180 + static_cast<int>(random() % 60);
        while (x < kWidth - 220) {
            int letters = 2 + static_cast<int>(random() % 8);
            for (int i = 0; i < letters && x < kWidth - 200; ++i) {
                int w = 18 + static_cast<int>(random() % 14), h = 30 + static_cast<int>(random() % 12);
                pixRasterop(pix, x, y + 42 - h, w, h, PIX_SET, nullptr, 0, 0);
                pixRasterop(pix, x + 5, y + 42 - h + 6, w - 10, h / 3, PIX_CLR, nullptr, 0, 0);
                pixRasterop(pix, x + 4 + static_cast<int>(random() % 6), y + 42 - h / 2, w / 2, h / 3, PIX_CLR, nullptr, 0, 0);
                x += w + 4;
            }
            x += 26;
        }
    }
    pixSetResolution(pix, 300, 300);
    return Image(pix, {300, 300});
}

const fs::path& benchFolder() {
    static const fs::path folder = kt::bench::benchFolder("kt-imaging-bench");
    return folder;
}

const fs::path& documentPath() {
    static const fs::path path = [] {
        fs::path file = benchFolder() / "a4-g4-100.tif";
        kt::bench::ensureDocument(file, kPages, textPage);
        return file;
    }();
    return path;
}

int run(const std::string& command) {
    int status = std::system(command.c_str());
    if (status != 0) std::fprintf(stderr, "failed (%d): %s\n", status, command.c_str());
    return status;
}

// ------------------------------------------------------------------ delete a page

void BM_DeletePage_Engine(benchmark::State& state) {
    const fs::path work = benchFolder() / "delete-engine.tif";
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(documentPath(), work, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        deletePages(work, 49, 1);
    }
    if (TiffDocument::open(work)->pageCount() != kPages - 1) state.SkipWithError("wrong page count");
}

void BM_DeletePage_Tiffcp(benchmark::State& state) {
    std::string pages;
    for (int i = 0; i < kPages; ++i)
        if (i != 49) pages += "," + std::to_string(i);
    const fs::path out = benchFolder() / "delete-tiffcp.tif";
    const std::string command = std::string(KT_TIFFCP) + " '" + documentPath().string() + pages + "' '" + out.string() + "'";
    for (auto _ : state)
        if (run(command) != 0) state.SkipWithError("tiffcp failed");
}

// ------------------------------------------------------------------ thumbnails

void thumbnailsWith(benchmark::State& state, unsigned threads) {
    auto document = TiffDocument::open(documentPath());
    auto pool = std::make_shared<ThreadPool>(threads);
    for (auto _ : state) {
        PageRenderer renderer(document, {pool, std::uint64_t{256} << 20});
        std::vector<PageRenderer::Future> futures;
        for (int i = 0; i < kPages; ++i) futures.push_back(renderer.thumbnail(i, kThumbWidth, kThumbHeight));
        for (auto& f : futures) benchmark::DoNotOptimize(f.get()->width());
    }
    state.counters["threads"] = pool->threadCount();
}

void BM_Thumbnails_Engine(benchmark::State& state) { thumbnailsWith(state, 0); }
void BM_Thumbnails_EngineOneThread(benchmark::State& state) { thumbnailsWith(state, 1); }

void BM_Decode_LibtiffSequential(benchmark::State& state) {
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(documentPath().c_str(), "r");
        std::vector<std::uint8_t> buffer;
        int pages = 0;
        do {
            buffer.resize(static_cast<std::size_t>(TIFFStripSize(tif)));
            for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s)
                TIFFReadEncodedStrip(tif, s, buffer.data(), static_cast<tmsize_t>(buffer.size()));
            benchmark::DoNotOptimize(buffer.data());
            ++pages;
        } while (TIFFReadDirectory(tif));
        TIFFClose(tif);
        if (pages != kPages) state.SkipWithError("wrong page count");
    }
}

// ImageMagick's default resource policy does not let one convert hold 100
// pages of A4, so it makes the thumbnails one page per command, as a script
// would: in turn, and with one command per core at a time.
void thumbnailsWithImageMagick(benchmark::State& state, unsigned parallel) {
    const fs::path out = benchFolder() / "magick";
    fs::create_directories(out);
    const std::string command = "seq 0 " + std::to_string(kPages - 1) + " | xargs -P " + std::to_string(parallel) +
                                " -I{} " + KT_CONVERT + " '" + documentPath().string() + "[{}]' -thumbnail " +
                                std::to_string(kThumbWidth) + "x" + std::to_string(kThumbHeight) + " '" +
                                (out / "thumb-{}.png").string() + "'";
    for (auto _ : state)
        if (run(command) != 0) state.SkipWithError("convert failed");
}

void BM_Thumbnails_ImageMagick(benchmark::State& state) { thumbnailsWithImageMagick(state, 1); }
void BM_Thumbnails_ImageMagickParallel(benchmark::State& state) {
    thumbnailsWithImageMagick(state, std::max(1u, std::thread::hardware_concurrency()));
}

// ------------------------------------------------------------------ deskew

// The page view's example: a line from (100, 200) to (300, 220).
struct DeskewCase {
    double angle;
    Rect crop;
};

DeskewCase deskewCase() {
    const double pi = 3.1415926;
    const double theta = std::atan(20.0 / 200.0) * 180 / pi, angle = 360 - theta;
    const double alpha = std::atan(static_cast<double>(kHeight) / kWidth) * 180 / pi, phi = 360 - angle;
    const double d = std::hypot(kWidth, kHeight);
    return {angle,
            {static_cast<int>(std::lround(d / 2 * std::cos((alpha - phi) * pi / 180) - kWidth / 2.0)),
             static_cast<int>(std::lround(d / 2 * std::cos((90 - alpha - phi) * pi / 180) - kHeight / 2.0)), kWidth,
             kHeight}};
}

const Image& deskewPage() {
    static const Image page = TiffDocument::open(documentPath())->decode(3);
    return page;
}

void BM_Deskew_Engine(benchmark::State& state) {
    const DeskewCase c = deskewCase();
    for (auto _ : state) benchmark::DoNotOptimize(deskew(deskewPage(), c.angle, c.crop).pix());
}

// Clips the rectangle out of a rotated page and drops both, as a caller of
// leptonica alone would.
void clipAndDrop(Pix* turned, const Rect& crop) {
    Box* box = boxCreate(crop.left, crop.top, crop.width, crop.height);
    Pix* cut = pixClipRectangle(turned, box, nullptr);
    benchmark::DoNotOptimize(cut);
    boxDestroy(&box);
    pixDestroy(&cut);
    pixDestroy(&turned);
}

// leptonica's general rotation as a caller would use it: pixRotate with
// embedding (which for 1-bit pages beyond 3 degrees rotates by sampling), then clip.
void BM_Deskew_LeptonicaRotateClip(benchmark::State& state) {
    const DeskewCase c = deskewCase();
    const float rad = static_cast<float>((c.angle - 360) * M_PI / 180);
    for (auto _ : state)
        clipAndDrop(pixRotate(deskewPage().pix(), rad, L_ROTATE_SAMPLING, L_BRING_IN_WHITE, kWidth, kHeight), c.crop);
}

// leptonica's shear rotation (what the engine uses for 1-bit pages), embedded and clipped.
void BM_Deskew_LeptonicaShearClip(benchmark::State& state) {
    const DeskewCase c = deskewCase();
    const float rad = static_cast<float>((c.angle - 360) * M_PI / 180);
    for (auto _ : state) {
        Pix* embedded = pixEmbedForRotation(deskewPage().pix(), rad, L_BRING_IN_WHITE, kWidth, kHeight);
        clipAndDrop(pixRotateShearCenter(embedded, rad, L_BRING_IN_WHITE), c.crop);
        pixDestroy(&embedded);
    }
}

// The whole command: decode the page, deskew it and write the 100-page document.
void BM_DeskewDocument_Engine(benchmark::State& state) {
    const DeskewCase c = deskewCase();
    const fs::path out = benchFolder() / "deskewed.tif";
    for (auto _ : state) {
        auto document = TiffDocument::open(documentPath());
        DocumentWriter writer;
        writer.addPages(document, 0, 3);
        writer.addImage(deskew(document->decode(3), c.angle, c.crop));
        writer.addPages(document, 4, kPages - 4);
        writer.write(out);
    }
}

BENCHMARK(BM_DeletePage_Engine)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_DeletePage_Tiffcp)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Thumbnails_Engine)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Thumbnails_EngineOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Decode_LibtiffSequential)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Thumbnails_ImageMagick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Thumbnails_ImageMagickParallel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Deskew_Engine)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Deskew_LeptonicaRotateClip)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Deskew_LeptonicaShearClip)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_DeskewDocument_Engine)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void printRatio(const kt::bench::RatioReporter& r, const char* what, const char* engine, const char* reference,
                const char* aim) {
    const double a = r.time(engine), b = r.time(reference);
    if (a == 0 || b == 0) return;
    std::printf("%-46s %9.2f ms vs %9.2f ms  engine/reference = %5.2f  reference/engine = %6.2f  (%s)\n", what, a, b,
                a / b, b / a, aim);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    documentPath();  // made before the clock runs
    kt::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const unsigned cores = std::thread::hardware_concurrency();
    std::printf("\ncores: %u; document: %d pages A4 300 dpi G4, %.1f MiB\n", cores, kPages,
                static_cast<double>(fs::file_size(documentPath())) / (1 << 20));
    printRatio(reporter, "delete one page", "BM_DeletePage_Engine/min_time:2.000/real_time",
               "BM_DeletePage_Tiffcp/min_time:2.000/real_time", "aim: engine/reference <= 1.2");
    char aim[96];
    std::snprintf(aim, sizeof aim, "aim: reference/engine >= 0.6 x %u = %.1f", cores, 0.6 * cores);
    printRatio(reporter, "100 thumbnails vs libtiff sequential decode", "BM_Thumbnails_Engine/min_time:2.000/real_time",
               "BM_Decode_LibtiffSequential/min_time:2.000/real_time", aim);
    printRatio(reporter, "100 thumbnails vs ImageMagick, page by page", "BM_Thumbnails_Engine/min_time:2.000/real_time",
               "BM_Thumbnails_ImageMagick/iterations:1/real_time", "faster is better");
    printRatio(reporter, "100 thumbnails vs ImageMagick, one per core", "BM_Thumbnails_Engine/min_time:2.000/real_time",
               "BM_Thumbnails_ImageMagickParallel/iterations:3/real_time", "faster is better");
    printRatio(reporter, "100 thumbnails, pool vs one thread", "BM_Thumbnails_Engine/min_time:2.000/real_time",
               "BM_Thumbnails_EngineOneThread/iterations:3/real_time", "scaling of the pool");
    printRatio(reporter, "deskew one page vs leptonica rotate + clip", "BM_Deskew_Engine/min_time:2.000/real_time",
               "BM_Deskew_LeptonicaRotateClip/min_time:2.000/real_time", "aim: engine/reference <= 1.3");
    printRatio(reporter, "deskew one page vs leptonica shear + clip", "BM_Deskew_Engine/min_time:2.000/real_time",
               "BM_Deskew_LeptonicaShearClip/min_time:2.000/real_time", "same rotation method");
    benchmark::Shutdown();
    return 0;
}
