// Recognition through the scan-and-recognise control, beside its references, in
// one run:
//
//   a one-line field of a sample sheet dragged on the page view in form-open mode,
//       from the mouse release until AreaRecog has been raised (the area cut from
//       the document, written as a bitmap, read by a new area engine)
//       vs the Tesseract API reading the same crop with an engine already started
//   20 A4 300 dpi pages recognised and exported through SaveToTxt (each page
//       converted to a bitmap, read, the text file written)
//       vs the tesseract command (its default threads, -l chi_sim+eng) run on the
//       pages one after another
//
// The pages are the OCR benchmark's (kt_makesheets --pages 20) joined into one
// document; both sides' text is scored by its character error rate against the
// pages' text. The OCR engines of the control's component are started before the
// clock runs, as in a process that has read a page before. The control runs on the
// headless backend; its message boxes take their default button.
//
// Contents:
//   fixture        - the control placed with a document, the AreaRecog sink
//   an area        - BM_AreaField_Control, BM_AreaField_TesseractApi
//   the document   - BM_Pages20_SaveToTxt, BM_Pages20_Command, error rates
//   fixtures       - the servers, the joined document, the engines started, the note
#include <benchmark/benchmark.h>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "benchmain.h"
#include "benchsupport.h"
#include "serverroot.h"
#include "ocrbench.h"
#include "common/codepage.h"
#include "common/convert.h"
#include "common/fileio.h"
#include "common/server.h"
#include "common/testing/testroot.h"
#include "enginepool.h"
#include "errorrate.h"
#include "fixtures.h"
#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/forms/headlessbackend.h"
#include "platform/forms/screen.h"
#include "platform/forms/ui.h"
#include "platform/forms/usercontrol.h"
#include "scanctl/ktocrctl.h"
#include "scancore/componentids.h"

namespace fs = std::filesystem;
using namespace kt;
using kt::imaging::test::runCommand;

namespace {

constexpr int kPages = 20;
constexpr const char* kCommandLanguages = "chi_sim+eng";
constexpr float kSurfaceWidth = 14400, kSurfaceHeight = 9600;  // twips: 960 x 640 pixels
/// The second line of sheet-01 in image pixels, and the zoom the drag is made at.
constexpr int kLineLeft = 200, kLineTop = 568, kLineWidth = 2100, kLineHeight = 80;
constexpr float kZoom = 25;

const fs::path& folder() {
    static const fs::path dir = kt::bench::benchFolder("kt-bench-recognition");
    return dir;
}

/// Records the text of AreaRecog.
class AreaSink : public Dispatch {
public:
    const TypeInfo& typeInfo() const override {
        static const TypeInfo t;
        return t;
    }
    Variant invoke(DispId id, InvokeKind, Args args) override {
        if (id == scanctl::KtOCRCtl::kEvAreaRecog && !args.empty()) text = CStr(args[0]);
        return {};
    }
    std::string text;
};

/// A control on a shown form with `document` of the bench folder loaded.
struct Placed {
    std::shared_ptr<forms::Form> form = forms::Form::create("frmBench");
    Ref<scanctl::KtOCRCtl> ctl{new scanctl::KtOCRCtl};
    Ref<AreaSink> sink{new AreaSink};
    Placed(const std::string& document, bool formOpen) {
        form->move(0, 0, kSurfaceWidth, kSurfaceHeight);
        form->adopt(ctl->userControl());
        ctl->userControl()->move(0, 0, kSurfaceWidth, kSurfaceHeight);
        form->show();
        ctl->advise(sink);
        ctl->put("strTempFolder", Variant(folder().string()));
        ctl->put("strOcrFile", Variant(document));
        ctl->put("right", Variant(std::int16_t(3)));
        ctl->put("FormOpen", Variant(formOpen));
        ctl->InitData();
    }
    ~Placed() {
        ctl->DelTempFile(ctl->backupName());
        form->unload();
    }
};

void removeBitmaps() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder(), ec))
        if (e.path().extension() == ".bmp") fs::remove(e.path(), ec);
}

// ------------------------------------------------------------------------ an area

forms::PointF viewPoint(int imageX, int imageY) {
    const forms::Screen& s = forms::app().screen();
    return {imageX * kZoom / 100 * s.twipsPerPixelX(), imageY * kZoom / 100 * s.twipsPerPixelY()};
}

void BM_AreaField_Control(benchmark::State& state) {
    Placed p("sheet.tif", true);
    scancore::putById(p.ctl->imgView(), scancore::view::kZoom, Variant(kZoom));
    scancore::callById(p.ctl->imgView(), scancore::view::kDisplay);
    forms::Ui ui(*p.form);
    const forms::PointF from = viewPoint(kLineLeft, kLineTop);
    const forms::PointF to = viewPoint(kLineLeft + kLineWidth, kLineTop + kLineHeight);
    auto area = [&] {
        ui.mouseDown("KtOCRCtl.KtImgView", from);
        ui.mouseMove("KtOCRCtl.KtImgView", to);
        p.sink->text.clear();
        const auto start = std::chrono::steady_clock::now();
        ui.mouseUp("KtOCRCtl.KtImgView", to);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    area();  // the pool's engine is started from here on
    for (auto _ : state) {
        state.SetIterationTime(area());
        if (p.sink->text.empty()) state.SkipWithError("AreaRecog brought no text");
    }
    state.SetLabel(p.sink->text);
    removeBitmaps();
}
BENCHMARK(BM_AreaField_Control)->MinTime(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_AreaField_TesseractApi(benchmark::State& state) {
    Pix* sheet = pixRead((fs::path(KT_SCAN_SHEETS) / "sheet-01.tif").c_str());
    Box* box = boxCreate(kLineLeft, kLineTop, kLineWidth, kLineHeight);
    Pix* crop = pixClipRectangle(sheet, box, nullptr);
    boxDestroy(&box);
    pixDestroy(&sheet);
    tesseract::TessBaseAPI api;
    if (api.Init(jocr::tessdataFolder().c_str(), jocr::configuredLanguages().c_str(), tesseract::OEM_DEFAULT) != 0) {
        state.SkipWithError("no engine");
        return;
    }
    api.SetVariable("debug_file", "/dev/null");
    for (auto _ : state) {
        api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
        api.SetImage(crop);
        std::unique_ptr<char[]> text(api.GetUTF8Text());
        benchmark::DoNotOptimize(text.get());
    }
    pixDestroy(&crop);
}
BENCHMARK(BM_AreaField_TesseractApi)->MinTime(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------------ the document

using kt::bench::ocrPageName;

double g_controlRate = -1, g_commandRate = -1;

/// Mean character error rate of the pages of an export text file.
double rateOfExport(const fs::path& file) {
    const std::string text = fromAcp(readWholeFile(file));
    double sum = 0;
    std::size_t start = 0;
    for (int i = 1; i <= kPages; ++i) {
        const std::size_t ff = text.find('\f', start);
        const std::string page = text.substr(start, ff == std::string::npos ? std::string::npos : ff - start);
        sum += jocr::characterErrorRate(readWholeFile(fs::path(KT_JOCR_PAGES) / ocrPageName(i, ".txt")), page);
        start = ff == std::string::npos ? text.size() : ff + 1;
    }
    return sum / kPages;
}

void BM_Pages20_SaveToTxt(benchmark::State& state) {
    Placed p("pages20.tif", false);
    std::string target;
    for (auto _ : state) {
        target = CStr(p.ctl->call("SaveToTxt"));
        if (target.empty()) {
            std::string why;
            for (const forms::ShownBox& b : forms::app().headless()->messages()) why += b.text + "; ";
            state.SkipWithError(("SaveToTxt wrote nothing: " + why).c_str());
        }
    }
    if (!target.empty()) g_controlRate = rateOfExport(target);
    state.counters["CER%"] = 100 * g_controlRate;
    removeBitmaps();
}
BENCHMARK(BM_Pages20_SaveToTxt)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Pages20_Command(benchmark::State& state) {
    for (auto _ : state) g_commandRate = kt::bench::commandErrorRate(KT_TESSERACT, KT_JOCR_PAGES, kPages, kCommandLanguages);
    state.counters["CER%"] = 100 * g_commandRate;
}
BENCHMARK(BM_Pages20_Command)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// --------------------------------------------------------------------- fixtures

std::unique_ptr<kt::test::TempRoot> g_root;

/// Starts the component's engines (one per worker) on a page of the document, as a
/// process that has read a page before has them.
void startEngines() {
    // As a bitmap file, the way the result window hands pages over.
    const fs::path bmp = folder() / "warm-up.bmp";
    Pix* page = pixRead((fs::path(KT_JOCR_PAGES) / ocrPageName(1, ".tif")).c_str());
    pixWrite(bmp.c_str(), page, IFF_BMP);
    pixDestroy(&page);
    Ref<Dispatch> ocr = createObject("FujitsuTWI.JOcrCtrl.1");
    auto i2 = [](int v) { return Variant(std::int16_t(v)); };
    ocr->call("NewJob");
    ocr->put("PageCount", i2(1));
    ocr->call("SetPicture", {i2(1), Variant(bmp.string())});
    ocr->call("SetRegion", {i2(0), i2(0), Variant(ocr->get("ImageWidth")), Variant(ocr->get("ImageHeight")), i2(0),
                            i2(5103), i2(1)});
    ocr->call("Recognize");
}

const bool kRegistered = kt::bench::addHooks({
    nullptr,
    [] {
        // The export is read back as UTF-8 whatever the locale.
        ::setenv("KT_ACP", "UTF-8", 1);
        fs::copy_file(fs::path(KT_SCAN_SHEETS) / "sheet-01.tif", folder() / "sheet.tif",
                      fs::copy_options::overwrite_existing);
        std::string cmd = KT_TIFFCP;
        for (int i = 1; i <= kPages; ++i) cmd += " '" + (fs::path(KT_JOCR_PAGES) / ocrPageName(i, ".tif")).string() + "'";
        fs::remove(folder() / "pages20.tif");
        runCommand(cmd + " '" + (folder() / "pages20.tif").string() + "'");
        g_root = kt::bench::rootWithServers({"ktimgedit.so", "kttoolbar.so", "ktimaging.so", "ktthumbnail.so",
                                             "ktjocr.so", "ktmsxml.dll", "ktgrid.so", "kttabctl.so"});
        auto backend = std::make_unique<forms::HeadlessBackend>();
        backend->setEmptyQueue(forms::EmptyQueue::DefaultAnswer);
        forms::app().setBackend(std::move(backend));
        startEngines();
    },
    [] {
        return kt::bench::recognitionNote(jocr::configuredLanguages(), jocr::configuredThreads(), "SaveToTxt",
                                          g_controlRate, g_commandRate);
    },
    [] { g_root.reset(); },
});

const bool kRatios =
    kt::bench::addRatio("one-line field, mouse release to AreaRecog, vs the API with a started engine",
                        "BM_AreaField_Control", "BM_AreaField_TesseractApi", "<= 1.3") &&
    kt::bench::addRatio("20 pages through SaveToTxt vs the tesseract command, one after another",
                        "BM_Pages20_SaveToTxt", "BM_Pages20_Command", "<= 1 / (0.35 x cores)");

}  // namespace
