// The office frame measured beside its reference, in one run:
//
//   open a 50-page .docx and show page 1 in the control (the helper warm)
//                                  vs soffice --headless --convert-to pdf of the same file
//   the cold start: a helper started and a new Writer document made, with the
//   profile already there and with a new profile
//
// The frame runs on the headless backend at 800 × 1000 pixels. The document is made
// once in the temporary folder (a flat ODT of 50 pages of Chinese and Latin text,
// turned into .docx by soffice).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "benchmain.h"
#include "benchsupport.h"
#include "platform/dsoframer/documentview.h"
#include "platform/dsoframer/framercontrol.h"
#include "platform/dsoframer/officeprocess.h"
#include "platform/forms/application.h"
#include "platform/forms/headlessbackend.h"
#include "platform/forms/usercontrol.h"

namespace fs = std::filesystem;
using namespace kt;

namespace {

constexpr int kPages = 50;

// The folder is made on the first call and the same path is returned afterwards, so the document,
// the soffice profile, the PDF output and the data root all sit under one place.
const fs::path& folder() {
    static const fs::path f = kt::bench::benchFolder("kt-office-bench");
    return f;
}

// Returns the status of std::system, where 0 means success; the command's own output is dropped so
// it doesn't mix with the benchmark table.
int shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

std::string soffice() {
    return "soffice -env:UserInstallation=file://" + (folder() / "soffice-profile").string() + " --headless ";
}

// Built on the first call and kept for the process. A report.docx already in the folder is
// returned as it is, so a change to the text below shows only once that file is gone.
const fs::path& document() {
    static const fs::path docx = [] {
        const fs::path fodt = folder() / "report.fodt";
        const fs::path out = folder() / "report.docx";
        if (fs::exists(out)) return out;
        std::ofstream f(fodt);
        // The Break style puts a page break before its paragraph, which is what starts each new
        // page.
        f << R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:automatic-styles><style:style style:name="Break" style:family="paragraph"><style:paragraph-properties fo:break-before="page"/></style:style></office:automatic-styles>
<office:body><office:text>
)";
        // Each pass writes one heading in the Break style and 12 body paragraphs, 600 body
        // paragraphs in all; the page count holds as long as 12 of them fit on one page.
        for (int page = 1; page <= kPages; ++page) {
            f << "<text:p text:style-name=\"Break\">第 " << page << " 页 Page " << page << "</text:p>\n";
            for (int p = 0; p < 12; ++p)
                f << "<text:p>本段是用于测量的正文，包含中文和 Latin text, 以便排版引擎处理两种文字。"
                     "The quick brown fox jumps over the lazy dog; 数字 0123456789。</text:p>\n";
        }
        f << "</office:text></office:body></office:document>\n";
        // Closed before the conversion, since soffice reads the file from disk and buffered text
        // would be missing.
        f.close();
        // soffice names its output after the input, so report.fodt becomes report.docx, the path
        // returned here.
        shell(soffice() + "--convert-to docx --outdir '" + folder().string() + "' '" + fodt.string() + "'");
        return out;
    }();
    return docx;
}

// Called by the start hook and again by each benchmark; the flag keeps a later call from replacing
// the backend while controls use it.
void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    ::setenv("KT_ROOT", (folder() / "root").c_str(), 1);
    forms::Application::instance().setBackend(std::make_unique<forms::HeadlessBackend>());
}

void BM_FrameOpenShowPage1(benchmark::State& state) {
    setUp();
    const fs::path doc = document();
    Ref<dsoframer::FramerControl> frame(new dsoframer::FramerControl);
    // Control sizes are in twips, 15 to a pixel: 12000 x 15000 twips match the 800 x 1000 image
    // painted below.
    frame->userControl()->move(0, 0, 800 * 15, 1000 * 15);
    frame->call("CreateNew", {Variant("Word.Document")});  // the helper warm
    forms::Image image(800, 1000);
    auto painter = forms::Application::instance().backend().createPainter(image);
    for (auto _ : state) {
        frame->call("Open", {Variant(doc.string())});
        frame->view().paint(*painter);
        benchmark::DoNotOptimize(frame->view().lastTile().data());
    }
    // Looked at after the loop, so the check adds nothing to the measured time.
    if (frame->view().lastTile().isNull()) state.SkipWithError("nothing shown");
}
// Real time is used because work done in another process doesn't count in this one's CPU time.
BENCHMARK(BM_FrameOpenShowPage1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SofficeConvertToPdf(benchmark::State& state) {
    setUp();
    const fs::path doc = document();
    const fs::path out = folder() / "pdf";
    const std::string command = soffice() + "--convert-to pdf --outdir '" + out.string() + "' '" + doc.string() + "'";
    shell(command);  // its profile made once, outside the timing
    for (auto _ : state)
        if (shell(command) != 0) state.SkipWithError("soffice failed");
}
BENCHMARK(BM_SofficeConvertToPdf)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

// Argument 0 keeps the profile folder, 1 deletes it before each start with the clock paused.
void BM_HelperColdStart(benchmark::State& state) {
    setUp();
    const bool newProfile = state.range(0) != 0;
    for (auto _ : state) {
        if (newProfile) {
            state.PauseTiming();
            std::error_code ec;
            fs::remove_all(folder() / "root" / "office", ec);
            state.ResumeTiming();
        }
        dsoframer::OfficeProcess office;
        office.call({"new", "swriter"});
        state.PauseTiming();
        // Stopped explicitly while the clock is paused, because the destructor runs at the end of
        // the pass, after timing has resumed.
        office.stop();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HelperColdStart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

const bool kRegistered = kt::bench::addHooks({
    nullptr,
    [] {
        setUp();
        document();
    },
    [] { return std::string("the frame at 800 x 1000 pixels, headless; soffice with a profile of its own, made before the clock"); },
    [] { dsoframer::stopIdleHelpers(); },
});

// The two names must match the registered benchmarks. With a conversion of 2000 ms, the limit
// allows 3000 ms for the open.
const bool kRatios = kt::bench::addRatio("open a 50-page .docx, show page 1 (helper warm)", "BM_FrameOpenShowPage1",
                                         "BM_SofficeConvertToPdf", "<= 1.5");

}  // namespace
