// The OCR component measured beside its references, in one run:
//
//   a one-line crop (an area of a sample sheet) read through the component, the
//       whole area path: a new control, new job, picture, region, recognise, text
//       vs the Tesseract API reading the same crop with an engine already started
//   20 A4 300 dpi pages read through the component one after another
//       vs the tesseract command (its default threads, -l chi_sim+eng) run on the
//       pages one after another
//
// The pages are rendered at build time with their text (kt_makesheets --pages 20:
// office prose, a purchase order with figures, minutes with English in them, a
// form with field labels, a table of figures). Both sides' text is scored by its
// character error rate against that text. The component's engines are started
// before the clock runs, as they are in a process that has read a page before;
// the command starts its own every time, which is what running it costs. At the
// end the ratios are printed with the number of cores.

#include <benchmark/benchmark.h>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "benchmain.h"
#include "benchsupport.h"
#include "ocrbench.h"
#include "common/fileio.h"
#include "enginepool.h"
#include "fixtures.h"
#include "errorrate.h"
#include "jocrctrl.h"
#include "platform/picture/pictureobject.h"

namespace fs = std::filesystem;
using namespace kt;
using namespace kt::jocr;
using kt::imaging::test::runCommand;

namespace {

constexpr int kPages = 20;
constexpr const char* kCommandLanguages = "chi_sim+eng";

std::string bmpOf(Pix* pix) {
    l_uint8* data = nullptr;
    size_t size = 0;
    pixWriteMemBmp(&data, &size, pix);
    std::string bytes(reinterpret_cast<char*>(data), size);
    lept_free(data);
    return bytes;
}

struct LineCrop {
    Pix* pix = nullptr;
    Variant picture;
};

// The second line of the first sample sheet, cut as the area path cuts it.
const LineCrop& lineCrop() {
    static const LineCrop crop = [] {
        Pix* sheet = pixRead(KT_SCAN_SHEETS "/sheet-01.tif");
        Box* box = boxCreate(200, 570, 2100, 75);
        LineCrop c;
        c.pix = pixClipRectangle(sheet, box, nullptr);
        boxDestroy(&box);
        pixDestroy(&sheet);
        const fs::path file = kt::bench::benchFolder("kt-bench-jocr") / "~Ktline.bmp";
        writeFileAtomic(file, bmpOf(c.pix));
        c.picture = Variant(picture::loadPicture(file.string()));
        return c;
    }();
    return crop;
}

struct Page {
    fs::path tif;
    std::string truth;
    Variant picture;
};

// The pages as the result window hands them over: bitmap files of the pages.
const std::vector<Page>& pages() {
    static const std::vector<Page> all = [] {
        std::vector<Page> v;
        for (int i = 1; i <= kPages; ++i) {
            Page p;
            p.tif = fs::path(KT_JOCR_PAGES) / kt::bench::ocrPageName(i, ".tif");
            p.truth = readWholeFile(fs::path(KT_JOCR_PAGES) / kt::bench::ocrPageName(i, ".txt"));
            Pix* pix = pixRead(p.tif.c_str());
            const fs::path bmp = kt::bench::benchFolder("kt-bench-jocr") / kt::bench::ocrPageName(i, ".bmp");
            writeFileAtomic(bmp, bmpOf(pix));
            pixDestroy(&pix);
            p.picture = Variant(picture::loadPicture(bmp.string()));
            v.push_back(std::move(p));
        }
        return v;
    }();
    return all;
}

Variant i2(int v) { return Variant(std::int16_t(v)); }

Variant call(Dispatch& d, DispId id, std::vector<Variant> args = {}) {
    return d.invoke(id, InvokeKind::Method, Args(args));
}
void put(Dispatch& d, DispId id, Variant v) {
    std::vector<Variant> args{std::move(v)};
    d.invoke(id, InvokeKind::PropertyPut, Args(args));
}

std::string readLineThroughComponent() {
    Ref<TWIJOcr> ocr(new TWIJOcr);
    call(*ocr, TWIJOcr::kNewJob);
    put(*ocr, TWIJOcr::kPageCount, i2(1));
    call(*ocr, TWIJOcr::kSetPicture, {i2(1), lineCrop().picture});
    const int w = ocr->invoke(TWIJOcr::kImageWidth, InvokeKind::PropertyGet, {}).i4();
    const int h = ocr->invoke(TWIJOcr::kImageHeight, InvokeKind::PropertyGet, {}).i4();
    call(*ocr, TWIJOcr::kSetRegion, {i2(0), i2(0), i2(w), i2(h), i2(0), i2(5103), i2(0)});
    call(*ocr, TWIJOcr::kRecognize);
    std::string text = call(*ocr, TWIJOcr::kGetText, {i2(1)}).toUtf8();
    put(*ocr, TWIJOcr::kPageCount, i2(0));
    return text;
}

void BM_LineCrop_Component(benchmark::State& state) {
    readLineThroughComponent();  // the pool holds a started engine from here on
    for (auto _ : state) benchmark::DoNotOptimize(readLineThroughComponent());
}
BENCHMARK(BM_LineCrop_Component)->MinTime(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LineCrop_TesseractApi(benchmark::State& state) {
    tesseract::TessBaseAPI api;
    if (api.Init(tessdataFolder().c_str(), configuredLanguages().c_str(), tesseract::OEM_DEFAULT) != 0) {
        state.SkipWithError("no engine");
        return;
    }
    api.SetVariable("debug_file", "/dev/null");
    for (auto _ : state) {
        api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
        api.SetImage(lineCrop().pix);
        std::unique_ptr<char[]> text(api.GetUTF8Text());
        benchmark::DoNotOptimize(text.get());
    }
}
BENCHMARK(BM_LineCrop_TesseractApi)->MinTime(3)->UseRealTime()->Unit(benchmark::kMillisecond);

double g_componentRate = -1, g_commandRate = -1;

void BM_Pages20_Component(benchmark::State& state) {
    const auto& all = pages();
    Ref<TWIJOcr> ocr(new TWIJOcr);
    // Start the pool's engines, one per worker, before the clock runs.
    call(*ocr, TWIJOcr::kNewJob);
    put(*ocr, TWIJOcr::kPageCount, i2(1));
    call(*ocr, TWIJOcr::kSetPicture, {i2(1), all[0].picture});
    call(*ocr, TWIJOcr::kSetRegion, {i2(0), i2(0), i2(2477), i2(3505), i2(0), i2(5103), i2(1)});
    call(*ocr, TWIJOcr::kRecognize);
    double rates = 0;
    for (auto _ : state) {
        rates = 0;
        call(*ocr, TWIJOcr::kNewJob);
        put(*ocr, TWIJOcr::kPageCount, i2(kPages));
        for (int i = 1; i <= kPages; ++i) {
            call(*ocr, TWIJOcr::kSetPicture, {i2(i), all[std::size_t(i - 1)].picture});
            const int w = ocr->invoke(TWIJOcr::kImageWidth, InvokeKind::PropertyGet, {}).i4();
            const int h = ocr->invoke(TWIJOcr::kImageHeight, InvokeKind::PropertyGet, {}).i4();
            call(*ocr, TWIJOcr::kSetRegion, {i2(0), i2(0), i2(w - 3), i2(h - 3), i2(0), i2(5103), i2(1)});
            call(*ocr, TWIJOcr::kRecognize);
            const std::string got = call(*ocr, TWIJOcr::kGetText, {i2(0)}).toUtf8();
            rates += characterErrorRate(all[std::size_t(i - 1)].truth, got);
        }
    }
    g_componentRate = rates / kPages;
    state.counters["CER%"] = 100 * g_componentRate;
}
BENCHMARK(BM_Pages20_Component)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Pages20_Command(benchmark::State& state) {
    for (auto _ : state) g_commandRate = kt::bench::commandErrorRate(KT_TESSERACT, KT_JOCR_PAGES, kPages, kCommandLanguages);
    state.counters["CER%"] = 100 * g_commandRate;
}
BENCHMARK(BM_Pages20_Command)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

const bool kRegistered = kt::bench::addHooks({
    {},
    [] {
        lineCrop();
        pages();  // made before the clock runs
    },
    [] {
        return kt::bench::recognitionNote(configuredLanguages(), configuredThreads(), "ours", g_componentRate,
                                          g_commandRate);
    },
    {},
});

const bool kRatios =
    kt::bench::addRatio("one-line crop vs the API with a started engine", "BM_LineCrop_Component",
                        "BM_LineCrop_TesseractApi", "<= 1.3") &&
    kt::bench::addRatio("20 pages vs the tesseract command, one after another", "BM_Pages20_Component",
                        "BM_Pages20_Command", "<= 1 / (0.35 x cores)");

}  // namespace
