// UserDlg.FindFilesAPI, called through the member table as a host calls it, over a
// tree of 100,000 files (10 x 100 folders of 100 files, one in ten a .tif), against
// `find DIR -name PATTERN` over the same tree in the same run, page cache warm.
// Each iteration's time is the search alone (the control is made off the clock);
// the tree is made before the first benchmark and removed after the last.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "benchmain.h"
#include "common/variant.h"
#include "dlgctl/userdlg.h"
#include "platform/comdlg/module.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path g_tree;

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

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Find(benchmark::State& state, const char* pattern) {
    const std::string dir = g_tree.string();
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
        state.SetIterationTime(secondsSince(start));
    }
}

void FindFilesAPI(benchmark::State& state, const char* pattern) {
    std::int16_t found = 0;
    for (auto _ : state) {
        // A fresh control each time: the collected paths would grow otherwise.
        kt::Ref<kt::dlgctl::UserDlg> fresh(new kt::dlgctl::UserDlg);
        kt::Variant path(g_tree.string()), search(pattern), files(std::int16_t(0)), dirs(std::int16_t(0)), all(true);
        const auto start = std::chrono::steady_clock::now();
        fresh->call("FindFilesAPI", {kt::Variant::byRef(&path), kt::Variant::byRef(&search), kt::Variant::byRef(&files),
                                     kt::Variant::byRef(&dirs), kt::Variant::byRef(&all)});
        state.SetIterationTime(secondsSince(start));
        found = files.i2();
    }
    state.counters["found"] = found;
}

BENCHMARK_CAPTURE(Find, tif, "*.tif")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(FindFilesAPI, tif, "*.tif")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(Find, one, "page7.txt")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(FindFilesAPI, one, "page7.txt")->Unit(benchmark::kMillisecond)->UseManualTime();

const bool kRegistered = kt::bench::addHooks({
    {},
    [] {
        kt::comdlg::registerComDlgInProcess();
        makeTree();
    },
    [] { return std::string("tree: 100,000 files of 1 byte in 1,000 folders (10,000 .tif), page cache warm"); },
    [] {
        std::error_code ec;
        fs::remove_all(g_tree, ec);
    },
});

const bool kRatios = kt::bench::addRatio("FindFilesAPI *.tif vs find -name", "FindFilesAPI/tif",
                                         "Find/tif", "lower is better") &&
                     kt::bench::addRatio("FindFilesAPI page7.txt vs find -name", "FindFilesAPI/one",
                                         "Find/one", "lower is better");

}  // namespace
