// The time until the thumbnail strip has painted its first screenful of a 100-page
// A4 300 dpi G4 document, from opening the file, against what those pages alone
// cost with libtiff's decoder and leptonica's scale-to-gray, one after the other.
// The strip is the scan controls' (123 x 463 pixels), a new control on a shown
// form every run, so nothing is cached; the user-interface thread waits in Qt's
// event loop, as it does in a window, until the thumbnails are posted to it. The
// shared bench main reports the ratio by minimum and by median of the repetitions.
//
//   build/bin/bench_thumbnail

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <leptonica/allheaders.h>
#include <tiffio.h>

#include "benchmain.h"
#include "imgthumbnail.h"
#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/forms/painter.h"
#include "platform/forms/usercontrol.h"
#include "platform/qt/qtbackend.h"
#include "sampledocument.h"
#include "thumbnailstrip.h"
#include "thumbnailwidget.h"

namespace {

namespace fs = std::filesystem;
using kt::thumbnail::ThumbnailStrip;

constexpr int kPages = 100;
constexpr kt::forms::Size kStrip{123, 463};

const fs::path& documentPath() {
    static const fs::path path = [] {
        const fs::path dir = fs::path(KT_BINARY_DIR) / "bench-thumbnail";
        fs::create_directories(dir);
        const fs::path p = dir / "scan-100.tif";
        if (!fs::exists(p)) kt::thumbnail::sample::writeSampleDocument(p, kPages, 300);
        return p;
    }();
    return path;
}

/// The pages a new strip shows at once and the box their thumbnails fit.
struct Screenful {
    int pages = 0;
    kt::forms::Size box;
};

const Screenful& screenful() {
    static const Screenful s = [] {
        ThumbnailStrip strip;
        strip.setViewSize(kStrip);
        strip.open(documentPath());
        return Screenful{static_cast<int>(strip.visiblePages().size()), strip.thumbBox()};
    }();
    return s;
}

// The control on a shown form, with its Qt face: from naming the document until the
// face has painted the screenful (it paints each batch of thumbnails as it arrives,
// before more is asked for). The clock stops when that paint has returned: the
// event loop goes on with the rest of the document afterwards. The form is made and
// destroyed off the clock.
void BM_FirstScreenful_Strip(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const int visible = screenful().pages;
    for (auto _ : state) {
        auto form = kt::forms::Form::create("frmBench");
        form->move(0, 0, 3000, 7500);
        kt::Ref<kt::thumbnail::ImgThumbnail> control(new kt::thumbnail::ImgThumbnail);
        form->adopt(control->userControl());
        control->userControl()->move(0, 0, kStrip.width * 15.0f, kStrip.height * 15.0f);
        form->show();
        QCoreApplication::processEvents();
        ThumbnailStrip& strip = control->strip();
        if (!strip.repaintNow) {
            state.SkipWithError("the strip has no Qt face");
            break;
        }
        int done = 0;
        strip.onThumbnailDone = [&](int page) { done += page <= visible; };
        std::optional<Clock::time_point> painted;
        strip.repaintNow = [&, paint = strip.repaintNow] {
            paint();
            if (done >= visible && !painted) painted = Clock::now();
        };
        const Clock::time_point start = Clock::now();
        control->setImage(documentPath().string());
        while (!painted) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(std::chrono::duration<double>(*painted - start).count());
        form->unload();
        control = nullptr;  // the rest of the document is withdrawn
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void BM_FirstScreenful_LibtiffLeptonica(benchmark::State& state) {
    const Screenful s = screenful();
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(documentPath().c_str(), "r");
        for (int page = 0; page < s.pages; ++page) {
            TIFFSetDirectory(tif, static_cast<tdir_t>(page));
            std::uint32_t w = 0, h = 0;
            TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
            TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
            // libtiff decodes the strip; leptonica takes the rows as they are (1 is black).
            Pix* pix = pixCreate(static_cast<l_int32>(w), static_cast<l_int32>(h), 1);
            const tmsize_t rowBytes = TIFFScanlineSize(tif);
            std::vector<std::uint8_t> strip(static_cast<std::size_t>(TIFFStripSize(tif)));
            TIFFReadEncodedStrip(tif, 0, strip.data(), static_cast<tmsize_t>(strip.size()));
            l_uint32* data = pixGetData(pix);
            const l_int32 wpl = pixGetWpl(pix);
            for (std::uint32_t y = 0; y < h; ++y)
                std::memcpy(data + static_cast<std::size_t>(y) * wpl, strip.data() + y * rowBytes, static_cast<std::size_t>(rowBytes));
            pixEndianByteSwap(pix);
            const float factor = std::min(static_cast<float>(s.box.width) / static_cast<float>(w),
                                          static_cast<float>(s.box.height) / static_cast<float>(h));
            Pix* gray = pixScaleToGray(pix, factor);
            benchmark::DoNotOptimize(gray);
            pixDestroy(&gray);
            pixDestroy(&pix);
        }
        TIFFClose(tif);
    }
}

// What opening alone costs: every page directory is read and checked.
void BM_OpenDocument(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kt::imaging::TiffDocument::open(documentPath()));
}

BENCHMARK(BM_OpenDocument)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);
BENCHMARK(BM_FirstScreenful_Strip)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);
BENCHMARK(BM_FirstScreenful_LibtiffLeptonica)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The application lives from before the first benchmark to after the last: the
// sample document is drawn with Qt and the strip's face is a Qt widget.
std::unique_ptr<QApplication> g_app;

const bool kRegistered = kt::bench::addHooks({
    {},
    [] {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "bench_thumbnail";
        static char* argv[] = {name, nullptr};
        g_app = std::make_unique<QApplication>(argc, argv);
        kt::qt::QtBackend::install();
        kt::thumbnail::ThumbnailWidget::registerFace();
        documentPath();  // made, and the screenful measured, before the clock runs
        screenful();
    },
    [] {
        char line[200];
        std::snprintf(line, sizeof line,
                      "cores: %u; document: %d pages A4 300 dpi G4, %.1f MiB; first screenful: %d pages in %dx%d boxes",
                      std::thread::hardware_concurrency(), kPages,
                      static_cast<double>(fs::file_size(documentPath())) / (1 << 20), screenful().pages,
                      screenful().box.width, screenful().box.height);
        return std::string(line);
    },
    [] { g_app.reset(); },
});

const bool kRatios = kt::bench::addRatio("first screenful vs libtiff + scale-to-gray",
                                         "BM_FirstScreenful_Strip", "BM_FirstScreenful_LibtiffLeptonica",
                                         "lower is better");

}  // namespace
