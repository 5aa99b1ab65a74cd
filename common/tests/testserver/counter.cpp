/*
 * Describes the Counter class to the runtime and offers it as a loadable server. Its members are
 * lambdas in a table that info() builds; a call by name or id ends in one of them with the object
 * and its arguments. The server module refers to the same table and adds a factory, and the macro
 * at the end receives that module.
 */
#include "counter.h"

#include "common/server.h"
#include "guids.h"

namespace kttest {

using namespace kt;

// The table is built on the first call and then shared by all Counter objects. Being static, it
// outlives them, so the module may keep its address.
const TypeInfo& Counter::info() {
    static const TypeInfo t =
        Members<Counter>("_Counter", kIidCounter)
            .olderIids({kIidCounterV1})
            .prop("Value", 0, VT_I4, [](Counter& c) { return Variant(c.value); },
                  [](Counter& c, Variant& v) { c.value = v.i4(); })
            .prop("Name", 1, VT_BSTR, [](Counter& c) { return Variant(c.name); },
                  [](Counter& c, Variant& v) { c.name = v.bstr().utf8(); })
            // Add(step, [times = 1]): value += step * times; returns the new value.
            .method("Add", 2, {in("step", VT_I4), opt("times", VT_I2, std::int16_t(1))}, VT_I4,
                    [](Counter& c, Args a) {
                        // A caller who leaves out times gets the declared default here, so a[1]
                        // can be read without a check.
                        c.value += a[0].i4() * a[1].i2();
                        return Variant(c.value);
                    })
            // Swap(a&, b&): exchanges the two by-reference strings.
            .sub("Swap", 3, {ref("a", VT_BSTR), ref("b", VT_BSTR)}, [](Counter&, Args a) { std::swap(a[0], a[1]); })
            // Secret(): reachable by name, not listed.
            .method("Secret", 4, {}, VT_BSTR, [](Counter&, Args) { return Variant("hidden"); })
            .hidden()
            // Ask(): fires Asking(answer&) and returns what the sink put into answer.
            .method("Ask", 5, {}, VT_VARIANT,
                    [](Counter& c, Args) {
                        // Stays "none" when no sink changes it. The event argument refers to this
                        // local, so a sink has to write its answer before fire returns.
                        Variant answer("none");
                        Variant args[1] = {Variant::byRef(&answer)};
                        // The number must match the id declared for Asking in events() below,
                        // which is also the one the probe's sink tests for.
                        c.fire(1, args);
                        return answer;
                    })
            .sub("Fail", 6, {}, [](Counter&, Args) { raiseVb(vberr::FileNotFound, {}, "Counter"); })
            .events("_CounterEvents", kIidCounterEvents, {{"Asking", 1, {ref("answer", VT_VARIANT)}}})
            .build();
    return t;
}

ServerModule& testServerModule() {
    static ServerModule m{"KtTestServer.dll",
                          {kLibidTestServer, "KtTestServerLib", "1.0", "Kt test server"},
                          {{kClsidCounter, "KtTest.Counter", "Counter", &Counter::info(),
                            [] { return Ref<Dispatch>(new Counter); }}}};
    return m;
}

}  // namespace kttest

// Stands outside the namespace, hence the qualified name.
KT_DEFINE_SERVER(kttest::testServerModule)
