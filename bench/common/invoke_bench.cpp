// Late-bound invoke by dispatch id and by name, against a direct virtual call of
// the same work, with the ratios of the three.
#include <benchmark/benchmark.h>

#include <memory>

#include "benchmain.h"
#include "common/dispatch.h"
#include "counter.h"

using namespace kt;

namespace {

// The abstract base gives the baseline a real vtable call, with the same argument types that the
// invoke benchmarks pack into variants.
struct Adder {
    virtual ~Adder() = default;
    virtual std::int32_t add(std::int32_t step, std::int16_t times) = 0;
};
struct DirectAdder : Adder {
    std::int32_t value = 0;
    // Without noinline the body could be merged into the timing loop, leaving no call to measure.
    __attribute__((noinline)) std::int32_t add(std::int32_t step, std::int16_t times) override {
        return value += step * times;
    }
};

void DirectVirtualCall(benchmark::State& state) {
    std::unique_ptr<Adder> impl(new DirectAdder);
    Adder* a = impl.get();
    // Makes the pointer opaque to the optimizer, so it cannot deduce DirectAdder and bypass the
    // virtual dispatch.
    benchmark::DoNotOptimize(a);
    benchmark::ClobberMemory();
    for (auto _ : state) benchmark::DoNotOptimize(a->add(1, 1));
}
BENCHMARK(DirectVirtualCall);

void InvokeByDispid(benchmark::State& state) {
    Ref<kttest::Counter> c(new kttest::Counter);
    Dispatch* d = c.get();
    for (auto _ : state) {
        // Built inside the loop, so both invoke timings include constructing the two variants.
        Variant args[2] = {Variant(std::int32_t(1)), Variant(std::int16_t(1))};
        // The literal id skips the lookup; it must stay the id of "add", or the ratios compare
        // different work.
        benchmark::DoNotOptimize(d->invoke(2, InvokeKind::Method, Args(args)));
    }
}
BENCHMARK(InvokeByDispid);

void InvokeByName(benchmark::State& state) {
    Ref<kttest::Counter> c(new kttest::Counter);
    Dispatch* d = c.get();
    for (auto _ : state) {
        Variant args[2] = {Variant(std::int32_t(1)), Variant(std::int16_t(1))};
        // The name is resolved anew on each iteration, never cached, which is the cost the last
        // ratio isolates.
        benchmark::DoNotOptimize(d->invoke(d->getIdOfName("add"), InvokeKind::Method, Args(args)));
    }
}
BENCHMARK(InvokeByName);

// The strings must match the registered benchmark function names; && stops registering after a
// false result.
const bool kRatios =
    kt::bench::addRatio("invoke by dispatch id vs a virtual call", "InvokeByDispid", "DirectVirtualCall",
                        "lower is better") &&
    kt::bench::addRatio("invoke by name vs a virtual call", "InvokeByName", "DirectVirtualCall", "lower is better") &&
    kt::bench::addRatio("invoke by name vs by dispatch id", "InvokeByName", "InvokeByDispid", "the cost of the lookup");

}  // namespace
