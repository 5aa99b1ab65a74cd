// Fuzz target: the SignsXML reader on untrusted XML text. The text is parsed by the
// DOM service, handed to a control as SignsXML (rows built in a recordset, converted
// to sign streams and loaded), then painted and written back; what SaveSigns writes
// must read back whole.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/server.h"
#include "platform/ado/adomodule.h"
#include "platform/forms/application.h"
#include "platform/forms/headlessbackend.h"
#include "platform/forms/usercontrol.h"
#include "platform/msxml/msxmlmodule.h"
#include "signctl/latebound.h"
#include "signctl/ostrel.h"
#include "signctl/signstream.h"

using namespace kt::signctl;

namespace {

kt::forms::HeadlessBackend& setUp() {
    static kt::forms::HeadlessBackend* backend = [] {
        auto b = std::make_unique<kt::forms::HeadlessBackend>();
        b->setEmptyQueue(kt::forms::EmptyQueue::DefaultAnswer);  // error boxes just close
        kt::forms::HeadlessBackend* raw = b.get();
        kt::forms::app().setBackend(std::move(b));
        kt::msxml::registerMsxmlInProcess();
        kt::ado::registerAdoInProcess();
        return raw;
    }();
    return *backend;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kt::forms::HeadlessBackend& headless = setUp();
    headless.clearShown();
    kt::Ref<kt::Dispatch> doc = kt::createObject("MSXML2.DOMDocument");
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!doc->call("loadXML", {kt::Variant(text)}).toBool()) return 0;
    kt::Variant root = doc->get("documentElement");

    kt::Ref<Ostrel> c(new Ostrel);
    c->userControl()->move(0, 0, 400 * 15, 200 * 15);  // 400 x 200 pixels, unplaced: twips
    c->put("SignsXML", root);
    c->render();
    for (const auto& l : c->store().lines) {
        // Every stroke came through an i16 field of the stream.
        if (l->width < -32768 || l->width > 32767 || l->points.size() > 32767) std::abort();
    }
    if (!c->store().lines.empty()) c->setEntryId(c->store().lines.front()->ownerId);
    kt::Variant saved = c->SaveSigns();
    SignStreamContent back = readSignStream(saved.array()->byteData(), c->entryId(), nullptr);
    if (back.status != SignStreamStatus::Complete) std::abort();
    requireObject(c->get("SignXmlNode"));
    return 0;
}
