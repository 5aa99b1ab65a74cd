// The serial port control (ktcomm's UserControl1 over MSCommLib.MSComm) on a socat
// pty pair linked as COM5, at the highest rate termios offers (4000000,n,8,1):
//
//   Throughput  1 MiB written into the peer and taken in binary mode through OnComm
//               (RThreshold 1) and InputString on Qt's event loop, against `cat` of the
//               COM5 device through the same pair, in the same run. Ratio printed.
//   Latency     one byte written into the peer until the page's OnComm handler runs
//               (median and 90th percentile of 500), against poll(2) waking on the
//               same line.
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
#include <thread>
#include <vector>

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

std::map<std::string, double> g_seconds;
kt::mscomm::test::SocatPair* g_pair = nullptr;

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
    double seconds = 0;
    for (auto _ : state) {
        QEventLoop loop;
        handler->received = 0;
        handler->want = kBytes;
        handler->loop = &loop;
        const auto start = Clock::now();
        std::thread writer([&] { g_pair->write(data); });
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        writer.join();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        if (handler->received != kBytes) state.SkipWithError("not every byte arrived");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
    g_seconds["control"] = seconds / static_cast<double>(state.iterations());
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
    double seconds = 0;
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
        std::thread writer([&] { g_pair->write(data); });
        std::vector<char> buffer(1 << 17);
        std::size_t got = 0;
        while (got < kBytes) {
            const ssize_t n = ::read(out[0], buffer.data(), buffer.size());
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        writer.join();
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        ::close(out[0]);
        if (got != kBytes) state.SkipWithError("cat did not pass every byte");
    }
    ::close(keep);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
    g_seconds["cat"] = seconds / static_cast<double>(state.iterations());
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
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
            g_pair->write("x");
            QTimer::singleShot(2000, &loop, &QEventLoop::quit);
            loop.exec();
            us.push_back(std::chrono::duration<double, std::micro>(handler->at - start).count());
        }
    }
    state.counters["median_us"] = percentile(us, 0.5);
    state.counters["p90_us"] = percentile(us, 0.9);
    g_seconds["latency"] = percentile(us, 0.5) / 1e6;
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
            g_pair->write("x");
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 2000);
            const auto at = Clock::now();
            while (::read(fd, &c, 1) > 0) {
            }
            us.push_back(std::chrono::duration<double, std::micro>(at - start).count());
        }
    }
    ::close(fd);
    state.counters["median_us"] = percentile(us, 0.5);
    state.counters["p90_us"] = percentile(us, 0.9);
    g_seconds["poll"] = percentile(us, 0.5) / 1e6;
}

BENCHMARK(CatBinary)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(ControlBinary)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(PollLatency)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OnCommLatency)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    kt::test::TempRoot root;
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    kt::qt::installIoWatches();
    kt::mscomm::registerMSCommInProcess();
    kt::mscomm::test::SocatPair pair(5, root.path() / "peer");
    g_pair = &pair;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_seconds.count("control") && g_seconds.count("cat"))
        std::printf("1 MiB binary, control / cat through the same pty pair: %.2f\n", g_seconds["control"] / g_seconds["cat"]);
    if (g_seconds.count("latency") && g_seconds.count("poll"))
        std::printf("one byte: OnComm median %.1f us, poll(2) median %.1f us (%.2f x)\n", g_seconds["latency"] * 1e6,
                    g_seconds["poll"] * 1e6, g_seconds["latency"] / g_seconds["poll"]);
    return 0;
}
