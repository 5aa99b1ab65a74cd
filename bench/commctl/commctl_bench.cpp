// The serial port control (ktcomm's UserControl1 over MSCommLib.MSComm) on a socat
// pty pair linked as COM5, at the highest rate termios offers (4000000,n,8,1):
//
//   Throughput  1 MiB written into the peer and taken in binary mode through OnComm
//               (RThreshold 1) and InputString on Qt's event loop, against `cat` of the
//               COM5 device through the same pair, in the same run; the ratio is the
//               shared bench main's.
//   Latency     one byte written into the peer until the page's OnComm handler runs
//               (median and 90th percentile of 500), against poll(2) waking on the
//               same line; the medians of the repetitions are printed under the summary.
//
// The data root, the Qt application and the socat pair live from before the first
// benchmark to after the last.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "benchmain.h"
#include "commctl/usercontrol1.h"
#include "common/testing/testroot.h"
#include "platform/mscomm/module.h"
#include "platform/mscomm/serialport.h"
#include "platform/mscomm/tests/socatpair.h"
#include "platform/qt/qtbackend.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kBytes = 1u << 20;

// What the runs share: a private data root, Qt's event loop with the serial
// component's descriptor watches, and the pty pair whose one end is COM5.
struct Line {
    kt::test::TempRoot root;
    int argc = 1;
    char name[16] = "bench_commctl";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    kt::mscomm::test::SocatPair pair{5, root.path() / "peer"};
};
std::unique_ptr<Line> g_line;

// The median latency in microseconds of each repetition, by benchmark, and its 90th percentile.
struct Latencies {
    std::vector<double> medians, p90s;
};
std::map<std::string, Latencies> g_latency;

std::string payload() {
    std::string data(kBytes, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131) & 0xFF);
    return data;
}

// Counts what the page's handler receives; quits the loop once it has `want` bytes.
class Handler : public kt::Dispatch {
public:
    explicit Handler(kt::Dispatch& control) : m_control(control) {}
    const kt::TypeInfo& typeInfo() const override {
        static const kt::TypeInfo t;
        return t;
    }
    kt::Variant invoke(kt::DispId, kt::InvokeKind, kt::Args) override {
        const kt::Variant v = m_control.get("InputString");
        if (v.isByteArray()) received += v.array()->byteData().size();
        at = Clock::now();
        if (received >= want && loop) loop->quit();
        return {};
    }
    std::size_t received = 0;
    std::size_t want = 0;
    Clock::time_point at;
    QEventLoop* loop = nullptr;

private:
    kt::Dispatch& m_control;
};

kt::Ref<kt::commctl::UserControl1> openControl() {
    kt::Ref<kt::commctl::UserControl1> c(new kt::commctl::UserControl1);
    c->put("CommPort", kt::Variant(std::int16_t(5)));
    c->put("Settings", kt::Variant("4000000,n,8,1"));
    c->put("InputMode", kt::Variant(std::int32_t(1)));
    c->put("RThreshold", kt::Variant(std::int16_t(1)));
    c->put("PortOpen", kt::Variant(true));
    return c;
}

void ControlBinary(benchmark::State& state) {
    const std::string data = payload();
    auto control = openControl();
    kt::Ref<Handler> handler(new Handler(*control));
    control->advise(handler);
    for (auto _ : state) {
        QEventLoop loop;
        handler->received = 0;
        handler->want = kBytes;
        handler->loop = &loop;
        const auto start = Clock::now();
        std::thread writer([&] { g_line->pair.write(data); });
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        writer.join();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (handler->received != kBytes) state.SkipWithError("not every byte arrived");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

// cat of the COM5 device, its output counted from a pipe, started before the bytes go in.
void CatBinary(benchmark::State& state) {
    const std::string data = payload();
    const std::string device = std::filesystem::canonical(kt::mscomm::portLink(5)).string();
    // The line raw, as the component leaves it, held open across the runs.
    const int keep = ::open(device.c_str(), O_RDWR | O_NOCTTY);
    termios tio{};
    ::tcgetattr(keep, &tio);
    cfmakeraw(&tio);
    cfsetspeed(&tio, B4000000);
    ::tcsetattr(keep, TCSANOW, &tio);
    for (auto _ : state) {
        int out[2];
        if (::pipe(out) != 0) state.SkipWithError("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const char* argv[] = {"cat", device.c_str(), nullptr};
        pid_t pid = 0;
        const auto start = Clock::now();
        if (posix_spawnp(&pid, "cat", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            state.SkipWithError("cat cannot be started");
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::thread writer([&] { g_line->pair.write(data); });
        std::vector<char> buffer(1 << 17);
        std::size_t got = 0;
        while (got < kBytes) {
            const ssize_t n = ::read(out[0], buffer.data(), buffer.size());
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        writer.join();
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        ::close(out[0]);
        if (got != kBytes) state.SkipWithError("cat did not pass every byte");
    }
    ::close(keep);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The latency counters of one repetition, kept for the note.
void reportLatency(benchmark::State& state, const std::string& name, const std::vector<double>& us) {
    state.counters["median_us"] = percentile(us, 0.5);
    state.counters["p90_us"] = percentile(us, 0.9);
    g_latency[name].medians.push_back(percentile(us, 0.5));
    g_latency[name].p90s.push_back(percentile(us, 0.9));
}

void OnCommLatency(benchmark::State& state) {
    auto control = openControl();
    kt::Ref<Handler> handler(new Handler(*control));
    control->advise(handler);
    std::vector<double> us;
    for (auto _ : state) {
        for (int i = 0; i < 500; ++i) {
            QEventLoop loop;
            handler->received = 0;
            handler->want = 1;
            handler->loop = &loop;
            const auto start = Clock::now();
            g_line->pair.write("x");
            QTimer::singleShot(2000, &loop, &QEventLoop::quit);
            loop.exec();
            us.push_back(std::chrono::duration<double, std::micro>(handler->at - start).count());
        }
    }
    reportLatency(state, "OnComm", us);
}

void PollLatency(benchmark::State& state) {
    const int fd = ::open(std::filesystem::canonical(kt::mscomm::portLink(5)).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios tio{};
    ::tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    std::vector<double> us;
    char c;
    while (::read(fd, &c, 1) > 0) {
    }
    for (auto _ : state) {
        for (int i = 0; i < 500; ++i) {
            const auto start = Clock::now();
            g_line->pair.write("x");
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 2000);
            const auto at = Clock::now();
            while (::read(fd, &c, 1) > 0) {
            }
            us.push_back(std::chrono::duration<double, std::micro>(at - start).count());
        }
    }
    ::close(fd);
    reportLatency(state, "poll(2)", us);
}

BENCHMARK(CatBinary)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(ControlBinary)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(PollLatency)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OnCommLatency)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One byte's latency: the median over the repetitions of each one's median and 90th
// percentile, and OnComm's median against poll(2)'s.
std::string latencyNote() {
    const auto on = g_latency.find("OnComm"), poll = g_latency.find("poll(2)");
    if (on == g_latency.end() || poll == g_latency.end()) return {};
    const double a = median(on->second.medians), b = median(poll->second.medians);
    char line[240];
    std::snprintf(line, sizeof line,
                  "one byte until the handler runs, median of %zu repetitions of 500 bytes:\n"
                  "  OnComm median %.1f us, p90 %.1f us; poll(2) median %.1f us, p90 %.1f us; OnComm / poll(2) = %.2f",
                  on->second.medians.size(), a, median(on->second.p90s), b, median(poll->second.p90s), a / b);
    return line;
}

const bool kRegistered = kt::bench::addHooks({
    {},
    [] {
        g_line = std::make_unique<Line>();
        kt::qt::installIoWatches();
        kt::mscomm::registerMSCommInProcess();
    },
    latencyNote,
    [] { g_line.reset(); },
});

const bool kRatios = kt::bench::addRatio("1 MiB binary, control vs cat, same pty pair", "ControlBinary",
                                         "CatBinary", "lower is better");

}  // namespace
