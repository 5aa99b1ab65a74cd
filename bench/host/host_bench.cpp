// kthost start-up and script-to-automation calls, measured as whole processes.
//
//   BM_SpawnTrue          the reference: fork and exec of /bin/true
//   BM_KthostEmptyPage    kthost --headless on an empty page (the start-up goal: <= 150 ms)
//   BM_KthostCalls/N      a page that creates a Probe and makes N calls into it
//
// Each iteration is one process; the medians of the repetitions are the figures.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "benchmain.h"

namespace {

namespace fs = std::filesystem;

int spawn(const std::vector<std::string>& args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // Quiet: the benchmark's own output stays readable.
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

/// A data root with the test server registered and the pages, made once.
struct Fixture {
    fs::path dir;
    fs::path emptyPage;
    fs::path callsPage;

    Fixture() {
        dir = fs::temp_directory_path() / ("kthost-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        ::setenv("KT_ROOT", dir.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (spawn({KTREGSVR_EXE, "/s", KTHOST_TEST_SERVER}) != 0) throw std::runtime_error("ktregsvr failed");
        emptyPage = dir / "empty.js";
        std::ofstream(emptyPage) << "";
        callsPage = dir / "calls.js";
        std::ofstream(callsPage) << "var p = new ActiveXObject('KtHostTest.Probe');\n"
                                    "var n = Number(host.args[0]), s = 0;\n"
                                    "for (var i = 0; i < n; ++i) s += p.Echo(i);\n"
                                    "if (s !== n * (n - 1) / 2) throw new Error('wrong sum ' + s);\n";
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_SpawnTrue(benchmark::State& state) {
    for (auto _ : state) {
        if (spawn({"/bin/true"}) != 0) state.SkipWithError("/bin/true failed");
    }
}

void BM_KthostEmptyPage(benchmark::State& state) {
    const std::string page = fixture().emptyPage.string();
    for (auto _ : state) {
        if (spawn({KTHOST_EXE, "--headless", page}) != 0) state.SkipWithError("kthost failed");
    }
}

void BM_KthostCalls(benchmark::State& state) {
    const std::string page = fixture().callsPage.string();
    const std::string n = std::to_string(state.range(0));
    for (auto _ : state) {
        if (spawn({KTHOST_EXE, "--headless", page, n}) != 0) state.SkipWithError("kthost failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_SpawnTrue)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);
BENCHMARK(BM_KthostEmptyPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);
BENCHMARK(BM_KthostCalls)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

namespace {
const bool kRatios = kt::bench::addRatio("kthost start-up vs spawning /bin/true", "BM_KthostEmptyPage",
                                         "BM_SpawnTrue", "the price of the script host itself");
}  // namespace
