// The shared main of the benchmarks: every benchmark runs in repetitions
// (kDefaultRepetitions unless told otherwise), and after Google Benchmark's
// own report a summary gives each one's repetitions, minimum and median, then
// the registered ratios by minimum and by median.
//
//   addHooks / addRatio     what the bench files register
//   SummaryReporter         the console report, keeping every repetition's time
//   main                    command line, hooks, runs, summary

#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

namespace kt::bench {

namespace {

// `engine` and `reference` are keys into SummaryReporter's map, so they must match what shortName
// builds, for example "PlainWrite/Sync". A ratio whose name matches no series is left out without
// a message.
struct Ratio {
    std::string what, engine, reference, aim;
};

// The list is built on first use because addHooks runs from static initialisers of other source
// files, whose order relative to a global here is not fixed.
std::vector<Hooks>& hooks() {
    static std::vector<Hooks> h;
    return h;
}

std::vector<Ratio>& ratios() {
    static std::vector<Ratio> r;
    return r;
}

// The times of one benchmark's repetitions, in seconds.
struct Series {
    std::vector<double> seconds;
    std::int64_t family = 0;  // registration order, also when repetitions interleave
    std::int64_t instance = 0;
    benchmark::TimeUnit unit = benchmark::kNanosecond;
    bool realTime = false;
    std::string error;

    // Needs at least one time: with an empty vector the iterator dereferenced would be end(). Both
    // callers check `seconds` first, and median has the same precondition.
    double min() const { return *std::min_element(seconds.begin(), seconds.end()); }
    // Sorts a copy, so the times stay in run order. An even count averages the middle two: {4, 1,
    // 3, 2} sorts to 1, 2, 3, 4 and gives (2 + 3) / 2 = 2.5.
    double median() const {
        std::vector<double> s = seconds;
        std::sort(s.begin(), s.end());
        const std::size_t n = s.size();
        return n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
    }
};

// The name a bench file uses: the function and its arguments.
std::string shortName(const benchmark::BenchmarkReporter::Run& run) {
    return run.run_name.args.empty() ? run.run_name.function_name
                                     : run.run_name.function_name + "/" + run.run_name.args;
}

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions the library also reports aggregates such as mean and standard
            // deviation; taken as runs, they would count as extra samples.
            if (run.run_type != Run::RT_Iteration) continue;
            const std::string name = shortName(run);
            if (!m_series.count(name)) m_order.push_back(name);
            Series& s = m_series[name];
            s.family = run.family_index;
            s.instance = run.per_family_instance_index;
            // A failed repetition adds no time but leaves earlier ones in place, so printSummary
            // shows the failure only when no repetition succeeded.
            if (run.error_occurred) {
                s.error = run.error_message;
                continue;
            }
            // The time the benchmark asked for: wall time with UseRealTime
            // (or manual time), CPU time otherwise.
            s.realTime = !run.run_name.time_type.empty();
            s.unit = run.time_unit;
            const double t = s.realTime ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
            // The adjusted time is per iteration in the run's own unit. Dividing by the multiplier
            // makes seconds: 2.5 ms / 1000 = 0.0025. Ratios can then compare benchmarks that
            // report in different units.
            s.seconds.push_back(t / benchmark::GetTimeUnitMultiplier(run.time_unit));
        }
    }

    void printSummary() {
        // Interleaved repetitions can arrive in any order, so rows are sorted by family and then
        // by instance within it.
        std::stable_sort(m_order.begin(), m_order.end(), [this](const std::string& a, const std::string& b) {
            const Series &x = m_series.at(a), &y = m_series.at(b);
            return std::tie(x.family, x.instance) < std::tie(y.family, y.instance);
        });
        std::printf("\n%-52s %5s %14s %14s  %s\n", "benchmark", "reps", "minimum", "median", "time");
        for (const std::string& name : m_order) {
            const Series& s = m_series.at(name);
            if (s.seconds.empty()) {
                std::printf("%-52s  failed: %s\n", name.c_str(), s.error.c_str());
                continue;
            }
            const double k = benchmark::GetTimeUnitMultiplier(s.unit);
            const char* unit = benchmark::GetTimeUnitString(s.unit);
            std::printf("%-52s %5zu %11.3f %-2s %11.3f %-2s  %s\n", name.c_str(), s.seconds.size(), s.min() * k, unit,
                        s.median() * k, unit, s.realTime ? "real" : "cpu");
        }
    }

    void printRatios() const {
        bool header = false;
        for (const Ratio& r : ratios()) {
            auto a = m_series.find(r.engine), b = m_series.find(r.reference);
            // Both sides need a time, so a benchmark that was filtered out or failed every
            // repetition drops its ratios.
            if (a == m_series.end() || b == m_series.end() || a->second.seconds.empty() || b->second.seconds.empty())
                continue;
            if (!header) {
                std::printf("\n%-48s %10s %10s  %s\n", "ratio (engine / reference)", "by min", "by median", "aim");
                header = true;
            }
            std::printf("%-48s %10.3f %10.3f  %s\n", r.what.c_str(), a->second.min() / b->second.min(),
                        a->second.median() / b->second.median(), r.aim.c_str());
        }
    }

private:
    std::vector<std::string> m_order;
    std::map<std::string, Series> m_series;
};

}  // namespace

bool addHooks(Hooks h) {
    hooks().push_back(std::move(h));
    return true;
}

bool addRatio(std::string what, std::string engine, std::string reference, std::string aim) {
    ratios().push_back({std::move(what), std::move(engine), std::move(reference), std::move(aim)});
    return true;
}

}  // namespace kt::bench

int main(int argc, char** argv) {
    using namespace kt::bench;
    // Runs before the library sees the command line, so a child mode can take arguments the
    // library would reject. The first hook to return a value ends the program; later hooks are not
    // asked.
    for (const Hooks& h : hooks())
        if (h.instead)
            if (std::optional<int> status = h.instead(argc, argv)) return *status;

    std::vector<char*> args(argv, argv + argc);
    // `args` holds a bare pointer into this string, so it must outlive the parsing.
    static std::string repetitions = "--benchmark_repetitions=" + std::to_string(kDefaultRepetitions);
    // Compares the 23 characters of the flag's name, so any "=N" after it matches and the default
    // is not added.
    if (std::none_of(args.begin(), args.end(),
                     [](const char* a) { return std::strncmp(a, "--benchmark_repetitions", 23) == 0; }))
        args.insert(args.begin() + 1, repetitions.data());
    // Counted before the terminating null is appended, as with argc. Initialize then removes the
    // flags it knows and lowers `count`; what remains is unrecognised and ends the program with
    // status 1.
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::AddCustomContext("build type", KT_BUILD_TYPE);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

    // Must precede RunSpecifiedBenchmarks, or benchmarks registered by these hooks would not run.
    for (const Hooks& h : hooks())
        if (h.before) h.before();
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    reporter.printRatios();
    // Called after the runs, so a note can contain values measured during them.
    for (const Hooks& h : hooks())
        if (h.note) std::printf("%s\n", h.note().c_str());
    std::fflush(stdout);
    for (const Hooks& h : hooks())
        if (h.after) h.after();
    benchmark::Shutdown();
    return 0;
}
