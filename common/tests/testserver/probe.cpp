// Drives the test server from a separate process: creates it by ProgID through
// the registry and prints what each call gave, one "name=value" per line.
#include <cstdio>

#include "common/dispatch.h"
#include "common/server.h"

using namespace kt;

namespace {

// Receives the events of Counter. Its type description is empty because invoke is overridden and
// picks the event by id, without a table of members.
class Sink : public Dispatch {
public:
    const TypeInfo& typeInfo() const override {
        static const TypeInfo t;
        return t;
    }
    Variant invoke(DispId id, InvokeKind, Args args) override {
        // Writing through the reference changes the variable inside Counter's Ask, which then
        // returns it. Other events or argument shapes are ignored.
        if (id == 1 && !args.empty() && args[0].isByRef()) args[0].deref() = Variant("from sink");
        return {};
    }
};

}  // namespace

int main() {
    try {
        Ref<Dispatch> c = createObject("KtTest.Counter");
        // The sums printed below build on this value, so the order of the calls matters: 40 + 1 *
        // 2 = 42, then 42 + 3 * 1 = 45.
        c->put("value", Variant(std::int32_t(40)));
        std::printf("add=%d\n", c->call("ADD", {Variant(std::int32_t(1)), Variant(std::int16_t(2))}).i4());
        // The step is passed as text and has to be converted to the declared integer type.
        std::printf("addDefault=%d\n", c->call("add", {Variant("3")}).i4());
        Variant a("left"), b("right");
        c->call("Swap", {Variant::byRef(&a), Variant::byRef(&b)});
        std::printf("swap=%s,%s\n", a.toUtf8().c_str(), b.toUtf8().c_str());
        std::printf("secret=%s\n", c->call("secret").toUtf8().c_str());
        // Prints 1 when the earlier interface id leads to the very same object.
        std::printf("older=%d\n", c->queryInterface(Guid::of("{1063E5BC-9BE0-404D-B159-91169AAE5CD4}")) == c.get());
        c->advise(Ref<Dispatch>(new Sink));
        std::printf("ask=%s\n", c->call("Ask").toUtf8().c_str());
        // Caught here because this error is expected; in the outer handler it would end the probe
        // with exit code 1.
        try {
            c->call("Fail");
        } catch (const ComError& e) {
            std::printf("fail=%08X %s\n", static_cast<unsigned>(e.hr), e.description.c_str());
        }
        return 0;
    } catch (const ComError& e) {
        std::printf("error=%08X %s\n", static_cast<unsigned>(e.hr), e.description.c_str());
        return 1;
    }
}
