// The scan-and-recognise control measured beside its references, in one run:
//
//   InitData on a 100-page A4 300 dpi G4 document until page 1 and the strip's first
//   thumbnails are shown     vs libtiff decoding page 1 and leptonica scaling it to
//                               the view's width, alone
//   the toolbar's next-page tool, each page shown
//                            vs the page view alone showing the next page
//   the delete tool on page 50, from the click to the next page shown
//                            vs the engine's page delete alone, then the page view
//                               alone showing that page
//   the deskew of one skewed A4 page, from the release of the line drawn on the page
//   view to the straightened page shown
//                            vs leptonica reading the page and rotating it with the
//                               clip to its size, alone
//
// The editing benchmarks start each iteration from a fresh copy of the document,
// made and loaded while the clock is stopped.
//
// The control runs on the Qt backend (off-screen) in a 960 x 640 pixel surface; the
// user-interface thread runs Qt's event loop until the thumbnails are posted to it.
// The platform components come from the servers of the build tree, registered in a
// data root of the benchmark's own.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <leptonica/allheaders.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "benchmain.h"
#include "benchsupport.h"
#include "serverroot.h"
#include "common/convert.h"
#include "common/server.h"
#include "common/testing/testroot.h"
#include "imaging/pageedit.h"
#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/forms/screen.h"
#include "platform/forms/ui.h"
#include "platform/forms/usercontrol.h"
#include "platform/qt/qtbackend.h"
#include "scanctl/ktocrctl.h"
#include "scancore/componentids.h"

namespace fs = std::filesystem;
using namespace kt;

namespace {

constexpr int kPages = 100;
constexpr int kWidth = kt::bench::kA4Width, kHeight = kt::bench::kA4Height;
constexpr float kSurfaceWidth = 14400, kSurfaceHeight = 9600;  // twips: 960 x 640 pixels
constexpr int kFirstThumbnails = 4;  // what the strip shows of the document at first

imaging::Image textPage(int seed) { return kt::bench::glyphTextPage(seed, kWidth, kHeight); }

const fs::path& folder() {
    static const fs::path dir = kt::bench::benchFolder("kt-scanctl-bench");
    return dir;
}
const std::string kDocument = "a4-g4-100.tif";
fs::path documentPath() { return folder() / kDocument; }

constexpr int kDeletedPage = 50;
/// The line drawn along the skewed text: (100, 200) to (300, 220), about 5.71°.
constexpr int kX1 = 100, kY1 = 200, kX2 = 300, kY2 = 220;
fs::path skewedPath() { return folder() / "a4-g4-skewed.tif"; }
const std::string kWorking = "work.tif";

/// One text page turned by the line's slope, as a one-page G4 document.
void ensureSkewedPage() {
    if (fs::exists(skewedPath())) return;
    const fs::path straight = folder() / "a4-g4-straight.tif";
    imaging::writeImage(straight, textPage(7));
    PIX* pix = pixReadTiff(straight.c_str(), 0);
    PIX* turned = pixRotate(pix, static_cast<l_float32>(std::atan2(kY2 - kY1, kX2 - kX1)), L_ROTATE_SHEAR,
                            L_BRING_IN_WHITE, 0, 0);
    pixWriteTiff(skewedPath().c_str(), turned, IFF_TIFF_G4, "w");
    pixDestroy(&turned);
    pixDestroy(&pix);
}

/// A control on a shown form, loaded with the document.
struct Placed {
    std::shared_ptr<forms::Form> form = forms::Form::create("frmBench");
    Ref<scanctl::KtOCRCtl> ctl{new scanctl::KtOCRCtl};
    Placed() {
        form->move(0, 0, kSurfaceWidth, kSurfaceHeight);
        form->adopt(ctl->userControl());
        ctl->userControl()->move(0, 0, kSurfaceWidth, kSurfaceHeight);
        form->show();
        ctl->put("strTempFolder", Variant(folder().string()));
        ctl->put("strOcrFile", Variant(kDocument));
        ctl->put("right", Variant(std::int16_t(3)));
    }
    ~Placed() {
        ctl->DelTempFile(ctl->backupName());
        form->unload();
    }
    int thumbsDone() { return CLng(ctl->imgIndex().get("ThumbsDone")); }
    /// A fresh copy of `source` as the working document, loaded, its thumbnails made.
    void reload(const fs::path& source) {
        for (const auto& e : fs::directory_iterator(folder()))
            if (e.path().filename().string().rfind("~K", 0) == 0) fs::remove(e.path());
        fs::copy_file(source, folder() / kWorking, fs::copy_options::overwrite_existing);
        ctl->put("strOcrFile", Variant(kWorking));
        ctl->InitData();
        while (thumbsDone() < CLng(ctl->imgIndex().get("ThumbCount")))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
    }
};

// ------------------------------------------------------------------------ loading

void BM_InitData100_Control(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto p = std::make_unique<Placed>();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        p->ctl->InitData();
        while (p->thumbsDone() < kFirstThumbnails) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
        state.PauseTiming();
        if (p->ctl->currentPage() != 1) state.SkipWithError("page 1 is not shown");
        p.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

void BM_ShowPage1_LibtiffLeptonica(benchmark::State& state) {
    const float factor = 960.0f * 0.8f / kWidth;
    for (auto _ : state) {
        Pix* page = pixReadTiff(documentPath().c_str(), 0);
        Pix* gray = pixScaleToGray(page, factor);
        benchmark::DoNotOptimize(pixGetData(gray));
        pixDestroy(&gray);
        pixDestroy(&page);
    }
}

// ------------------------------------------------------------------------- paging

/// The time of a step's call and of the painting after it, per iteration, as counters.
class StepClock {
public:
    template <class F>
    void step(F&& call) {
        const auto a = std::chrono::steady_clock::now();
        call();
        const auto b = std::chrono::steady_clock::now();
        QCoreApplication::processEvents();
        const auto c = std::chrono::steady_clock::now();
        m_call += std::chrono::duration<double, std::milli>(b - a).count();
        m_paint += std::chrono::duration<double, std::milli>(c - b).count();
    }
    void report(benchmark::State& state) const {
        state.counters["call_ms"] = m_call / double(state.iterations());
        state.counters["paint_ms"] = m_paint / double(state.iterations());
    }

private:
    double m_call = 0, m_paint = 0;
};

void BM_NextPage_Toolbar(benchmark::State& state) {
    Placed p;
    p.ctl->InitData();
    // The user pages once the strip has its thumbnails (they are made in the background).
    while (p.thumbsDone() < kPages) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    Dispatch& next = p.ctl->tool("btnNextPage");
    StepClock clock;
    for (auto _ : state) {
        if (p.ctl->currentPage() == kPages) {
            state.PauseTiming();
            p.ctl->setCurrentPage(1);
            p.ctl->EnablePageDisplay(1, false);
            state.ResumeTiming();
        }
        clock.step([&] { p.ctl->KttbrControl_Click(next); });
    }
    clock.report(state);
}

/// The page view alone on a shown form, where the control's mixed view has it.
struct PageViewAlone {
    std::shared_ptr<forms::Form> form = forms::Form::create("frmBench");
    Ref<Dispatch> view = createObject(scancore::kProgIdImgEdit);
    PageViewAlone() {
        form->move(0, 0, kSurfaceWidth, kSurfaceHeight);
        auto surface = dynamic_cast<forms::ControlSurface*>(view.get())->userControl();
        form->adopt(surface);
        surface->move(2900, 480, kSurfaceWidth - 2910, kSurfaceHeight - 790);
        form->show();
    }
    ~PageViewAlone() { form->unload(); }
};

void BM_NextPage_PageViewAlone(benchmark::State& state) {
    PageViewAlone alone;
    Dispatch* view = alone.view.get();
    view->put("Image", Variant(documentPath().string()));
    int page = 1;
    StepClock clock;
    for (auto _ : state) {
        page = page % kPages + 1;
        view->put("Page", Variant(std::int32_t(page)));
        clock.step([&] { view->call("Display"); });
    }
    clock.report(state);
}

// ------------------------------------------------------------------------ delete

void BM_DeletePage_Control(benchmark::State& state) {
    Placed p;
    for (auto _ : state) {
        state.PauseTiming();
        p.reload(documentPath());
        p.ctl->setCurrentPage(kDeletedPage);
        p.ctl->EnablePageDisplay(kDeletedPage, false);
        QCoreApplication::processEvents();
        Dispatch& del = p.ctl->tool("btnDelPage");
        state.ResumeTiming();
        p.ctl->KttbrControl_Click(del);
        QCoreApplication::processEvents();
        state.PauseTiming();
        if (CLng(scancore::getById(p.ctl->imgView(), scancore::view::kPageCount)) != kPages - 1)
            state.SkipWithError("the page was not deleted");
        state.ResumeTiming();
    }
}

void BM_DeletePage_EngineAndPageView(benchmark::State& state) {
    PageViewAlone alone;
    Dispatch* view = alone.view.get();
    const fs::path work = folder() / "reference.tif";
    for (auto _ : state) {
        state.PauseTiming();
        view->put("Image", Variant(""));
        fs::copy_file(documentPath(), work, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        imaging::deletePages(work, kDeletedPage - 1, 1);
        view->put("Image", Variant(work.string()));
        view->put("Page", Variant(std::int32_t(kDeletedPage)));
        view->call("Display");
        QCoreApplication::processEvents();
    }
}

// ------------------------------------------------------------------------ deskew

void BM_Deskew_Control(benchmark::State& state) {
    Placed p;
    const float tx = forms::app().screen().twipsPerPixelX(), ty = forms::app().screen().twipsPerPixelY();
    for (auto _ : state) {
        state.PauseTiming();
        p.reload(skewedPath());
        p.ctl->KttbrControl_Click(p.ctl->tool("btnReLean"));
        forms::Ui ui(*p.form);
        ui.mouseDown("KtOCRCtl.KtImgView", {kX1 * tx, kY1 * ty});
        ui.mouseMove("KtOCRCtl.KtImgView", {kX2 * tx, kY2 * ty});
        state.ResumeTiming();
        ui.mouseUp("KtOCRCtl.KtImgView", {kX2 * tx, kY2 * ty});
        QCoreApplication::processEvents();
        state.PauseTiming();
        if (CStr(p.ctl->get("strOcrFile")).rfind("~KT", 0) != 0) state.SkipWithError("no deskew");
        state.ResumeTiming();
    }
}

void BM_Deskew_LeptonicaRotateClip(benchmark::State& state) {
    const auto angle = static_cast<l_float32>(-std::atan2(kY2 - kY1, kX2 - kX1));
    for (auto _ : state) {
        PIX* pix = pixReadTiff(skewedPath().c_str(), 0);
        PIX* straight = pixRotate(pix, angle, L_ROTATE_SHEAR, L_BRING_IN_WHITE, 0, 0);
        benchmark::DoNotOptimize(pixGetData(straight));
        pixDestroy(&straight);
        pixDestroy(&pix);
    }
}


BENCHMARK(BM_InitData100_Control)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_ShowPage1_LibtiffLeptonica)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_NextPage_Toolbar)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_NextPage_PageViewAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_DeletePage_Control)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(12);
BENCHMARK(BM_DeletePage_EngineAndPageView)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(12);
BENCHMARK(BM_Deskew_Control)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_Deskew_LeptonicaRotateClip)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);

std::unique_ptr<kt::test::TempRoot> g_root;

const bool kRegistered = kt::bench::addHooks({
    nullptr,
    [] {
        kt::bench::ensureA4Document(documentPath(), kPages);  // made before the clock runs
        ensureSkewedPage();
        // InitData creates the result window: the grid, tab and OCR servers.
        g_root = kt::bench::rootWithServers({"ktimgedit.so", "kttoolbar.so", "ktimaging.so", "ktthumbnail.so",
                                             "ktcomdlg.so", "ktgrid.so", "kttabctl.so", "ktjocr.so"});
        kt::qt::QtBackend::install();
    },
    [] { return kt::bench::a4DocumentNote(documentPath(), kPages); },
    [] { g_root.reset(); },
});

const bool kRatios =
    kt::bench::addRatio("InitData: page 1 and the first thumbnails shown", "BM_InitData100_Control",
                        "BM_ShowPage1_LibtiffLeptonica", "<= 2.5") &&
    kt::bench::addRatio("next page by the toolbar, page shown", "BM_NextPage_Toolbar", "BM_NextPage_PageViewAlone",
                        "<= 1.5") &&
    kt::bench::addRatio("delete the current page of 100, next page shown", "BM_DeletePage_Control",
                        "BM_DeletePage_EngineAndPageView", "<= 1.3") &&
    kt::bench::addRatio("deskew one A4 page, straightened page shown", "BM_Deskew_Control",
                        "BM_Deskew_LeptonicaRotateClip", "<= 1.5");

}  // namespace
