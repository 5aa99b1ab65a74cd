// UserDlg.FindFilesAPI, called through the member table as a host calls it, over a
// tree of 100,000 files (10 x 100 folders of 100 files, one in ten a .tif), against
// `find DIR -name PATTERN` over the same tree in the same run, page cache warm.
// Prints the time ratio of each pattern after the table.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "common/variant.h"
#include "dlgctl/userdlg.h"
#include "platform/comdlg/module.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path g_tree;
std::map<std::string, double> g_seconds;  // mean seconds per run of each case

void makeTree() {
    g_tree = fs::temp_directory_path() / ("kt-bench-dlgctl-" + std::to_string(::getpid()));
    for (int a = 0; a < 10; ++a) {
        for (int b = 0; b < 100; ++b) {
            const fs::path dir = g_tree / ("part" + std::to_string(a)) / ("box" + std::to_string(b));
            fs::create_directories(dir);
            for (int f = 0; f < 100; ++f) {
                const std::string name = "page" + std::to_string(f) + (f % 10 == 0 ? ".tif" : ".txt");
                const int fd = ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd >= 0) {
                    if (::write(fd, "x", 1) != 1) std::perror("write");
                    ::close(fd);
                }
            }
        }
    }
}

void record(benchmark::State& state, const std::string& name, double seconds) {
    g_seconds[name] = seconds / static_cast<double>(state.iterations());
}

void Find(benchmark::State& state, const char* pattern) {
    const std::string dir = g_tree.string();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const char* argv[] = {"find", dir.c_str(), "-name", pattern, nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "find", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            state.SkipWithError("find cannot be started");
        posix_spawn_file_actions_destroy(&actions);
        ::waitpid(pid, nullptr, 0);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    record(state, std::string("find ") + pattern, seconds);
}

void FindFilesAPI(benchmark::State& state, const char* pattern) {
    kt::comdlg::registerComDlgInProcess();
    double seconds = 0;
    std::int16_t found = 0;
    for (auto _ : state) {
        // A fresh control each time: the collected paths would grow otherwise.
        kt::Ref<kt::dlgctl::UserDlg> fresh(new kt::dlgctl::UserDlg);
        kt::Variant path(g_tree.string()), search(pattern), files(std::int16_t(0)), dirs(std::int16_t(0)), all(true);
        const auto start = std::chrono::steady_clock::now();
        fresh->call("FindFilesAPI", {kt::Variant::byRef(&path), kt::Variant::byRef(&search), kt::Variant::byRef(&files),
                                     kt::Variant::byRef(&dirs), kt::Variant::byRef(&all)});
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        found = files.i2();
    }
    state.counters["found"] = found;
    record(state, std::string("FindFilesAPI ") + pattern, seconds);
}

BENCHMARK_CAPTURE(Find, tif, "*.tif")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(FindFilesAPI, tif, "*.tif")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Find, one, "page7.txt")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(FindFilesAPI, one, "page7.txt")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    makeTree();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const char* p : {"*.tif", "page7.txt"}) {
        const auto ours = g_seconds.find(std::string("FindFilesAPI ") + p);
        const auto ref = g_seconds.find(std::string("find ") + p);
        if (ours != g_seconds.end() && ref != g_seconds.end())
            std::printf("FindFilesAPI / find -name %s over 100,000 files: %.2f\n", p, ours->second / ref->second);
    }
    std::error_code ec;
    fs::remove_all(g_tree, ec);
    return 0;
}
