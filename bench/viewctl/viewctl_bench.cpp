// The compact viewer measured beside the scan-and-recognise control, in one run:
//
//   a new KtOCRMinCtl reading its saved view state ("C:\OCRParm.p" through
//   KtFileAccess), InitData on a 100-page A4 300 dpi G4 document until page 1 and
//   the strip's first thumbnails are shown
//                            vs a new KtOCRCtl doing the same, without a view state
//
// Both run on the Qt backend (off-screen) in a 960 x 640 pixel surface; the
// user-interface thread runs Qt's event loop until the thumbnails are posted to it.
// The platform components and KtFileAccess come from the servers of the build tree,
// registered in a data root of the benchmark's own.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "benchmain.h"
#include "benchsupport.h"
#include "serverroot.h"
#include "common/convert.h"
#include "common/paths.h"
#include "common/server.h"
#include "common/testing/testroot.h"
#include "platform/forms/form.h"
#include "platform/forms/usercontrol.h"
#include "platform/qt/qtbackend.h"
#include "scanctl/ktocrctl.h"
#include "viewctl/ktocrminctl.h"

namespace fs = std::filesystem;
using namespace kt;

namespace {

constexpr int kPages = 100;
constexpr float kSurfaceWidth = 14400, kSurfaceHeight = 9600;  // twips: 960 x 640 pixels
constexpr int kFirstThumbnails = 4;                            // what the strip shows at first

const fs::path& folder() {
    static const fs::path dir = kt::bench::benchFolder("kt-viewctl-bench");
    return dir;
}
const std::string kDocument = "a4-g4-100.tif";
fs::path documentPath() { return folder() / kDocument; }

/// Creates a control of type C on a shown form, hands it the document, calls
/// InitData and runs the event loop until page 1 and the first thumbnails are shown.
template <class C>
struct Shown {
    std::shared_ptr<forms::Form> form = forms::Form::create("frmBench");
    Ref<C> ctl;
    explicit Shown(benchmark::State& state) {
        form->move(0, 0, kSurfaceWidth, kSurfaceHeight);
        form->show();
        ctl = Ref<C>(new C);
        form->adopt(ctl->userControl());
        ctl->userControl()->move(0, 0, kSurfaceWidth, kSurfaceHeight);
        ctl->put("strTempFolder", Variant(folder().string()));
        ctl->put("strOcrFile", Variant(kDocument));
        ctl->put("right", Variant(std::int16_t(2)));
        ctl->InitData();
        while (CLng(ctl->imgIndex().get("ThumbsDone")) < kFirstThumbnails)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
        if (ctl->currentPage() != 1) state.SkipWithError("page 1 is not shown");
    }
    ~Shown() { form->unload(); }
};

template <class C>
void createAndShow(benchmark::State& state, const std::function<void(C&)>& check) {
    for (auto _ : state) {
        auto shown = std::make_unique<Shown<C>>(state);
        state.PauseTiming();
        check(*shown->ctl);
        shown.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

void BM_CreateShowPage1_KtOCRMin(benchmark::State& state) {
    createAndShow<viewctl::KtOCRMinCtl>(state, [&](viewctl::KtOCRMinCtl& c) {
        // The saved state was read: mixed view, as KtOCR shows the document, at 99 %.
        if (c.viewMode() != 3 || CInt(c.get("CurrZoom")) != 99) state.SkipWithError("the view state was not restored");
    });
}

void BM_CreateShowPage1_KtOCR(benchmark::State& state) {
    createAndShow<scanctl::KtOCRCtl>(state, [](scanctl::KtOCRCtl& c) { c.DelTempFile(c.backupName()); });
}

BENCHMARK(BM_CreateShowPage1_KtOCRMin)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_CreateShowPage1_KtOCR)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);

std::unique_ptr<kt::test::TempRoot> g_root;

const bool kRegistered = kt::bench::addHooks({
    nullptr,
    [] {
        kt::bench::ensureA4Document(documentPath(), kPages);  // made before the clock runs
        // KtOCRCtl's InitData creates the result window: the grid, tab and OCR servers.
        g_root = kt::bench::rootWithServers({"ktimgedit.so", "kttoolbar.so", "ktimaging.so", "ktthumbnail.so",
                                             "ktscrrun.dll", "KtFileAccess.dll", "ktgrid.so", "kttabctl.so", "ktjocr.so"});
        const fs::path state = mapPath(viewctl::kStateFile);
        fs::create_directories(state.parent_path());
        kt::test::writeFile(state, "3,99\r\n");
        kt::qt::QtBackend::install();
    },
    [] { return kt::bench::a4DocumentNote(documentPath(), kPages); },
    [] { g_root.reset(); },
});

const bool kRatios = kt::bench::addRatio("created, page 1 and the first thumbnails shown (viewer with view state)",
                                         "BM_CreateShowPage1_KtOCRMin", "BM_CreateShowPage1_KtOCR", "<= 1.2");

}  // namespace
