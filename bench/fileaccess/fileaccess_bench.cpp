// KtFileSys.ReadFile, ReadFileV and WriteFile on a 64 MiB file, called through the
// member table as a host calls them, against plain read(2) and write(2) of the same
// file in the same run. Report the time ratios and the peak memory of each case.
//
// Contents:
//   the cases          plain read and write (with and without fsync), and the three members
//   timing benchmarks  one per case, page cache warm
//   memory benchmarks  each case once in a fresh process of this program
//                      (--measure CASE FILE), peak RSS over the process's own
//                      baseline, also as a multiple of the file size
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "benchmain.h"
#include "common/variant.h"
#include "fileaccess/ktfilesys.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using kt::Variant;
using kt::fileaccess::KtFileSys;

constexpr std::size_t kFileSize = 64u << 20;

fs::path g_dir;
std::string sourceFile() { return (g_dir / "source.bin").string(); }
std::string targetFile() { return (g_dir / "target.bin").string(); }

std::string plainRead(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    ::fstat(fd, &st);
    std::string data(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t used = 0;
    while (used < data.size()) {
        ssize_t n = ::read(fd, data.data() + used, data.size() - used);
        if (n <= 0) break;
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return data;
}

void plainWrite(const std::string& path, const std::string& data, bool sync) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (sync) ::fsync(fd);
    ::close(fd);
}

// Calls a member by dispatch id with every argument by reference, as a page does.
Variant invokeRef(KtFileSys& k, kt::DispId id, Variant& name, Variant& data) {
    Variant args[2] = {Variant::byRef(&name), Variant::byRef(&data)};
    return k.invoke(id, kt::InvokeKind::Method, args);
}

// --- timing --------------------------------------------------------------------

void setBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kFileSize));
}

void PlainRead(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(plainRead(sourceFile()));
    setBytes(state);
}

void ReadFile(benchmark::State& state) {
    kt::Ref<KtFileSys> k(new KtFileSys);
    Variant name(sourceFile());
    for (auto _ : state) {
        Variant data;
        benchmark::DoNotOptimize(invokeRef(*k, KtFileSys::kReadFile, name, data));
    }
    setBytes(state);
}

void ReadFileV(benchmark::State& state) {
    kt::Ref<KtFileSys> k(new KtFileSys);
    Variant name(sourceFile());
    for (auto _ : state) {
        Variant data;
        benchmark::DoNotOptimize(invokeRef(*k, KtFileSys::kReadFileV, name, data));
    }
    setBytes(state);
}

// With `sync` the plain write is made as durable as WriteFile's: flushed to the disk.
void PlainWrite(benchmark::State& state, bool sync) {
    const std::string data = plainRead(sourceFile());
    for (auto _ : state) plainWrite(targetFile(), data, sync);
    setBytes(state);
}

void WriteFileString(benchmark::State& state) {
    kt::Ref<KtFileSys> k(new KtFileSys);
    Variant name(targetFile());
    Variant data(kt::BStr::fromBytes(plainRead(sourceFile())));
    for (auto _ : state) benchmark::DoNotOptimize(invokeRef(*k, KtFileSys::kWriteFile, name, data));
    setBytes(state);
}

void WriteFileBytes(benchmark::State& state) {
    kt::Ref<KtFileSys> k(new KtFileSys);
    Variant name(targetFile());
    std::string raw = plainRead(sourceFile());
    Variant data = Variant::bytes(std::vector<std::uint8_t>(raw.begin(), raw.end()));
    raw = {};
    for (auto _ : state) benchmark::DoNotOptimize(invokeRef(*k, KtFileSys::kWriteFile, name, data));
    setBytes(state);
}

BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReadFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReadFileV)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(PlainWrite, NoSync, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(PlainWrite, Sync, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WriteFileString)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WriteFileBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- memory ----------------------------------------------------------------------

// The cases as a fresh process runs them; a write case holds its data as the
// caller would, so that copy counts too.
const std::map<std::string, std::function<void(const std::string&)>>& cases() {
    static const std::map<std::string, std::function<void(const std::string&)>> m = {
        {"PlainRead", [](const std::string& f) { benchmark::DoNotOptimize(plainRead(f)); }},
        {"ReadFile",
         [](const std::string& f) {
             kt::Ref<KtFileSys> k(new KtFileSys);
             Variant name(f), data;
             invokeRef(*k, KtFileSys::kReadFile, name, data);
         }},
        {"ReadFileV",
         [](const std::string& f) {
             kt::Ref<KtFileSys> k(new KtFileSys);
             Variant name(f), data;
             invokeRef(*k, KtFileSys::kReadFileV, name, data);
         }},
        {"PlainWrite",
         [](const std::string& f) {
             const std::string data = plainRead(f);
             plainWrite(f + ".out", data, false);
         }},
        {"WriteFileString",
         [](const std::string& f) {
             kt::Ref<KtFileSys> k(new KtFileSys);
             Variant name(f + ".out"), data(kt::BStr::fromBytes(plainRead(f)));
             invokeRef(*k, KtFileSys::kWriteFile, name, data);
         }},
        {"WriteFileBytes",
         [](const std::string& f) {
             kt::Ref<KtFileSys> k(new KtFileSys);
             Variant name(f + ".out"), data;
             Variant path(f);
             invokeRef(*k, KtFileSys::kReadFileV, path, data);
             invokeRef(*k, KtFileSys::kWriteFile, name, data);
         }},
    };
    return m;
}

// A line of /proc/self/status in KiB: VmRSS now, VmHWM the peak of this program
// image. (getrusage's ru_maxrss would carry the spawning process's peak across
// exec, since posix_spawn shares its memory until then.)
long statusKiB(const char* key) {
    std::ifstream status("/proc/self/status");
    const std::size_t len = std::strlen(key);
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, len, key) == 0) return std::strtol(line.c_str() + len, nullptr, 10);
    }
    return 0;
}

// In the measuring process: baseline RSS, the case, then the peak.
int measure(const std::string& name, const std::string& file) {
    auto it = cases().find(name);
    if (it == cases().end()) return 2;
    const long before = statusKiB("VmRSS:");
    it->second(file);
    std::printf("%ld %ld\n", before, statusKiB("VmHWM:"));
    return 0;
}

void Memory(benchmark::State& state, const std::string& name) {
    for (auto _ : state) {
        int pipeFd[2];
        if (::pipe(pipeFd) != 0) return state.SkipWithError("pipe");
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 1);
        ::posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
        std::string self = fs::read_symlink("/proc/self/exe").string();
        std::string file = sourceFile();
        char flag[] = "--measure";
        std::string caseName = name;
        char* argv[] = {self.data(), flag, caseName.data(), file.data(), nullptr};
        pid_t pid = 0;
        int rc = ::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFd[1]);
        char buf[128] = {};
        ssize_t n = rc == 0 ? ::read(pipeFd[0], buf, sizeof buf - 1) : -1;
        ::close(pipeFd[0]);
        int status = 0;
        if (rc == 0) ::waitpid(pid, &status, 0);
        long before = 0, peak = 0;
        if (n <= 0 || std::sscanf(buf, "%ld %ld", &before, &peak) != 2) return state.SkipWithError("measuring failed");
        const double extraMiB = static_cast<double>(peak - before) / 1024.0;
        state.counters["peak_MiB"] = extraMiB;
        state.counters["peak_x_file"] = extraMiB * 1024.0 * 1024.0 / static_cast<double>(kFileSize);
    }
}

void registerMemoryBenchmarks() {
    for (const auto& [name, fn] : cases()) {
        benchmark::RegisterBenchmark(("Memory/" + name).c_str(), Memory, name)->Iterations(1)->Unit(benchmark::kMillisecond);
    }
}

void makeSourceFile() {
    std::string data(kFileSize, '\0');
    std::uint32_t x = 12345;
    for (char& c : data) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    plainWrite(sourceFile(), data, false);
}

// The measuring child first; the source file and the memory cases before the
// runs; the folder removed at the end.
const bool kRegistered = kt::bench::addHooks({
    [](int argc, char** argv) -> std::optional<int> {
        if (argc == 4 && std::strcmp(argv[1], "--measure") == 0) return measure(argv[2], argv[3]);
        return std::nullopt;
    },
    [] {
        std::string tmpl = (fs::temp_directory_path() / "kt-fileaccess-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        g_dir = tmpl;
        makeSourceFile();
        registerMemoryBenchmarks();
    },
    {},
    [] {
        std::error_code ec;
        fs::remove_all(g_dir, ec);
    },
});

const bool kRatios = kt::bench::addRatio("ReadFile vs read(2)", "ReadFile", "PlainRead", "") &&
                     kt::bench::addRatio("ReadFileV vs read(2)", "ReadFileV", "PlainRead", "") &&
                     kt::bench::addRatio("WriteFile (string) vs write(2) + fsync", "WriteFileString", "PlainWrite/Sync", "") &&
                     kt::bench::addRatio("WriteFile (bytes) vs write(2) + fsync", "WriteFileBytes", "PlainWrite/Sync", "");

}  // namespace
