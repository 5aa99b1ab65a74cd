// Test support: a pair of ptys joined by socat, one end linked as a COM port of the
// data root, the other opened by the test as the peer.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/forms/iowatch.h"
#include "platform/mscomm/serialport.h"

namespace kt::mscomm::test {

/// Starts `socat pty,raw,echo=0,link=<comN> pty,raw,echo=0,link=<peer>` and waits for
/// both links; stop() (or the destructor) ends socat, which hangs both lines up.
class SocatPair {
public:
    SocatPair(int port, std::filesystem::path peerLink) : m_peer(std::move(peerLink)) {
        const auto com = portLink(port);
        std::filesystem::create_directories(com.parent_path());
        std::filesystem::remove(com);
        std::filesystem::remove(m_peer);
        const std::string a = "pty,raw,echo=0,link=" + com.string();
        const std::string b = "pty,raw,echo=0,link=" + m_peer.string();
        m_pid = ::fork();
        if (m_pid == 0) {
            const int devnull = ::open("/dev/null", O_RDWR);
            ::dup2(devnull, 0);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            ::execlp("socat", "socat", a.c_str(), b.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (m_pid < 0) throw std::runtime_error("cannot start socat");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(std::filesystem::exists(com) && std::filesystem::exists(m_peer))) {
            if (std::chrono::steady_clock::now() > until) throw std::runtime_error("socat made no ptys");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~SocatPair() {
        closePeer();
        stop();
    }
    SocatPair(const SocatPair&) = delete;
    SocatPair& operator=(const SocatPair&) = delete;

    /// The peer's end, opened (read-write, blocking) on first use.
    int peer() {
        if (m_fd < 0) m_fd = ::open(m_peer.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0) throw std::runtime_error("cannot open the peer pty");
        return m_fd;
    }
    void write(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(peer(), bytes.data() + done, bytes.size() - done);
            if (n <= 0) throw std::runtime_error("cannot write to the peer pty");
            done += static_cast<std::size_t>(n);
        }
    }
    /// Reads exactly `n` bytes from the peer, or throws after `ms` milliseconds without
    /// them (a lost byte must fail the test, not hang it).
    std::string read(std::size_t n, int ms = 5000) {
        std::string got(n, '\0');
        std::size_t done = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (done < n) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd p{peer(), POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                throw std::runtime_error("the peer received " + std::to_string(done) + " of " + std::to_string(n) + " bytes");
            const ssize_t r = ::read(peer(), got.data() + done, n - done);
            if (r <= 0) throw std::runtime_error("cannot read from the peer pty");
            done += static_cast<std::size_t>(r);
        }
        return got;
    }
    void closePeer() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    /// Ends socat: both lines hang up, as when a cable is pulled.
    void stop() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }

private:
    std::filesystem::path m_peer;
    pid_t m_pid = -1;
    int m_fd = -1;
};

/// Delivers watched input (polled: no Qt loop in these tests) until `done` or `ms`
/// milliseconds have passed; with no `done`, for the whole time.
inline void runEvents(int ms, const std::function<bool()>& done = {}) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!(done && done()) && std::chrono::steady_clock::now() < until) kt::forms::waitForIo(5);
}

}  // namespace kt::mscomm::test
