// Fuzz target: parse outside text as a document (as loadXML and as file bytes), then
// read, select, move, copy and drop its nodes in orders that test node lifetimes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/comerror.h"
#include "platform/msxml/domdocument.h"
#include "platform/msxml/domnodelist.h"

namespace {

using kt::msxml::DomDocument;
using kt::msxml::DomNode;

template <class F>
void attempt(F f) {
    try {
        f();
    } catch (const kt::ComError&) {
        // Refusals are the expected answer to most of what the fuzzer tries.
    }
}

void exercise(kt::Ref<DomDocument> doc) {
    (void)doc->xml();
    (void)doc->text();
    kt::Ref<DomDocument> other = DomDocument::create();
    other->loadXML("<r/>");
    kt::Ref<DomNode> target = other->documentElement();
    kt::Ref<kt::msxml::DomNodeList> all;
    attempt([&] { all = doc->selectNodes("//node()|//@*"); });
    if (!all) return;
    for (long i = 0; i < all->length() && i < 64; ++i) {
        kt::Ref<DomNode> n = all->item(i);
        (void)n->xml();
        (void)n->text();
        (void)n->nodeName();
        attempt([&] { (void)n->nodeTypedValue(); });
        switch (i % 5) {
        case 0:
            if (kt::Ref<DomNode> p = n->parentNode()) attempt([&] { p->removeChild(*n); });
            break;
        case 1:
            attempt([&] { target->appendChild(*n); });
            break;
        case 2:
            attempt([&] { target->appendChild(*n->cloneNode(true)); });
            break;
        case 3:
            attempt([&] { n->setText("t&<"); });
            break;
        default:
            attempt([&] { n->setDataType(kt::Variant("bin.base64")); });
            break;
        }
    }
    // Replace the content while wrappers of the old one are alive, then let go of
    // things in an awkward order.
    doc->loadXML("<x/>");
    (void)other->xml();
    other = nullptr;
    (void)target->xml();
    for (long i = 0; i < all->length() && i < 64; ++i) (void)all->item(i)->xml();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    kt::Ref<DomDocument> doc = DomDocument::create();
    if (doc->loadXML(text)) exercise(doc);
    (void)doc->parseError();
    kt::Ref<DomDocument> bytes = DomDocument::create();
    std::vector<std::uint8_t> raw(data, data + size);
    attempt([&] {
        if (bytes->load(kt::Variant::bytes(std::move(raw)))) (void)bytes->xml();
    });
    return 0;
}
