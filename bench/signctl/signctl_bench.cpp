// KtOstrel benchmarks.
//
//   BM_Libxml2Parse      the signature XML (20 signers x 500 points) parsed by libxml2
//                        alone: the reference of the load
//   BM_LoadSignsXml      the same text through the DOM service and SignsXML into a control
//   BM_DomLoadXml, BM_SignsXmlOfParsedElement  the two halves of that load
//   BM_Paint10000Points  the off-screen paint of those 10,000 points at 400 x 200
//   BM_SignXmlNode       the current signer's 500 points written back as XML text
//   BM_SaveSigns         the current signer's sign stream
#include <benchmark/benchmark.h>

#include "benchmain.h"

#include <memory>
#include <string>

#include <libxml/parser.h>

#include "common/server.h"
#include "platform/ado/adomodule.h"
#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/forms/headlessbackend.h"
#include "platform/forms/usercontrol.h"
#include "platform/msxml/msxmlmodule.h"
#include "signctl/latebound.h"
#include "signctl/ostrel.h"
#include "signctl/signpainter.h"

namespace {

using kt::signctl::Ostrel;

// 20 signers x 10 curves x 50 points make the 10,000 points that BM_LoadSignsXml checks for. The
// name of BM_Paint10000Points and its counter state the same total, so these three constants and
// that name change together.
constexpr int kSigners = 20;
constexpr int kCurvesPerSigner = 10;
constexpr int kPointsPerCurve = 50;

/// The XML a page hands to SignsXML: one sign_item per signer, each with ten curves of
/// fifty points in a 400 x 200 frame.
const std::string& signaturesXml() {
    // Built on the first call and then kept, so the reference stays valid and the benchmarks all
    // measure the same bytes.
    static const std::string text = [] {
        std::string x = "<signs>";
        for (int s = 0; s < kSigners; ++s) {
            // Ids count from 1 and the user names from 0: the first item is id 1 with user0, the
            // last id 20 with user19.
            x += "<sign_item><s_id>" + std::to_string(s + 1) + "</s_id><s_author>user" + std::to_string(s) +
                 "</s_author><s_author_name>签名人" + std::to_string(s) +
                 "</s_author_name><s_time>2006-01-04 09:05</s_time><s_sign_content>";
            for (int c = 0; c < kCurvesPerSigner; ++c) {
                x += "<curve><cl>255</cl><tn>2</tn><fw>400</fw><fh>200</fh><ps>";
                for (int p = 0; p < kPointsPerCurve; ++p) {
                    // The remainders keep x in 0..399 and y in 0..199, inside the frame written as
                    // fw and fh. Signer s = 1, curve c = 2, point p = 10 gives x = 19 + 70 = 89
                    // and y = 34 + 30 + 1 = 65. A curve may wrap: for s = 19, x goes from 396 at p
                    // = 5 to 3 at p = 6, which makes one long segment across the frame.
                    const int px = (s * 19 + p * 7) % 400, py = (c * 17 + p * 3 + s) % 200;
                    x += "<p>" + std::to_string(px) + "," + std::to_string(py) + "</p>";
                }
                x += "</ps></curve>";
            }
            x += "</s_sign_content></sign_item>";
        }
        return x + "</signs>";
    }();
    return text;
}

// The process-wide set-up that the control benchmarks share. The DOM service has to be registered
// before element() can create a document by its name.
struct Fixture {
    Fixture() {
        kt::forms::app().setBackend(std::make_unique<kt::forms::HeadlessBackend>());
        kt::msxml::registerMsxmlInProcess();
        kt::ado::registerAdoInProcess();
        form = kt::forms::Form::create("frmBench");
        // With the form in pixels, the 400 x 200 given to move() in control() is the same size as
        // the frame of the curves in the XML.
        form->setScaleMode(kt::forms::ScaleMode::Pixels);
    }
    // Each call makes a new, empty control on the one shared form, so a load never starts from the
    // strokes of the previous iteration.
    kt::Ref<Ostrel> control() {
        kt::Ref<Ostrel> c(new Ostrel);
        form->adopt(c->userControl());
        c->userControl()->move(0, 0, 400, 200);
        return c;
    }
    // Parses the text anew on each call and hands out only the root element; the local reference
    // to the document ends on return.
    kt::Ref<kt::Dispatch> element() {
        kt::Ref<kt::Dispatch> doc = kt::createObject("MSXML2.DOMDocument");
        doc->call("loadXML", {kt::Variant(signaturesXml())});
        return kt::signctl::getObject(*doc, "documentElement");
    }
    std::shared_ptr<kt::forms::Form> form;
};

// Made on first use. The benchmarks call it ahead of their loops, which keeps the backend and the
// registrations out of the measured time.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_Libxml2Parse(benchmark::State& state) {
    const std::string& text = signaturesXml();
    for (auto _ : state) {
        // The text has no XML declaration, so the encoding is passed in. Freeing the tree is part
        // of the measured time, as the release of the DOM objects is in BM_LoadSignsXml.
        xmlDocPtr doc = xmlReadMemory(text.data(), int(text.size()), nullptr, "UTF-8", XML_PARSE_NONET);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_Libxml2Parse)->Unit(benchmark::kMillisecond);

void BM_LoadSignsXml(benchmark::State& state) {
    Fixture& f = fixture();
    const std::string& text = signaturesXml();
    for (auto _ : state) {
        kt::Ref<Ostrel> c = f.control();
        c->put("SignsXML", kt::Variant(f.element()));
        // A load that drops points would look fast, so a count other than 10,000 turns the run
        // into an error instead of a time.
        if (c->store().pointCount() != std::size_t(kSigners * kCurvesPerSigner * kPointsPerCurve))
            state.SkipWithError("the load lost points");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_LoadSignsXml)->Unit(benchmark::kMillisecond);

/// The two halves of the load: the page's loadXML, and SignsXML on the parsed element.
void BM_DomLoadXml(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(f.element());
}
BENCHMARK(BM_DomLoadXml)->Unit(benchmark::kMillisecond);

// The element is parsed once, ahead of the loop; the time covers making a control and filling it
// from that element.
void BM_SignsXmlOfParsedElement(benchmark::State& state) {
    Fixture& f = fixture();
    kt::Ref<kt::Dispatch> el = f.element();
    for (auto _ : state) {
        kt::Ref<Ostrel> c = f.control();
        c->put("SignsXML", kt::Variant(el));
        benchmark::DoNotOptimize(c->store().lines.size());
    }
}
BENCHMARK(BM_SignsXmlOfParsedElement)->Unit(benchmark::kMillisecond);

void BM_Paint10000Points(benchmark::State& state) {
    Fixture& f = fixture();
    kt::Ref<Ostrel> c = f.control();
    c->put("SignsXML", kt::Variant(f.element()));
    // Reports the count really loaded, so a short load shows beside the paint time.
    state.counters["points"] = double(c->store().pointCount());
    for (auto _ : state) {
        QImage img = c->render();
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_Paint10000Points)->Unit(benchmark::kMillisecond);

void BM_SignXmlNode(benchmark::State& state) {
    Fixture& f = fixture();
    kt::Ref<Ostrel> c = f.control();
    c->put("SignsXML", kt::Variant(f.element()));
    // 1 is the s_id of the first item in the text; one signer has 10 x 50 = 500 of the loaded
    // points.
    c->put("EntryID", kt::Variant(std::int32_t(1)));
    for (auto _ : state) {
        // The time covers building the node, reading its text and converting that to UTF-8.
        std::string xml = kt::signctl::requireObject(c->get("SignXmlNode"))->get("xml").toUtf8();
        benchmark::DoNotOptimize(xml.data());
    }
}
BENCHMARK(BM_SignXmlNode)->Unit(benchmark::kMillisecond);

void BM_SaveSigns(benchmark::State& state) {
    Fixture& f = fixture();
    kt::Ref<Ostrel> c = f.control();
    c->put("SignsXML", kt::Variant(f.element()));
    c->put("EntryID", kt::Variant(std::int32_t(1)));
    for (auto _ : state) benchmark::DoNotOptimize(c->SaveSigns());
}
BENCHMARK(BM_SaveSigns)->Unit(benchmark::kMicrosecond);

// Initialised at program start for the effect of the calls. The names must match the benchmark
// functions exactly, and a call that returned false would keep the ones after it from running.
// Only the first entry states a bound; the other two carry a note on where the time goes.
const bool kRatios =
    kt::bench::addRatio("load of the signature XML vs libxml2 parsing it", "BM_LoadSignsXml", "BM_Libxml2Parse",
                        "<= 2 (the DOM and the stream reader on top of the parse)") &&
    kt::bench::addRatio("loadXML alone vs libxml2 parsing it", "BM_DomLoadXml", "BM_Libxml2Parse",
                        "the page's string handed over and converted") &&
    kt::bench::addRatio("SignsXML of a parsed element vs libxml2 parsing it", "BM_SignsXmlOfParsedElement",
                        "BM_Libxml2Parse", "two late-bound calls a point");

}  // namespace
